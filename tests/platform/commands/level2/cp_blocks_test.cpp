// CopyFileBytes on a folder volume: files of every size around the copy's block size (and of
// none) arrive byte for byte, whatever the number of blocks and wherever the last one ends.
#include "commands/level2/cp.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "files_fixture.h"

namespace {

constexpr UINT64 READ_WRITE_CREATE =
    EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;

class CpBlocks : public FilesTest {
 protected:
  std::string HostText(const std::string& relative) const {
    std::ifstream file(folder.Path() + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
};

// Bytes that differ from block to block, so a block written twice or skipped shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

TEST_F(CpBlocks, EverySizeArrivesWhole) {
  constexpr size_t MIB = 1024 * 1024;
  for (size_t size : {size_t{0}, size_t{999}, size_t{1000}, size_t{2000}, MIB - 1, MIB, MIB + 1,
                      2 * MIB + 1000}) {
    SCOPED_TRACE(size);
    const std::string bytes = Pattern(size);
    WriteHostFile("fs0/source.bin", bytes);
    SHELL_FILE_HANDLE from = nullptr;
    SHELL_FILE_HANDLE to = nullptr;
    ASSERT_EQ(EFI_SUCCESS, OpenFileByName(u"FS0:\\source.bin", &from, EFI_FILE_MODE_READ));
    ASSERT_EQ(EFI_SUCCESS, OpenFileByName(u"FS0:\\copy.bin", &to, READ_WRITE_CREATE));
    UINT64 written = 0;
    EXPECT_EQ(EFI_SUCCESS, CopyFileBytes(from, to, &written));
    EXPECT_EQ(size, written);
    CloseFile(from);
    CloseFile(to);
    EXPECT_TRUE(HostText("fs0/copy.bin") == bytes);
    std::remove((folder.Path() + "/fs0/copy.bin").c_str());
  }
}

}  // namespace

// Reading the first image from the host: its headers first, the rest only when they pass, and
// no file larger than the firmware's free memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core_services_fixture.h"
#include "hostfw/images/image_loader.h"
#include "pe_test_image.h"

namespace hostfw::testing_support {
namespace {

// A host file of `size` bytes that starts with `head` and is zeros after it; it notes how far
// it was read.
struct FAKE_FILE {
  // Only the leading bytes are stored, so a file of a gigabyte costs no memory.
  std::vector<uint8_t> head;
  uint64_t size;
  bool fails = false;
  uint64_t read_up_to = 0;

  // The reader captures this object by pointer, so the file must stay alive and in place while the
  // reader is used.
  IMAGE_FILE_READER Reader() {
    return [this](uint64_t offset, uint8_t* buffer, size_t count) {
      // A read that goes past the end fails as a whole: nothing is copied and read_up_to does not
      // move.
      if (fails || offset + count > size) return false;
      for (size_t i = 0; i < count; ++i)
        buffer[i] = offset + i < head.size() ? head[size_t(offset + i)] : 0;
      // This is the furthest offset reached, not a total, so reading the same bytes twice does not
      // raise it.
      read_up_to = std::max(read_up_to, offset + count);
      return true;
    };
  }
};

TEST(ImageLoaderTest, AFileThatIsNoImageIsRefusedFromItsHeaders) {
  std::vector<uint8_t> other_machine = TestPeImage();
  other_machine[TEST_PE_FILE_HEADER] = 0x34;  // machine 0x8634
  struct ROW {
    const char* name;
    FAKE_FILE file;
    EFI_STATUS status;
    const char* problem;
  };
  // The rows are not const because reading updates the read_up_to of their files.
  ROW rows[] = {
      {"a gigabyte of zeros", {{}, 1ull << 30}, EFI_LOAD_ERROR, "no MZ header"},
      {"a large file of another machine", {other_machine, 200ull << 20}, EFI_UNSUPPORTED,
       "machine 0x8634 is neither x64 nor ia32"},
      {"a file that cannot be read", {TestPeImage(), TEST_PE_FILE_SIZE, true}, EFI_DEVICE_ERROR,
       "the file cannot be read"},
  };
  for (ROW& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadRootImageFile(row.file.size, row.file.Reader(), &bytes), row.status);
    EXPECT_EQ(LastLoadProblem(), row.problem);
    EXPECT_LE(row.file.read_up_to, 4096u) << "read past the headers";
  }
}

TEST(ImageLoaderTest, AnImageIsReadWholeOnceItsHeadersPass) {
  struct ROW {
    const char* name;
    uint64_t size;
  };
  // The second file is 3 MiB, far longer than its image. The bytes after the image must be
  // returned too.
  const ROW rows[] = {{"as made", TEST_PE_FILE_SIZE}, {"with data after it", 3 << 20}};
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    FAKE_FILE file{TestPeImage(), row.size};
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadRootImageFile(file.size, file.Reader(), &bytes), EFI_SUCCESS)
        << LastLoadProblem();
    ASSERT_EQ(bytes.size(), row.size);
    EXPECT_TRUE(std::equal(file.head.begin(), file.head.end(), bytes.begin()));
    EXPECT_EQ(file.read_up_to, row.size);
  }
}

class ImageFileLimitTest : public CoreServicesTest {};

TEST_F(ImageFileLimitTest, NoFileLargerThanTheFreeMemoryNorTheLargestImage) {
  struct ROW {
    const char* memory;
    uint64_t most;
    uint64_t least;
  };
  // With 16 MB the limit follows free memory, so it only has to fall between 8 and 16 MiB. With
  // 1024 MB both bounds are 256 MiB, the fixed cap.
  const ROW rows[] = {
      {R"({"size_mb": 16})", 16u << 20, 8u << 20},
      {R"({"size_mb": 1024})", 256u << 20, 256u << 20},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.memory);
    // The services are installed anew for each row, so that each has its own memory size.
    InstallCoreServices(Machine::parse(std::string("{\"memory\":") + row.memory + "}"));
    EXPECT_LE(ImageFileLimit(), row.most);
    EXPECT_GE(ImageFileLimit(), row.least);
    EFI_PHYSICAL_ADDRESS pages = 0;
    UINT64 before = ImageFileLimit();
    ASSERT_EQ(BootServices.AllocatePages(AllocateAnyPages, EfiLoaderData, 256, &pages),
              EFI_SUCCESS);
    // 256 pages of 4 KiB take 1 MiB off the limit, but only while free memory sets it. At the cap
    // an allocation need not show.
    if (before < (256u << 20)) EXPECT_EQ(ImageFileLimit(), before - 256 * EFI_PAGE_SIZE);
  }
}

}  // namespace
}  // namespace hostfw::testing_support

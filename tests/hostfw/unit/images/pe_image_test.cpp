// PE headers judged from a file's first bytes, and sections and relocations placed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hostfw/images/pe_image.h"
#include "pe_test_image.h"

namespace hostfw::testing_support {
namespace {

// Follows ParsePeHeaders from nothing read, reading what it asks for, as a loader does.
struct JUDGED {
  // The outcome of the last call, with the bytes that had been supplied to it and the number of
  // calls made.
  EFI_STATUS status;
  std::string reason;
  uint64_t bytes_read;
  int rounds;
};
JUDGED JudgeFromTheStart(const std::vector<uint8_t>& file) {
  // The status starts as "too small" to enter the loop, with no bytes read yet.
  JUDGED judged{EFI_BUFFER_TOO_SMALL, "", 0, 0};
  // Ten rounds bound the loop. A parser that kept asking would end here with EFI_BUFFER_TOO_SMALL
  // and fail the caller's check instead of hanging.
  while (judged.status == EFI_BUFFER_TOO_SMALL && judged.rounds < 10) {
    PE_IMAGE_INFO info;
    uint64_t needed = 0;
    // The pointer covers the whole file, but the parser is told of only bytes_read bytes; the full
    // size goes in separately so that it can judge offsets beyond them.
    judged.status = ParsePeHeaders(file.data(), size_t(judged.bytes_read), file.size(),
                                   PE_MACHINE_X64, &info, &judged.reason, &needed);
    ++judged.rounds;
    if (judged.status != EFI_BUFFER_TOO_SMALL) break;
    EXPECT_GT(needed, judged.bytes_read) << "asks for more than it has";
    EXPECT_LE(needed, file.size()) << "asks for bytes past the end of the file";
    // The request is a total counted from the start of the file, not an increment.
    judged.bytes_read = needed;
  }
  return judged;
}

TEST(PeImageTest, HeadersAreJudgedWithoutTheSectionData) {
  const std::vector<uint8_t> file = TestPeImage();
  JUDGED judged = JudgeFromTheStart(file);
  EXPECT_EQ(judged.status, EFI_SUCCESS) << judged.reason;
  EXPECT_EQ(judged.bytes_read, TEST_PE_SECTION_TABLE_END) << "read the headers, not the sections";
  EXPECT_LE(judged.rounds, 5);

  // From any prefix: the verdict, or a request for more that stays within the headers.
  for (size_t size = 0; size <= file.size(); ++size) {
    // The loop includes size 0 and the full file. Below the end of the section table the parser
    // must ask for more than it has, yet never for section data; from there on it must accept.
    PE_IMAGE_INFO info;
    std::string reason;
    uint64_t needed = 0;
    EFI_STATUS status =
        ParsePeHeaders(file.data(), size, file.size(), PE_MACHINE_X64, &info, &reason, &needed);
    if (size >= TEST_PE_SECTION_TABLE_END) {
      EXPECT_EQ(status, EFI_SUCCESS) << size;
    } else {
      EXPECT_EQ(status, EFI_BUFFER_TOO_SMALL) << size;
      EXPECT_GT(needed, size);
      EXPECT_LE(needed, TEST_PE_SECTION_TABLE_END);
    }
  }
}

// Judging a damaged file from its first bytes gives the verdict of the whole file, read only as
// far as the headers.
TEST(PeImageTest, DamagedHeadersAreRefusedAsTheWholeFileWouldBe) {
  struct ROW {
    const char* name;
    std::function<void(std::vector<uint8_t>*)> damage;
    EFI_STATUS status;
  };
  // Overwrites four bytes in place, so the offset must lie at least four bytes before the end of
  // the file.
  auto put32 = [](std::vector<uint8_t>* file, size_t at, uint32_t value) {
    std::memcpy(file->data() + at, &value, 4);
  };
  // The offsets are fields of the PE format: 0x3C holds the position of the PE header, section
  // header + 20 the file offset of its data, optional header + 16 the entry point and + 68 the
  // subsystem. Bytes 4C 01 make machine 0x014C, which is ia32. Dropping one byte at the end is
  // enough to cut the section data.
  const ROW rows[] = {
      {"empty", [](auto* f) { f->clear(); }, EFI_LOAD_ERROR},
      {"cut in the DOS header", [](auto* f) { f->resize(40); }, EFI_LOAD_ERROR},
      {"no MZ", [](auto* f) { (*f)[0] = 'Z'; }, EFI_LOAD_ERROR},
      {"PE header far past the end",
       [&](auto* f) { put32(f, 0x3C, 0xFFFFFFF0); }, EFI_LOAD_ERROR},
      {"cut in the optional header", [](auto* f) { f->resize(TEST_PE_OPTIONAL + 50); },
       EFI_LOAD_ERROR},
      {"cut in the section table", [](auto* f) { f->resize(TEST_PE_SECTION_TABLE_END - 10); },
       EFI_LOAD_ERROR},
      {"the other width's machine",
       [](auto* f) {
         (*f)[TEST_PE_FILE_HEADER] = 0x4C;
         (*f)[TEST_PE_FILE_HEADER + 1] = 0x01;
       },
       EFI_LOAD_ERROR},
      {"section data past the end", [&](auto* f) { put32(f, TEST_PE_SECTION_TABLE + 20, 0x10000); },
       EFI_LOAD_ERROR},
      {"section data cut short", [](auto* f) { f->resize(f->size() - 1); }, EFI_LOAD_ERROR},
      {"entry point in no section",
       [&](auto* f) { put32(f, TEST_PE_OPTIONAL + 16, 0x2F00); }, EFI_LOAD_ERROR},
      {"subsystem of a console program", [](auto* f) { (*f)[TEST_PE_OPTIONAL + 68] = 3; },
       EFI_UNSUPPORTED},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> file = TestPeImage();
    row.damage(&file);
    PE_IMAGE_INFO info;
    std::string whole_reason;
    // The whole file is judged first as the reference. The step-by-step verdict must match it in
    // status and in reason text.
    EFI_STATUS whole = ParsePeImage(file.data(), file.size(), PE_MACHINE_X64, &info, &whole_reason);
    JUDGED judged = JudgeFromTheStart(file);
    EXPECT_EQ(whole, row.status) << whole_reason;
    EXPECT_EQ(judged.status, whole);
    EXPECT_EQ(judged.reason, whole_reason);
    EXPECT_LE(judged.bytes_read, TEST_PE_SECTION_TABLE_END);
  }
}

TEST(PeImageTest, SectionsArePlacedAndRelocatedForTheLoadAddress) {
  const std::vector<uint8_t> file = TestPeImage();
  PE_IMAGE_INFO info;
  std::string reason;
  ASSERT_EQ(ParsePeImage(file.data(), file.size(), PE_MACHINE_X64, &info, &reason), EFI_SUCCESS)
      << reason;
  // At its own image base the image needs no adjustment; the other two addresses make the
  // relocations do real work.
  const uint64_t addresses[] = {TEST_PE_IMAGE_BASE, 0x10000000, 0x7FFF0000};
  for (uint64_t load : addresses) {
    SCOPED_TRACE(load);
    // The load address is only a number to the placing code. The bytes go into this buffer, which
    // must be size_of_image long.
    std::vector<uint8_t> memory(info.size_of_image, 0);
    ASSERT_EQ(PlacePeImage(file.data(), file.size(), info, memory.data(), load, &reason),
              EFI_SUCCESS)
        << reason;
    uint64_t pointer = 0;
    std::memcpy(&pointer, memory.data() + TEST_PE_POINTER_RVA, 8);
    // The image holds a pointer to one of its own addresses. Loaded at 0x10000000, it must read
    // 0x10000000 plus the target's offset in the image.
    EXPECT_EQ(pointer, load + TEST_PE_POINTER_TARGET_RVA);
    EXPECT_EQ(std::memcmp(memory.data(), file.data(), 2), 0) << "the headers are placed too";
  }
}

}  // namespace
}  // namespace hostfw::testing_support

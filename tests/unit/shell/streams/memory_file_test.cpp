/*
 * Tests the file kept in pool memory, mostly through scripts: each row makes a new file, runs its
 * writes, moves and reads in order, and closes it. Data, position and allocated size carry over
 * from step to step, so a script's order is part of what it checks. Other tests look inside the
 * MEMORY_FILE record or count live pool blocks, to show that a failed write changes nothing and
 * that closing frees the data.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application/Shell/streams/stream_files.h"
#include "kit/memory/record.h"
#include "fixtures/pool_checked_fixture.h"
#include "fixtures/stream_file_helpers.h"

using namespace std::string_literals;

namespace {

// In UEFI this position asks SetPosition to go to the end of the file. The memory file is expected
// to refuse it like any other position past its data.
constexpr UINT64 END_OF_FILE = 0xFFFFFFFFFFFFFFFFULL;

class MemoryFileTest : public PoolCheckedTest {};

// One step on a memory file and what it must answer.
enum STEP_KIND { WRITE, WRITE_SIZED, SET_POSITION, READ, GET_POSITION, ALLOCATED };
// One record serves all kinds, so number and bytes mean different things by kind. The defaults let
// a row leave out what its kind does not use, but the fields are positional, hence the empty u""
// before a number.
struct STEP {
  STEP_KIND kind;
  std::u16string text = u"";  // WRITE, WRITE_SIZED: the text; its bytes unless a size is given
  UINT64 number = 0;          // WRITE_SIZED: byte count; SET_POSITION; READ: size; the values
  std::string bytes = "";     // READ: the bytes expected
  EFI_STATUS status = EFI_SUCCESS;
};
struct SCRIPT_ROW {
  const char* name;
  BOOLEAN unicode;
  std::vector<STEP> steps;
};

// Positions and sizes are in stored bytes, so after a UCS-2 "abc" position 6 is the end and 7 is
// refused. In the growth script 6 bytes allocate 6 + 10 = 16, and the next 6 fit, as 12 is below
// 16. The third write would end at 18, so the buffer grows by that write's 6 bytes plus 10, to 32.
const SCRIPT_ROW SCRIPTS[] = {
    {"a rewound UCS-2 file gives the written bytes and then its end",
     TRUE,
     {{WRITE, u"abc"},
      {SET_POSITION, u"", 0},
      {READ, u"", 100, "a\0b\0c\0"s},
      {READ, u"", 100, ""}}},
    {"an ASCII file joins its writes without NULs",
     FALSE,
     {{WRITE, u"ab"}, {WRITE, u"c"}, {SET_POSITION, u"", 0}, {READ, u"", 100, "abc"}}},
    {"ASCII narrowing stops at the first NUL",
     FALSE,
     {{WRITE_SIZED, u"ab\0cd"s, 10}, {SET_POSITION, u"", 0}, {READ, u"", 100, "ab"}}},
    {"ASCII narrowing takes whole characters only",
     FALSE,
     {{WRITE_SIZED, u"abc", 5}, {SET_POSITION, u"", 0}, {READ, u"", 100, "ab"}}},
    {"characters outside ASCII are narrowed to a question mark",
     FALSE,
     {{WRITE, u"a\u00e9\u4e2d"}, {SET_POSITION, u"", 0}, {READ, u"", 100, "a??"}}},
    {"a UCS-2 write keeps NULs and odd byte counts as given",
     TRUE,
     {{WRITE_SIZED, u"a\0b"s, 5}, {SET_POSITION, u"", 0}, {READ, u"", 100, "a\0\0\0b"s}}},
    {"reads advance by what they deliver",
     TRUE,
     {{WRITE, u"abc"},
      {SET_POSITION, u"", 0},
      {READ, u"", 2, "a\0"s},
      {GET_POSITION, u"", 2},
      {READ, u"", 100, "b\0c\0"s},
      {GET_POSITION, u"", 6}}},
    {"the position may go to the end but not past it",
     TRUE,
     {{WRITE, u"abc"},
      {SET_POSITION, u"", 7, "", EFI_INVALID_PARAMETER},
      {SET_POSITION, u"", END_OF_FILE, "", EFI_INVALID_PARAMETER},
      {GET_POSITION, u"", 6},
      {SET_POSITION, u"", 6},
      {READ, u"", 10, ""}}},
    {"a write inside the data overwrites only its own bytes",
     TRUE,
     {{WRITE, u"abcd"},
      {SET_POSITION, u"", 2},
      {WRITE, u"X"},
      {GET_POSITION, u"", 4},
      {SET_POSITION, u"", 0},
      {READ, u"", 100, BytesOf(u"aXcd")}}},
    {"a write that runs past the end extends the data",
     TRUE,
     {{WRITE, u"ab"},
      {SET_POSITION, u"", 2},
      {WRITE, u"XYZ"},
      {SET_POSITION, u"", 0},
      {READ, u"", 100, BytesOf(u"aXYZ")}}},
    {"an empty file reads nothing and stays at 0",
     TRUE,
     {{READ, u"", 10, ""},
      {GET_POSITION, u"", 0},
      {SET_POSITION, u"", 1, "", EFI_INVALID_PARAMETER}}},
    {"the buffer grows by what a write lacks plus 10 bytes",
     TRUE,
     {{WRITE, u"abc"},
      {ALLOCATED, u"", 16},
      {WRITE, u"def"},
      {ALLOCATED, u"", 16},
      {WRITE, u"ghi"},
      {ALLOCATED, u"", 16 + 6 + 10},
      {SET_POSITION, u"", 0},
      {READ, u"", 100, BytesOf(u"abcdefghi")}}},
};

TEST_F(MemoryFileTest, ScriptsOfWritesPositionsAndReads) {
  for (const SCRIPT_ROW& row : SCRIPTS) {
    SCOPED_TRACE(row.name);
    EFI_FILE_PROTOCOL* file = NewMemoryFile(row.unicode);
    ASSERT_NE(file, nullptr);
    for (const STEP& step : row.steps) {
      EFI_STATUS status = EFI_SUCCESS;
      switch (step.kind) {
        case WRITE:
        case WRITE_SIZED: {
          std::string bytes = BytesOf(step.text);
          // For WRITE_SIZED the count may cut the text short: "abc" with 5 bytes leaves half of c
          // behind. It must not exceed the bytes that BytesOf produced, or Write would read past
          // the string.
          UINTN size = step.kind == WRITE ? bytes.size() : static_cast<UINTN>(step.number);
          // Kept because Write gets a pointer to size. An ASCII file stores fewer bytes than it
          // was given but must not report that.
          const UINTN given = size;
          EXPECT_EQ(file->Write(file, &size, bytes.data()), step.status);
          EXPECT_EQ(size, given) << "the byte count stays as given";
          break;
        }
        case SET_POSITION:
          EXPECT_EQ(file->SetPosition(file, step.number), step.status) << step.number;
          break;
        case READ:
          EXPECT_EQ(ReadBytes(file, static_cast<UINTN>(step.number), &status), step.bytes);
          EXPECT_EQ(status, step.status);
          break;
        case GET_POSITION: {
          // A start value that no script expects, so a GetPosition that answered success without
          // storing anything would fail the comparison.
          UINT64 position = 12345;
          EXPECT_EQ(file->GetPosition(file, &position), EFI_SUCCESS);
          EXPECT_EQ(position, step.number);
          break;
        }
        case ALLOCATED:
          // The protocol has no member that tells the buffer size, so this step goes from the
          // protocol pointer to the record that holds it.
          EXPECT_EQ(RecordFromProtocol<MEMORY_FILE>(file)->Allocated, step.number);
          break;
      }
    }
    EXPECT_EQ(file->Close(file), EFI_SUCCESS);
  }
}

TEST_F(MemoryFileTest, RefusesOpenAndInformation) {
  EFI_FILE_PROTOCOL* file = NewMemoryFile(TRUE);
  ASSERT_NE(file, nullptr);
  // Non-null at first, so the null below shows that Open cleared it.
  EFI_FILE_PROTOCOL* opened = file;
  EXPECT_EQ(file->Open(file, &opened, u"x", EFI_FILE_MODE_READ, 0), EFI_NOT_FOUND);
  EXPECT_EQ(opened, nullptr);
  UINTN size = 200;
  char info[200];
  EXPECT_EQ(file->GetInfo(file, &EFI_FILE_INFO_ID, &size, info), EFI_UNSUPPORTED);
  EXPECT_EQ(file->SetInfo(file, &EFI_FILE_INFO_ID, sizeof(info), info), EFI_UNSUPPORTED);
  EXPECT_EQ(file->Flush(file), EFI_SUCCESS);
  EXPECT_EQ(file->Revision, EFI_FILE_PROTOCOL_REVISION);
  // Has to be the last step: Delete frees the record, and the file pointer is dangling afterwards.
  EXPECT_EQ(file->Delete(file), EFI_SUCCESS) << "Delete releases the file as Close does";
}

TEST_F(MemoryFileTest, CloseReleasesTheData) {
  EFI_FILE_PROTOCOL* file = NewMemoryFile(FALSE);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(WriteText(file, u"some text"), EFI_SUCCESS);
  // The record and its data buffer. The ASCII write also needed a block for narrowing, and a count
  // of 2 shows that it has been freed by now.
  EXPECT_EQ(firmware.LiveBlocks(), 2u);
  EXPECT_EQ(file->Close(file), EFI_SUCCESS);
}

TEST_F(MemoryFileTest, NoMemoryForTheObjectGivesNull) {
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(NewMemoryFile(TRUE), nullptr);
}

// A write that cannot get its memory (a larger buffer, or the narrowing block of an ASCII file)
// leaves the file exactly as it was.
TEST_F(MemoryFileTest, NoMemoryForAWriteLeavesTheFileUnchanged) {
  // The count is the number of allocations that still succeed once the failure is set. An ASCII
  // write allocates twice, first to narrow and then to grow, so 0 and 1 reach its two failure
  // points.
  struct ROW {
    const char* name;
    BOOLEAN unicode;
    UINTN successes_before_failure;
  };
  const ROW rows[] = {
      {"UCS-2: the larger buffer", TRUE, 0},
      {"ASCII: the narrowing block", FALSE, 0},
      {"ASCII: the larger buffer", FALSE, 1},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    EFI_FILE_PROTOCOL* file = NewMemoryFile(row.unicode);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(WriteText(file, u"abc"), EFI_SUCCESS);
    // A copy of the record's fields, not of the data: its Buffer is the same pointer, so the
    // comparison below shows that the block was not replaced.
    const MEMORY_FILE before = *RecordFromProtocol<MEMORY_FILE>(file);
    // 40 characters are 80 bytes as UCS-2 and 40 when narrowed, well beyond what "abc" made the
    // file allocate, so the write has to ask for a larger buffer.
    const std::string long_text = BytesOf(std::u16string(40, u'x'));
    // Set only after the file and its first text have their memory, so that the count starts at
    // the long write.
    firmware.FailAllocationAfter(row.successes_before_failure);
    UINTN size = long_text.size();
    EXPECT_EQ(file->Write(file, &size, long_text.data()), EFI_OUT_OF_RESOURCES);
    const MEMORY_FILE& after = *RecordFromProtocol<MEMORY_FILE>(file);
    EXPECT_EQ(after.Buffer, before.Buffer);
    EXPECT_EQ(after.Allocated, before.Allocated);
    EXPECT_EQ(after.Position, before.Position);
    EXPECT_EQ(after.DataSize, before.DataSize);
    // The position is still at the end of "abc", where a read would deliver nothing. Going back to
    // 0 lets the next read show that the bytes themselves survived, which the field comparisons
    // cannot.
    ASSERT_EQ(file->SetPosition(file, 0), EFI_SUCCESS);
    EFI_STATUS status;
    EXPECT_EQ(ReadBytes(file, 100, &status), row.unicode ? BytesOf(u"abc") : "abc");
    EXPECT_EQ(file->Close(file), EFI_SUCCESS);
  }
}

}  // namespace

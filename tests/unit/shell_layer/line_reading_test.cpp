/*
 * Checks reading lines of ASCII or UCS-2 text from a file held in memory, into a caller's buffer
 * and into allocated memory. The fixture binds a shell whose read and position functions work on
 * the file object. A call goes on from the file's current position, and the encoding, found from a
 * mark at the very start, travels between calls in the caller's variable. So the tests make
 * several calls on one file and compare text, size and encoding, then let reads and allocations
 * fail.
 */
#include "support/shell_layer/line_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_bytes_file.h"
#include "fixtures/pool_checked_fixture.h"
#include "kit/memory/pool.h"
#include "kit/memory/record.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/file_operations.h"

namespace {

// UCS-2 little-endian bytes of an ASCII text.
std::string Ucs2(const std::string& text) {
  std::string bytes;
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}
// The byte order mark of little-endian UCS-2, which makes the reader take the file as UCS-2 when
// it stands at position 0.
const std::string MARK = "\xFF\xFE";

class LineReadingTest : public PoolCheckedTest {
 protected:
  LineReadingTest() {
    // The reader is expected to manage with these three functions. The other entries stay null, so
    // a call through one of them would fail the test.
    shell.ReadFile = ReadFileObject;
    shell.GetFilePosition = GetFileObjectPosition;
    shell.SetFilePosition = SetFileObjectPosition;
    BoundShell = &shell;
  }
  ~LineReadingTest() override { BoundShell = nullptr; }
  EFI_SHELL_PROTOCOL shell{};
};

// One call and its outcome. Sizes are in bytes and include the terminator; size_after is the size
// the whole line needs when the buffer was too small, and otherwise the size passed in.
struct READ_STEP {
  UINTN size;
  BOOLEAN truncate;
  EFI_STATUS status;
  UINTN size_after;
  std::u16string text;
};
struct LINE_ROW {
  const char* name;
  std::string content;
  std::vector<READ_STEP> steps;
  LINE_ENCODING encoding_after;
};

class ReadLineIntoTest : public LineReadingTest, public ::testing::WithParamInterface<LINE_ROW> {};

TEST_P(ReadLineIntoTest, ReadsLineAfterLine) {
  BYTES_FILE file(GetParam().content);
  // Starts as ASCII even for marked files, so a row ending in LINE_UCS2 shows that the reader
  // found the mark.
  LINE_ENCODING encoding = LINE_ASCII;
  for (const READ_STEP& step : GetParam().steps) {
    // The filler keeps a zero already in the buffer from passing for a terminator the reader
    // forgot. The 128 bytes exceed the largest size in the rows, 100.
    std::vector<CHAR16> buffer(64, u'#');
    UINTN size = step.size;
    EXPECT_EQ(ReadLineInto(&file.Protocol, buffer.data(), &size, step.truncate, &encoding),
              step.status);
    EXPECT_EQ(size, step.size_after);
    EXPECT_EQ(std::u16string(buffer.data()), step.text);
  }
  EXPECT_EQ(encoding, GetParam().encoding_after);
}

// "hello" needs six characters with its terminator, 12 bytes. A size of 10 holds "hell" and
// reports 12. Without truncation the file goes back to the start of the line, so a retry with 12
// reads it whole; with truncation the rest is skipped and the next call gives "ab". Carriage
// returns are dropped, and half a character at the end of a UCS-2 file is ignored.
const LINE_ROW LINE_ROWS[] = {
    {"ascii_cr_lf",
     "ab\r\ncd\r\n",
     {{100, FALSE, EFI_SUCCESS, 100, u"ab"},
      {100, FALSE, EFI_SUCCESS, 100, u"cd"},
      {100, FALSE, EFI_SUCCESS, 100, u""}},
     LINE_ASCII},
    {"ucs2_mark_skipped",
     MARK + Ucs2("hi\r\nthere"),
     {{100, FALSE, EFI_SUCCESS, 100, u"hi"}, {100, FALSE, EFI_SUCCESS, 100, u"there"}},
     LINE_UCS2},
    {"too_small_rereads_the_line",
     "hello\nab",
     {{10, FALSE, EFI_BUFFER_TOO_SMALL, 12, u"hell"},
      {12, FALSE, EFI_SUCCESS, 12, u"hello"},
      {12, FALSE, EFI_SUCCESS, 12, u"ab"}},
     LINE_ASCII},
    {"too_small_truncated_keeps_the_beginning",
     "hello\nab",
     {{10, TRUE, EFI_BUFFER_TOO_SMALL, 12, u"hell"}, {10, TRUE, EFI_SUCCESS, 10, u"ab"}},
     LINE_ASCII},
    {"too_small_ucs2_rereads_after_the_mark",
     MARK + Ucs2("hello\nab"),
     {{10, FALSE, EFI_BUFFER_TOO_SMALL, 12, u"hell"}, {12, FALSE, EFI_SUCCESS, 12, u"hello"}},
     LINE_UCS2},
    {"exactly_fitting_line",
     "abcd\nx",
     {{10, FALSE, EFI_SUCCESS, 10, u"abcd"}, {4, FALSE, EFI_SUCCESS, 4, u"x"}},
     LINE_ASCII},
    {"end_of_file_is_an_empty_line",
     "",
     {{100, FALSE, EFI_SUCCESS, 100, u""}, {100, FALSE, EFI_SUCCESS, 100, u""}},
     LINE_ASCII},
    {"carriage_returns_only", "\r\r\n", {{100, FALSE, EFI_SUCCESS, 100, u""}}, LINE_ASCII},
    {"one_byte_file_is_ascii", "z", {{100, FALSE, EFI_SUCCESS, 100, u"z"}}, LINE_ASCII},
    {"ucs2_ends_in_half_a_character",
     MARK + Ucs2("a") + "b",
     {{100, FALSE, EFI_SUCCESS, 100, u"a"}, {100, FALSE, EFI_SUCCESS, 100, u""}},
     LINE_UCS2},
    {"mark_only_at_the_start",
     "a\n" + MARK,
     {{100, FALSE, EFI_SUCCESS, 100, u"a"}, {100, FALSE, EFI_SUCCESS, 100, u"\u00FF\u00FE"}},
     LINE_ASCII},
};
INSTANTIATE_TEST_SUITE_P(Rows, ReadLineIntoTest, ::testing::ValuesIn(LINE_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineReadingTest, ReadFailureIsReturnedWithTheLineSoFar) {
  BYTES_FILE file("abcdef\n");
  // Positions 0 to 2 can still be read, so "abc" is in the buffer, terminated, when the error
  // comes back.
  file.fail_reads_from = 3;
  LINE_ENCODING encoding = LINE_ASCII;
  CHAR16 buffer[16];
  UINTN size = sizeof(buffer);
  EXPECT_EQ(ReadLineInto(&file.Protocol, buffer, &size, FALSE, &encoding), EFI_DEVICE_ERROR);
  EXPECT_EQ(std::u16string(buffer), u"abc");
}

// Taking the file for ASCII after a failed read of its mark would hand out a UCS-2 file's
// characters with a NUL between every two.
TEST_F(LineReadingTest, AMarkThatCannotBeReadIsAReadFailure) {
  BYTES_FILE file(MARK + Ucs2("abc\n"));
  // The first read at the start of a file is the one that looks for the mark, so this failure hits
  // exactly that read.
  file.fail_next_read = true;
  LINE_ENCODING encoding = LINE_UCS2;
  CHAR16 buffer[16];
  UINTN size = sizeof(buffer);
  EXPECT_EQ(ReadLineInto(&file.Protocol, buffer, &size, FALSE, &encoding), EFI_DEVICE_ERROR);
  // The buffer was not initialised, so the reader must have terminated it even though it read no
  // character.
  EXPECT_EQ(std::u16string(buffer), u"");
}

TEST_F(LineReadingTest, RefusesMissingArgumentsAndAnUnboundLayer) {
  BYTES_FILE file("a\n");
  LINE_ENCODING encoding = LINE_ASCII;
  CHAR16 buffer[4];
  UINTN size = sizeof(buffer);
  // Two bytes are room for one character. With a size above zero, a null buffer is refused.
  UINTN one = 2;
  EXPECT_EQ(ReadLineInto(nullptr, buffer, &size, FALSE, &encoding), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ReadLineInto(&file.Protocol, buffer, nullptr, FALSE, &encoding), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ReadLineInto(&file.Protocol, nullptr, &one, FALSE, &encoding), EFI_INVALID_PARAMETER);
  BoundShell = nullptr;
  EXPECT_EQ(ReadLineInto(&file.Protocol, buffer, &size, FALSE, &encoding), EFI_UNSUPPORTED);
  // The refused calls must not move the file, or a later valid call would miss the start of its
  // line.
  EXPECT_EQ(file.position, 0u);
}

TEST_F(LineReadingTest, AllocatedLinesUpToAnEmptyOneAtTheEnd) {
  BYTES_FILE file(MARK + Ucs2("first line\r\nsecond"));
  LINE_ENCODING encoding = LINE_ASCII;
  const std::u16string expected[] = {u"first line", u"second", u""};
  for (const std::u16string& line : expected) {
    // At the end of the file the result is an allocated empty text, not null. Null is thus left to
    // mean failure, and the empty text has to be freed like the others.
    CHAR16* read = ReadLineAllocated(&file.Protocol, &encoding);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::u16string(read), line);
    PoolFree(read);
  }
  EXPECT_EQ(encoding, LINE_UCS2);
}

TEST_F(LineReadingTest, AllocatedLineIsNullWhenAReadFailsOrMemoryRunsOut) {
  BYTES_FILE file("abc\n");
  LINE_ENCODING encoding = LINE_ASCII;
  file.fail_reads_from = 1;
  EXPECT_EQ(ReadLineAllocated(&file.Protocol, &encoding), nullptr);
  // Puts the failing position out of reach, which switches the read failure off. The position is
  // reset by hand because the failed call may have moved it.
  file.fail_reads_from = ~0ull;
  file.position = 0;
  // Strikes a single allocation, so the call after the failed one succeeds without the failure
  // being switched off.
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(ReadLineAllocated(&file.Protocol, &encoding), nullptr);
  // Nothing of the line was consumed: it is read whole once memory is there again.
  CHAR16* line = ReadLineAllocated(&file.Protocol, &encoding);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::u16string(line), u"abc");
  PoolFree(line);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application/Shell/console/line_editor.h"
#include "fixtures/pool_checked_fixture.h"

namespace {

class LineEditorTest : public PoolCheckedTest {};

constexpr EFI_INPUT_KEY Char(char16_t c) { return {SCAN_NULL, c}; }
constexpr EFI_INPUT_KEY Scan(UINT16 scan) { return {scan, 0}; }

std::vector<EFI_INPUT_KEY> Keys(const std::u16string& text) {
  std::vector<EFI_INPUT_KEY> keys;
  for (char16_t c : text) keys.push_back(Char(c));
  return keys;
}

struct ROW {
  const char* name;
  std::vector<EFI_INPUT_KEY> keys;
  UINTN buffer_size;
  EFI_STATUS status;
  std::u16string line;
  UINTN size_after;
  std::u16string echo;
  UINTN keys_left;
};

const ROW ROWS[] = {
    {"characters up to Enter", Keys(u"abc\r"), 80, EFI_SUCCESS, u"abc", 6, u"abc\r\n", 0},
    {"Backspace removes the last character", Keys(u"ab\bc\r"), 80, EFI_SUCCESS, u"ac", 4,
     u"ab\b \bc\r\n", 0},
    {"Backspace on an empty line does nothing", Keys(u"\ba\r"), 80, EFI_SUCCESS, u"a", 2,
     u"a\r\n", 0},
    {"control characters and scan codes are ignored",
     {Scan(SCAN_UP), Char(u'\t'), Char(u'x'), Scan(SCAN_LEFT), Char(u'\n'), Char(0x03),
      Char(u'\r')},
     80, EFI_SUCCESS, u"x", 2, u"x\r\n", 0},
    {"the line stops one character short of the buffer", Keys(u"abcdef\r"), 8, EFI_SUCCESS,
     u"abc", 6, u"abc\r\n", 0},
    {"Enter alone gives an empty line", Keys(u"\r"), 80, EFI_SUCCESS, u"", 0, u"\r\n", 0},
    {"keys after Enter stay for the next read", Keys(u"a\rb"), 80, EFI_SUCCESS, u"a", 2,
     u"a\r\n", 1},
    {"a buffer below 4 bytes asks for 4", Keys(u"a\r"), 3, EFI_BUFFER_TOO_SMALL, u"", 4, u"", 2},
    {"no more keys ends the read with the wait's failure", Keys(u"ab"), 80, EFI_NOT_READY, u"ab",
     80, u"ab", 0},
};

TEST_F(LineEditorTest, ReadsOneLineFromTheKeys) {
  for (const ROW& row : ROWS) {
    SCOPED_TRACE(row.name);
    firmware.pending_keys.assign(row.keys.begin(), row.keys.end());
    firmware.console_text.clear();
    std::vector<char16_t> buffer(40, 0xEEEE);
    UINTN size = row.buffer_size;
    EXPECT_EQ(ReadEditedLine(nullptr, &size, buffer.data()), row.status);
    EXPECT_EQ(size, row.size_after);
    if (row.status != EFI_BUFFER_TOO_SMALL) {
      EXPECT_EQ(std::u16string(buffer.data()), row.line);
      for (UINTN i = row.line.size(); i < row.buffer_size / 2; ++i)
        EXPECT_EQ(buffer[i], 0) << "the buffer behind the line is cleared, at " << i;
    }
    EXPECT_EQ(firmware.console_text, row.echo);
    EXPECT_EQ(firmware.pending_keys.size(), row.keys_left);
  }
}

}  // namespace

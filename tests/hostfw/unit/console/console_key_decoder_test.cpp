// Terminal bytes to EFI keys, in the form U-Boot's console gives them: every sequence the
// decoder knows, the ones it drops, and how a held sequence ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostfw/console/key_decoder.h"

namespace hostfw {
namespace {

constexpr UINT32 VALID = EFI_SHIFT_STATE_VALID;
// A terminal does not say which of two modifier keys was held, so the decoder reports the left one
// for each.
constexpr UINT32 CTRL = EFI_LEFT_CONTROL_PRESSED;
constexpr UINT32 ALT = EFI_LEFT_ALT_PRESSED;
constexpr UINT32 SHIFT = EFI_LEFT_SHIFT_PRESSED;

struct KEY {
  UINT16 scan;
  CHAR16 ch;
  // Zero for a printable character typed without modifiers; special keys and control characters
  // carry the valid bit even when no modifier is held.
  UINT32 shift;
  bool operator==(const KEY&) const = default;
};

// GoogleTest prints keys with this when a comparison fails; the cast makes the character come out
// as a number.
std::ostream& operator<<(std::ostream& out, const KEY& key) {
  return out << std::hex << "{scan " << key.scan << ", char " << unsigned(key.ch) << ", shift "
             << key.shift << "}";
}

// Reduces decoded input to the fields the tables list. The checks in it do not stop the test, so a
// command among the inputs is reported and still yields an entry in the result.
std::vector<KEY> KeysOf(const std::vector<DECODED_INPUT>& inputs) {
  std::vector<KEY> keys;
  for (const DECODED_INPUT& input : inputs) {
    EXPECT_EQ(input.kind, DECODED_INPUT::KEY);
    EXPECT_EQ(input.key.KeyState.KeyToggleState, 0) << "the toggle state is the queue's to add";
    keys.push_back(
        {input.key.Key.ScanCode, input.key.Key.UnicodeChar, input.key.KeyState.KeyShiftState});
  }
  return keys;
}

struct DECODE_ROW {
  const char* name;
  // A std::string and not a C string, because the NUL row holds a zero byte and gives its length
  // explicitly.
  std::string bytes;
  std::vector<KEY> keys;
};

// The number after the semicolon is one more than a sum of modifier bits, Shift 1, Alt 2, Ctrl 4
// and Meta 8: 5 is 1 + 4, Ctrl, and 4 is 1 + 1 + 2, Shift and Alt. Tab, Enter, LF and BS share
// byte values with Ctrl+I, M, J and H and come out as the key, without Ctrl. In UTF-8, e2 82 ac
// gives 0x2000 + 0x80 + 0x2c = 0x20ac. A plain key after a dropped sequence shows where decoding
// resumes.
const DECODE_ROW DECODE_ROWS[] = {
    // Single bytes
    {"letters and digits have no shift state", "a1Z", {{0, u'a', 0}, {0, u'1', 0}, {0, u'Z', 0}}},
    {"Enter is CR", "\r", {{0, CHAR_CARRIAGE_RETURN, VALID}}},
    {"LF stays LF", "\n", {{0, CHAR_LINEFEED, VALID}}},
    {"Tab", "\t", {{0, CHAR_TAB, VALID}}},
    {"Backspace as DEL", "\x7f", {{0, CHAR_BACKSPACE, VALID}}},
    {"Backspace as BS", "\b", {{0, CHAR_BACKSPACE, VALID}}},
    {"Ctrl+C is 0x03 with left Ctrl", "\x03", {{0, 0x03, VALID | CTRL}}},
    {"Ctrl+A and Ctrl+Z", "\x01\x1a", {{0, 0x01, VALID | CTRL}, {0, 0x1a, VALID | CTRL}}},
    {"Ctrl+S", "\x13", {{0, 0x13, VALID | CTRL}}},
    {"Ctrl+backslash", "\x1c", {{0, 0x1c, VALID | CTRL}}},
    {"NUL is dropped", std::string("\0x", 2), {{0, u'x', 0}}},
    // UTF-8
    {"two-byte character", "\xc3\xa9", {{0, 0x00e9, 0}}},
    {"three-byte character", "\xe2\x82\xac", {{0, 0x20ac, 0}}},
    {"character beyond UCS-2 is '?'", "\xf0\x9f\x98\x80", {{0, u'?', 0}}},
    {"stray continuation byte dropped", "\x80x", {{0, u'x', 0}}},
    {"broken sequence dropped up to the next key", "\xe2\x82y", {{0, u'y', 0}}},
    {"overlong form dropped", "\xc0\xafx", {{0, u'x', 0}}},
    {"encoded surrogate dropped", "\xed\xa0\x80x", {{0, u'x', 0}}},
    // CSI
    {"arrows",
     "\x1b[A\x1b[B\x1b[C\x1b[D",
     {{SCAN_UP, 0, VALID}, {SCAN_DOWN, 0, VALID}, {SCAN_RIGHT, 0, VALID}, {SCAN_LEFT, 0, VALID}}},
    {"Home and End (xterm)", "\x1b[H\x1b[F", {{SCAN_HOME, 0, VALID}, {SCAN_END, 0, VALID}}},
    {"Home and End (vt220)", "\x1b[1~\x1b[4~", {{SCAN_HOME, 0, VALID}, {SCAN_END, 0, VALID}}},
    {"Home and End (rxvt)", "\x1b[7~\x1b[8~", {{SCAN_HOME, 0, VALID}, {SCAN_END, 0, VALID}}},
    {"Insert and Delete", "\x1b[2~\x1b[3~", {{SCAN_INSERT, 0, VALID}, {SCAN_DELETE, 0, VALID}}},
    {"Page Up and Page Down",
     "\x1b[5~\x1b[6~",
     {{SCAN_PAGE_UP, 0, VALID}, {SCAN_PAGE_DOWN, 0, VALID}}},
    {"F5 to F12",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {{SCAN_F5, 0, VALID},
      {SCAN_F6, 0, VALID},
      {SCAN_F7, 0, VALID},
      {SCAN_F8, 0, VALID},
      {SCAN_F9, 0, VALID},
      {SCAN_F10, 0, VALID},
      {SCAN_F11, 0, VALID},
      {SCAN_F12, 0, VALID}}},
    {"F1 to F4 (vt220 numbers)",
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
     {{SCAN_F1, 0, VALID}, {SCAN_F2, 0, VALID}, {SCAN_F3, 0, VALID}, {SCAN_F4, 0, VALID}}},
    {"F1 to F5 (Linux console)",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {{SCAN_F1, 0, VALID},
      {SCAN_F2, 0, VALID},
      {SCAN_F3, 0, VALID},
      {SCAN_F4, 0, VALID},
      {SCAN_F5, 0, VALID}}},
    {"Ctrl+Up", "\x1b[1;5A", {{SCAN_UP, 0, VALID | CTRL}}},
    {"Shift+Alt+Right", "\x1b[1;4C", {{SCAN_RIGHT, 0, VALID | SHIFT | ALT}}},
    {"Ctrl+Delete", "\x1b[3;5~", {{SCAN_DELETE, 0, VALID | CTRL}}},
    {"Shift+F1 (xterm)", "\x1b[1;2P", {{SCAN_F1, 0, VALID | SHIFT}}},
    {"Meta modifier is the logo key", "\x1b[1;9A", {{SCAN_UP, 0, VALID | EFI_LEFT_LOGO_PRESSED}}},
    {"Shift+Tab", "\x1b[Z", {{0, CHAR_TAB, VALID | SHIFT}}},
    {"unknown CSI dropped", "\x1b[99~\x1b[1;5Xq", {{0, u'q', 0}}},
    {"private CSI dropped", "\x1b[?25hq", {{0, u'q', 0}}},
    // SS3
    {"F1 to F4 (vt100)",
     "\x1bOP\x1bOQ\x1bOR\x1bOS",
     {{SCAN_F1, 0, VALID}, {SCAN_F2, 0, VALID}, {SCAN_F3, 0, VALID}, {SCAN_F4, 0, VALID}}},
    {"application-mode arrows, Home, End",
     "\x1bOA\x1bOD\x1bOH\x1bOF",
     {{SCAN_UP, 0, VALID}, {SCAN_LEFT, 0, VALID}, {SCAN_HOME, 0, VALID}, {SCAN_END, 0, VALID}}},
    {"keypad Enter", "\x1bOM", {{0, CHAR_CARRIAGE_RETURN, VALID}}},
    {"Ctrl+F1 with the modifier in SS3", "\x1bO5P", {{SCAN_F1, 0, VALID | CTRL}}},
    // ESC and Alt
    {"ESC ESC is ESC, then what follows",
     "\x1b\x1b[A",
     {{SCAN_ESC, 0, VALID}, {SCAN_UP, 0, VALID}}},
    {"Alt+letter", "\x1bx", {{0, u'x', VALID | ALT}}},
    {"Alt+Ctrl+C", "\x1b\x03", {{0, 0x03, VALID | ALT | CTRL}}},
    {"Alt+Backspace", "\x1b\x7f", {{0, CHAR_BACKSPACE, VALID | ALT}}},
    {"Alt+UTF-8 character", "\x1b\xc3\xa9", {{0, 0x00e9, VALID | ALT}}},
};

TEST(ConsoleKeyDecoderTest, DecodesEverySequence) {
  for (const DECODE_ROW& row : DECODE_ROWS) {
    SCOPED_TRACE(row.name);
    KEY_DECODER decoder;
    std::vector<DECODED_INPUT> inputs;
    decoder.Feed(row.bytes, &inputs);
    EXPECT_EQ(KeysOf(inputs), row.keys);
    // No row ends in the middle of a sequence, so nothing may be held once the bytes are in.
    EXPECT_FALSE(decoder.Pending());
  }
}

TEST(ConsoleKeyDecoderTest, SequencesSplitAcrossReadsDecodeTheSame) {
  for (const DECODE_ROW& row : DECODE_ROWS) {
    SCOPED_TRACE(row.name);
    KEY_DECODER decoder;
    std::vector<DECODED_INPUT> inputs;
    // One byte per call makes the decoder carry partial sequences from one Feed to the next. An
    // ESC that ends a read must therefore be held, not reported as a key. Building the string from
    // a count and a byte keeps a NUL too.
    for (char byte : row.bytes) decoder.Feed(std::string(1, byte), &inputs);
    EXPECT_EQ(KeysOf(inputs), row.keys);
  }
}

// A lone ESC may be the key or the start of a sequence, and Feed cannot know which. Flush settles
// it: ESC, ESC [ and ESC O become keys, while a sequence that has gone further is dropped.
TEST(ConsoleKeyDecoderTest, FlushEndsWhatIsHeld) {
  struct ROW {
    const char* name;
    std::string bytes;
    std::vector<KEY> keys;  // after the flush
  } rows[] = {
      {"a lone ESC is the ESC key", "\x1b", {{SCAN_ESC, 0, VALID}}},
      {"ESC [ is Alt+[", "\x1b[", {{0, u'[', VALID | ALT}}},
      {"ESC O is Alt+O", "\x1bO", {{0, u'O', VALID | ALT}}},
      {"an unfinished CSI is dropped", "\x1b[1;", {}},
      {"an unfinished command is dropped", "\x1b]uefi;wa", {}},
      {"an unfinished UTF-8 character is dropped", "\xe2\x82", {}},
      {"keys before the held part were out already", "ab\x1b", {{SCAN_ESC, 0, VALID}}},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    KEY_DECODER decoder;
    std::vector<DECODED_INPUT> inputs;
    decoder.Feed(row.bytes, &inputs);
    EXPECT_TRUE(decoder.Pending());
    // Removes keys that Feed already gave out, so the row with ab expects only the ESC.
    inputs.clear();
    decoder.Flush(&inputs);
    EXPECT_EQ(KeysOf(inputs), row.keys);
    EXPECT_FALSE(decoder.Pending());
  }
}

TEST(ConsoleKeyDecoderTest, CommandsComeOutWholeInTheirPlace) {
  KEY_DECODER decoder;
  std::vector<DECODED_INPUT> inputs;
  decoder.Feed("a\x1b]uefi;wait\x07", &inputs);
  decoder.Feed("b\x1b]uefi;dump\x1b", &inputs);
  // The backslash completes uefi;dump and must not come out as a key. A command without the uefi
  // prefix is given out as well; the decoder does not choose among them.
  decoder.Feed("\\\x1b]0;title\x07", &inputs);
  // ASSERT, since the lines below index up to 4.
  ASSERT_EQ(inputs.size(), 5u);
  EXPECT_EQ(inputs[0].key.Key.UnicodeChar, u'a');
  EXPECT_EQ(inputs[1].kind, DECODED_INPUT::COMMAND);
  EXPECT_EQ(inputs[1].command, "uefi;wait");
  EXPECT_EQ(inputs[2].key.Key.UnicodeChar, u'b');
  EXPECT_EQ(inputs[3].command, "uefi;dump") << "ended by ESC \\ (ST) across two reads";
  EXPECT_EQ(inputs[4].command, "0;title");
}

TEST(ConsoleKeyDecoderTest, UnendedCommandIsNotHeldForEver) {
  KEY_DECODER decoder;
  std::vector<DECODED_INPUT> inputs;
  decoder.Feed("\x1b]" + std::string(5000, 'x'), &inputs);
  EXPECT_FALSE(decoder.Pending()) << "past its limit the command is dropped";
  decoder.Feed("q", &inputs);
  // inputs still holds everything from both reads, so this also shows that none of the x bytes
  // turned into keys.
  EXPECT_EQ(KeysOf(inputs), (std::vector<KEY>{{0, u'q', 0}}));
}

}  // namespace
}  // namespace hostfw

// The headless front end's in-band commands: what each parses to, and the malformed ones.
#include <gtest/gtest.h>

#include <string>

#include "hostfw/console/console.h"

namespace hostfw::console {
namespace {

TEST(ConsoleHeadlessTest, ParsesEveryCommand) {
  // Each row names only the fields its command sets. The rest stay zero and are compared too, so a
  // command must not leave anything in fields that belong to another kind.
  struct ROW {
    const char* text;
    HEADLESS_COMMAND::KIND kind;
    // Numbers in a key command are hexadecimal with or without 0x: 63 is u'c' and 17 is SCAN_ESC.
    // The fourth, the toggle state, may be left out and is then 0.
    UINT16 scan = 0;
    CHAR16 ch = 0;
    UINT32 shift = 0;
    UINT8 toggle = 0;
    // Pointer numbers are decimal and signed, down to INT32_MIN; the last two are the left and
    // right buttons, each 0 or 1.
    POINTER_MOVE pointer = {};
    int columns = 0, rows = 0;
  } rows[] = {
      {"key:0,63,80000008", HEADLESS_COMMAND::KEY, 0, u'c', 0x80000008},
      {"key:0,3,80000004", HEADLESS_COMMAND::KEY, 0, 0x03, 0x80000004},
      {"key:17,0,0", HEADLESS_COMMAND::KEY, SCAN_ESC, 0, 0},
      {"key:0x16,0x0,0x80000000,0x84", HEADLESS_COMMAND::KEY, SCAN_F12, 0, 0x80000000, 0x84},
      {"key:0,0,8000000C", HEADLESS_COMMAND::KEY, 0, 0, 0x8000000C},
      {"wait", HEADLESS_COMMAND::WAIT},
      {"dump", HEADLESS_COMMAND::DUMP},
      {"pointer:5,-3,1,0", HEADLESS_COMMAND::POINTER, 0, 0, 0, 0, {5, -3, true, false}},
      {"pointer:-2147483648,0,0,1",
       HEADLESS_COMMAND::POINTER,
       0,
       0,
       0,
       0,
       {INT32_MIN, 0, false, true}},
      {"mode:100x31", HEADLESS_COMMAND::MODE, 0, 0, 0, 0, {}, 100, 31},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.text);
    HEADLESS_COMMAND command;
    std::string error;
    // ASSERT stops the whole test at the first failed parse, so the fields below are not read from
    // a command that was not filled in.
    ASSERT_TRUE(ParseHeadlessCommand(row.text, &command, &error)) << error;
    EXPECT_EQ(command.kind, row.kind);
    EXPECT_EQ(command.key.Key.ScanCode, row.scan);
    EXPECT_EQ(command.key.Key.UnicodeChar, row.ch);
    EXPECT_EQ(command.key.KeyState.KeyShiftState, row.shift);
    EXPECT_EQ(command.key.KeyState.KeyToggleState, row.toggle);
    EXPECT_EQ(command.pointer.dx, row.pointer.dx);
    EXPECT_EQ(command.pointer.dy, row.pointer.dy);
    EXPECT_EQ(command.pointer.left, row.pointer.left);
    EXPECT_EQ(command.pointer.right, row.pointer.right);
    EXPECT_EQ(command.columns, row.columns);
    EXPECT_EQ(command.rows, row.rows);
  }
}

TEST(ConsoleHeadlessTest, RefusesMalformedCommands) {
  struct ROW {
    // Several rows sit just past a field's width: 10000 does not fit 16 bits, 100000000 does not
    // fit 32, a toggle of 100 does not fit 8, and 2147483648 is one more than INT32_MAX.
    const char* text;
    const char* error_mentions;
  } rows[] = {
      {"press:a", "unknown console command"},
      {"", "unknown console command"},
      {"key", "key:<scan>,<char>,<shift>"},
      {"key:0,63", "key:<scan>,<char>,<shift>"},
      {"key:0,63,0,0,0", "key:<scan>,<char>,<shift>"},
      {"key:0,g,0", "key:<scan>,<char>,<shift>"},
      {"key:10000,0,0", "key:<scan>,<char>,<shift>"},
      {"key:0,10000,0", "key:<scan>,<char>,<shift>"},
      {"key:0,0,100000000", "key:<scan>,<char>,<shift>"},
      {"key:0,0,0,100", "key:<scan>,<char>,<shift>"},
      {"key:0, 63,0", "key:<scan>,<char>,<shift>"},
      {"wait:1", "is not wait"},
      {"dump:now", "is not dump"},
      {"pointer:1,2,3", "pointer:<dx>"},
      {"pointer:1,2,2,0", "pointer:<dx>"},
      {"pointer:0x10,0,0,0", "pointer:<dx>"},
      {"pointer:2147483648,0,0,0", "pointer:<dx>"},
      {"mode:100", "mode:<columns>x<rows>"},
      {"mode:0x25", "mode:<columns>x<rows>"},
      {"mode:80x25x2", "mode:<columns>x<rows>"},
      {"mode:2000x25", "mode:<columns>x<rows>"},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.text);
    HEADLESS_COMMAND command;
    std::string error;
    EXPECT_FALSE(ParseHeadlessCommand(row.text, &command, &error));
    // Checking the text as well as the false result makes a row fail when it is refused for some
    // other reason.
    EXPECT_NE(error.find(row.error_mentions), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace hostfw::console

// The console's cell grid: the cursor rules of OutputString, attributes per cell, and the
// screen dump tests compare.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostfw/console/console_grid.h"

namespace hostfw {
namespace {

// A 4x3 grid shows every rule with little text; "a\nb\n" fills two rows first.
struct WRITE_ROW {
  const char* name;
  // The rules part only at the bottom-right cell. After a\nb\nwxyz, SCROLL_AT_ONCE has scrolled
  // and put the cursor at column 0 of row 2; DEFERRED still shows all three rows, with the cursor
  // at column 4, one past the last cell.
  WRAP_RULE rule;
  std::u16string text;
  // Trailing blank cells are not part of a row's text, so an untouched row is expected as an empty
  // string.
  std::vector<std::u16string> rows;  // the grid's three rows afterwards
  int column, row;                   // the cursor afterwards
  uint64_t scrolls;
  // The result expected of Write: false once a character had to be replaced by U+FFFD. Ignored
  // control characters do not count, so their row keeps the default.
  bool all_shown = true;
};

// A pending wrap and a line feed do not add up: DEFERRED scrolls once for wxyz\nq, not twice. In
// the row of ignored characters the c is appended separately because it is a hex digit and would
// otherwise become part of the \x85 escape.
const WRITE_ROW WRITE_ROWS[] = {
    {"printable characters advance", WRAP_RULE::SCROLL_AT_ONCE, u"ab", {u"ab", u"", u""}, 2, 0, 0},
    {"last column of a row wraps at once",
     WRAP_RULE::SCROLL_AT_ONCE,
     u"abcd",
     {u"abcd", u"", u""},
     0,
     1,
     0},
    {"wrapped text continues on the next row",
     WRAP_RULE::SCROLL_AT_ONCE,
     u"abcdef",
     {u"abcd", u"ef", u""},
     2,
     1,
     0},
    {"bottom-right cell scrolls at once",
     WRAP_RULE::SCROLL_AT_ONCE,
     u"a\nb\nwxyz",
     {u"b", u"wxyz", u""},
     0,
     2,
     1},
    {"a row short of the bottom-right does not scroll",
     WRAP_RULE::SCROLL_AT_ONCE,
     u"a\nb\nwxy",
     {u"a", u"b", u"wxy"},
     3,
     2,
     0},
    {"deferred: bottom-right leaves the cursor past the end",
     WRAP_RULE::DEFERRED,
     u"a\nb\nwxyz",
     {u"a", u"b", u"wxyz"},
     4,
     2,
     0},
    {"deferred: the next character scrolls",
     WRAP_RULE::DEFERRED,
     u"a\nb\nwxyzq",
     {u"b", u"wxyz", u"q"},
     1,
     2,
     1},
    {"deferred: CR past the end stays on the row",
     WRAP_RULE::DEFERRED,
     u"a\nb\nwxyz\rQ",
     {u"a", u"b", u"Qxyz"},
     1,
     2,
     0},
    {"deferred: LF past the end scrolls once",
     WRAP_RULE::DEFERRED,
     u"a\nb\nwxyz\nq",
     {u"b", u"wxyz", u"q"},
     1,
     2,
     1},
    {"deferred: other rows wrap at once",
     WRAP_RULE::DEFERRED,
     u"abcd",
     {u"abcd", u"", u""},
     0,
     1,
     0},
    {"LF also returns to column 0",
     WRAP_RULE::SCROLL_AT_ONCE,
     u"ab\ncd",
     {u"ab", u"cd", u""},
     2,
     1,
     0},
    {"LF on the last row scrolls",
     WRAP_RULE::SCROLL_AT_ONCE,
     u"a\nb\nc\nd",
     {u"b", u"c", u"d"},
     1,
     2,
     1},
    {"CR LF is one new line", WRAP_RULE::SCROLL_AT_ONCE, u"ab\r\ncd", {u"ab", u"cd", u""}, 2, 1, 0},
    {"CR returns to column 0 and overwrites",
     WRAP_RULE::SCROLL_AT_ONCE,
     u"abc\rX",
     {u"Xbc", u"", u""},
     1,
     0,
     0},
    {"BS moves left without erasing",
     WRAP_RULE::SCROLL_AT_ONCE,
     u"abc\b",
     {u"abc", u"", u""},
     2,
     0,
     0},
    {"BS stops at column 0", WRAP_RULE::SCROLL_AT_ONCE, u"ab\b\b\bX", {u"Xb", u"", u""}, 1, 0, 0},
    {"BS does not go back to the row above",
     WRAP_RULE::SCROLL_AT_ONCE,
     u"abcd\bX",
     {u"abcd", u"X", u""},
     1,
     1,
     0},
    {"other control characters are ignored",
     WRAP_RULE::SCROLL_AT_ONCE,
     std::u16string(u"a\x01\x07\tb\x1b\x7f\x85", 8) + u"c",
     {u"abc", u"", u""},
     3,
     0,
     0},
    {"box drawing characters are stored",
     WRAP_RULE::SCROLL_AT_ONCE,
     u"\u250c\u2500\u2510",
     {u"\u250c\u2500\u2510", u"", u""},
     3,
     0,
     0},
    {"a lone surrogate shows as U+FFFD",
     WRAP_RULE::SCROLL_AT_ONCE,
     u"a\xd800z",
     {u"a\ufffdz", u"", u""},
     3,
     0,
     0,
     false},
    {"a noncharacter shows as U+FFFD",
     WRAP_RULE::SCROLL_AT_ONCE,
     u"\xffff",
     {u"\ufffd", u"", u""},
     1,
     0,
     0,
     false},
};

TEST(ConsoleGridTest, WriteFollowsTheCursorRules) {
  for (const WRITE_ROW& row : WRITE_ROWS) {
    SCOPED_TRACE(row.name);
    TEXT_GRID grid(4, 3, row.rule);
    EXPECT_EQ(grid.Write(row.text), row.all_shown);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(grid.RowText(r), row.rows[r]) << "row " << r;
    EXPECT_EQ(grid.CursorColumn(), row.column);
    EXPECT_EQ(grid.CursorRow(), row.row);
    EXPECT_EQ(grid.ScrollCount(), row.scrolls);
  }
}

TEST(ConsoleGridTest, EveryCellKeepsTheAttributeItWasWrittenWith) {
  TEXT_GRID grid(4, 2);
  grid.SetAttribute(0x1F);
  grid.Write(u"ab");
  grid.SetAttribute(0x4E);
  // The line break moves to row 1 without touching cell 3,0, which therefore keeps the starting
  // 0x07 although 0x4E is current.
  grid.Write(u"c\r\n");
  EXPECT_EQ(grid.Cell(0, 0), (GRID_CELL{u'a', 0x1F}));
  EXPECT_EQ(grid.Cell(1, 0), (GRID_CELL{u'b', 0x1F}));
  EXPECT_EQ(grid.Cell(2, 0), (GRID_CELL{u'c', 0x4E}));
  EXPECT_EQ(grid.Cell(3, 0), (GRID_CELL{u' ', 0x07})) << "cells not written keep their colour";

  // A scroll brings in a blank row in the current attribute; so does a clear.
  grid.Write(u"wxyz");
  // No rule was passed to the constructor, yet filling row 1 to its last cell scrolls at once: w
  // moves up to row 0 and row 1 becomes the blank row.
  EXPECT_EQ(grid.ScrollCount(), 1u);
  EXPECT_EQ(grid.Cell(0, 0), (GRID_CELL{u'w', 0x4E}));
  EXPECT_EQ(grid.Cell(0, 1), (GRID_CELL{u' ', 0x4E}));
  grid.SetAttribute(0x70);
  grid.Write(u"q");
  grid.Clear();
  // The blank row held 0x4E since the scroll and q touched only column 0, so 0x70 here can only
  // come from Clear.
  EXPECT_EQ(grid.Cell(3, 1), (GRID_CELL{u' ', 0x70}));
  EXPECT_EQ(grid.CursorColumn(), 0);
  EXPECT_EQ(grid.CursorRow(), 0);
}

TEST(ConsoleGridTest, SetCursorRefusesPositionsOutsideTheGrid) {
  struct ROW {
    int column, row;
    bool accepted;
  } rows[] = {{0, 0, true}, {3, 2, true}, {4, 0, false}, {0, 3, false}, {-1, 0, false}};
  for (const ROW& row : rows) {
    SCOPED_TRACE(testing::Message() << row.column << "," << row.row);
    TEXT_GRID grid(4, 3);
    // Moves the cursor to 2,0, so that a refused SetCursor can be seen to leave it there rather
    // than send it home.
    grid.Write(u"ab");
    EXPECT_EQ(grid.SetCursor(row.column, row.row), row.accepted);
    EXPECT_EQ(grid.CursorColumn(), row.accepted ? row.column : 2);
    EXPECT_EQ(grid.CursorRow(), row.accepted ? row.row : 0);
  }
}

TEST(ConsoleGridTest, ResizeClearsToTheNewGeometry) {
  TEXT_GRID grid(4, 3);
  // Wraps into row 1 and leaves the cursor at 2,1, so both text and cursor have something to lose
  // in the resize.
  grid.Write(u"abcdef");
  grid.Resize(6, 2);
  EXPECT_EQ(grid.Columns(), 6);
  EXPECT_EQ(grid.Rows(), 2);
  EXPECT_EQ(grid.RowText(0), u"");
  EXPECT_EQ(grid.CursorColumn(), 0);
  EXPECT_EQ(grid.CursorRow(), 0);
}

TEST(ConsoleGridTest, ScreenDumpListsTextThenAttributeRuns) {
  TEXT_GRID grid(6, 3);
  grid.Write(u"ok ");
  grid.SetAttribute(0x1E);
  // Five of the six cells in row 0 get written, three in 07 and two in 1E; the sixth keeps its
  // starting 07, which gives 07*3 1E*2 07*1.
  grid.Write(u"\u2500!");
  grid.SetAttribute(0x07);
  grid.Write(u"\r\n  x");
  // Text rows drop trailing blanks but keep leading ones, while the attribute runs count all six
  // cells of a row. The box character is three bytes of UTF-8 but one cell.
  EXPECT_EQ(FormatScreenDump(grid),
            "ok \xe2\x94\x80!\n"
            "  x\n"
            "\n"
            "--- attributes 6x3 cursor 3,1\n"
            "07*3 1E*2 07*1\n"
            "07*6\n"
            "07*6\n"
            "--- end\n");
}

TEST(ConsoleGridTest, TextToUtf8JoinsSurrogatePairs) {
  EXPECT_EQ(TextToUtf8(u"A\u00e9\u2500"), "A\xc3\xa9\xe2\x94\x80");
  // The pair joins as 0x10000 + 0x3d * 0x400 + 0x200 = 0x1f600, which takes four bytes in UTF-8.
  EXPECT_EQ(TextToUtf8(u"\xd83d\xde00"), "\xf0\x9f\x98\x80");
  EXPECT_EQ(TextToUtf8(u"\xd83d!"), "\xef\xbf\xbd!") << "a lone surrogate is U+FFFD";
}

}  // namespace
}  // namespace hostfw

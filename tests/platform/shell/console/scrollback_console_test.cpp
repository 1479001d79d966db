// The scroll-back console on the host firmware's real console: what it records as the screen
// shows it, paging back and returning to the live screen exactly as it was, the oldest rows
// dropped once the history is full, and a display whose mode changes under the shell.
#include "Application/Shell/console/scrollback_console.h"

#include <string>
#include <vector>

#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/session/shell_strings.h"
#include "hostfw/console/console.h"
#include "kit/hii/hii_registration.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "platform_fixture.h"

namespace {

// Everything a user can see of the screen, as text: each row's characters, then its attribute
// runs, then the cursor.
std::string Shown() {
  const hostfw::TEXT_GRID& grid = hostfw::console::Screen();
  std::string text;
  for (int r = 0; r < grid.Rows(); ++r) {
    std::string chars;
    std::string attrs;
    for (int c = 0; c < grid.Columns(); ++c) {
      const hostfw::GRID_CELL& cell = grid.Cell(c, r);
      chars += cell.ch < 0x80 ? static_cast<char>(cell.ch) : '?';
      attrs += "0123456789ABCDEF"[cell.attribute & 0xF];
    }
    text += chars + "|" + attrs + "\n";
  }
  text += "cursor " + std::to_string(grid.CursorColumn()) + "," + std::to_string(grid.CursorRow()) +
          (grid.CursorVisible() ? " shown" : " hidden") + " attribute " +
          std::to_string(grid.Attribute()) + "\n";
  return text;
}

std::string ShownRow(int row) {
  const std::u16string text = hostfw::console::Screen().RowText(row);
  std::string narrow(text.begin(), text.end());
  while (!narrow.empty() && narrow.back() == ' ') narrow.pop_back();
  return narrow;
}

std::string RecordedRow(SCROLLBACK_CONSOLE* Console, UINTN row) {
  const CHAR16* cells = Console->CharBuffer + row * (Console->ColumnsPerScreen + 2);
  std::string text;
  for (UINTN i = 0; i < Console->ColumnsPerScreen && cells[i] != 0; ++i)
    text += static_cast<char>(cells[i]);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class ScrollbackConsole : public PlatformTest {
 protected:
  void SetUp() override {
    StartMachine();
    ShellAppState = {};
    ASSERT_EQ(EFI_SUCCESS, InstallScrollbackConsole(3, &console));
    ShellAppState.Scrollback = console;
  }
  void TearDown() override {
    if (console != nullptr) {
      EXPECT_EQ(EFI_SUCCESS, RemoveScrollbackConsole(console));
      PoolFree(console);
    }
    ShellAppState = {};
    PlatformTest::TearDown();
  }

  EFI_STATUS Write(const std::string& text) {
    const std::u16string wide = Wide(text);
    return gST->ConOut->OutputString(gST->ConOut, wide.c_str());
  }
  // Lines "line 1" to "line Count", every third one in yellow.
  void WriteNumberedLines(int first, int count) {
    for (int i = first; i < first + count; ++i) {
      gST->ConOut->SetAttribute(gST->ConOut, i % 3 == 0 ? EFI_YELLOW : EFI_LIGHTGRAY);
      ASSERT_EQ(EFI_SUCCESS, Write("line " + std::to_string(i) + "\r\n"));
    }
    gST->ConOut->SetAttribute(gST->ConOut, EFI_LIGHTGRAY);
  }
  void ExpectInvariants() const {
    const UINTN total = console->RowsPerScreen * console->ScreenCount;
    EXPECT_LE(console->ViewTopRow, console->LiveTopRow);
    EXPECT_LE(console->LiveTopRow + console->RowsPerScreen, total);
    EXPECT_GE(UINTN(console->RecordedMode.CursorRow), console->LiveTopRow);
    EXPECT_LT(UINTN(console->RecordedMode.CursorRow) - console->LiveTopRow, console->RowsPerScreen);
  }

  SCROLLBACK_CONSOLE* console = nullptr;
};

TEST_F(ScrollbackConsole, StandsInFrontOfTheConsoleWithBuffersForThreeScreens) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* wrapped = console->WrappedTextOut;
  EXPECT_EQ(gST->ConOut, &console->TextOut);
  EXPECT_EQ(gST->ConsoleOutHandle, image_handle);
  EXPECT_EQ(console->TextOut.Mode, wrapped->Mode) << "the console's own mode record is shared";
  EXPECT_EQ(console->CharBufferSize, (80u + 2) * 75 * 2);
  EXPECT_EQ(console->AttrBufferSize, 80u * 75 * 4);
  EXPECT_EQ(console->Signature, SCROLLBACK_CONSOLE_SIGNATURE);

  // A row of exactly 80 characters and CR LF takes two rows, as on the screen.
  ASSERT_EQ(EFI_SUCCESS, Write(std::string(80, 'x') + "\r\nnext"));
  EXPECT_EQ(RecordedRow(console, 0), std::string(80, 'x'));
  EXPECT_EQ(RecordedRow(console, 1), "");
  EXPECT_EQ(RecordedRow(console, 2), "next");
  EXPECT_EQ(ShownRow(2), "next");
  EXPECT_EQ(console->RecordedMode.CursorRow, wrapped->Mode->CursorRow);
  EXPECT_EQ(console->RecordedMode.CursorColumn, wrapped->Mode->CursorColumn);

  EXPECT_EQ(EFI_SUCCESS, RemoveScrollbackConsole(console));
  EXPECT_EQ(gST->ConOut, wrapped);
  EXPECT_EQ(console->CharBuffer, nullptr);
  PoolFree(console);
  console = nullptr;
}

TEST_F(ScrollbackConsole, PagesBackAndReturnsToTheLiveScreenAsItWas) {
  // Text after a gap of never-written cells in one row, then 60 lines and a cursor left
  // mid-row.
  ASSERT_EQ(EFI_SUCCESS, Write("ab"));
  gST->ConOut->SetCursorPosition(gST->ConOut, 5, 0);
  ASSERT_EQ(EFI_SUCCESS, Write("cd\r\n"));
  WriteNumberedLines(1, 60);
  ASSERT_EQ(EFI_SUCCESS, Write("xy"));
  ExpectInvariants();
  const std::string live = Shown();
  ASSERT_EQ(ShownRow(24), "xy");
  ASSERT_EQ(console->LiveTopRow, 37u);

  // Forward from the live screen: nothing moves.
  EXPECT_EQ(EFI_SUCCESS, ScrollbackPage(TRUE, 0, console));
  EXPECT_EQ(Shown(), live);

  // Half a screen back: twelve rows; the cursor is hidden while the view is not live.
  EXPECT_EQ(EFI_SUCCESS, ScrollbackPage(FALSE, 0, console));
  EXPECT_EQ(console->ViewTopRow, 25u);
  EXPECT_EQ(ShownRow(0), "line 25");
  EXPECT_EQ(ShownRow(24), "line 49");
  EXPECT_NE(Shown().find(" hidden "), std::string::npos);
  EXPECT_EQ(hostfw::console::Screen().Cell(5, 2).attribute, UINT8(EFI_YELLOW)) << "line 27";

  // A full screen back, then back to the oldest row, where paging stops.
  EXPECT_EQ(EFI_SUCCESS, ScrollbackPage(FALSE, SCROLLBACK_FULL_SCREEN, console));
  EXPECT_EQ(console->ViewTopRow, 0u);
  EXPECT_EQ(ShownRow(0), "ab   cd");
  EXPECT_EQ(ShownRow(24), "line 24");
  const std::string oldest = Shown();
  EXPECT_EQ(EFI_SUCCESS, ScrollbackPage(FALSE, 0, console));
  EXPECT_EQ(Shown(), oldest);

  // Forward by a count, then straight back to the live screen.
  EXPECT_EQ(EFI_SUCCESS, ScrollbackPage(TRUE, 5, console));
  EXPECT_EQ(ShownRow(0), "line 5");
  EXPECT_EQ(EFI_SUCCESS, ScrollbackToLive(console));
  EXPECT_EQ(Shown(), live);
  EXPECT_EQ(EFI_SUCCESS, ScrollbackToLive(console));
  EXPECT_EQ(Shown(), live);

  // Paging forward to the end also gives the live screen back.
  EXPECT_EQ(EFI_SUCCESS, ScrollbackPage(FALSE, 3, console));
  EXPECT_EQ(EFI_SUCCESS, ScrollbackPage(TRUE, SCROLLBACK_FULL_SCREEN, console));
  EXPECT_EQ(Shown(), live);
}

TEST_F(ScrollbackConsole, DropsTheOldestRowsOnceTheHistoryIsFull) {
  WriteNumberedLines(1, 200);
  ExpectInvariants();
  EXPECT_EQ(console->LiveTopRow, 50u);
  EXPECT_EQ(console->RecordedMode.CursorRow, 74);
  // 200 lines and the empty row under them: the oldest kept is line 127.
  EXPECT_EQ(RecordedRow(console, 0), "line 127");
  EXPECT_EQ(RecordedRow(console, 73), "line 200");
  const INT32* last_attrs = console->AttrBuffer + 74 * console->ColumnsPerScreen;
  EXPECT_EQ(last_attrs[0], INT32(EFI_LIGHTGRAY));
  EXPECT_EQ(RecordedRow(console, 74), "");

  // After a cleared screen, text starts at the top-left of the live screen and the rows above
  // are still there.
  ASSERT_EQ(EFI_SUCCESS, gST->ConOut->ClearScreen(gST->ConOut));
  ASSERT_EQ(EFI_SUCCESS, Write("top"));
  EXPECT_EQ(RecordedRow(console, 50), "top");
  EXPECT_EQ(EFI_SUCCESS, ScrollbackPage(FALSE, SCROLLBACK_FULL_SCREEN, console));
  EXPECT_EQ(ShownRow(0), "line 152");
}

// Under "-noconsoleout" nothing is printed or placed on the screen; colours and the cursor's
// visibility still reach the console.
TEST_F(ScrollbackConsole, WithoutConsoleOutputPrintsNothingButStillSetsColours) {
  ASSERT_EQ(EFI_SUCCESS, Write("before"));
  ShellAppState.StartupOptions = StartOptNoConsoleOut;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
  EXPECT_EQ(EFI_UNSUPPORTED, Write("hidden"));
  EXPECT_EQ(EFI_UNSUPPORTED, out->ClearScreen(out));
  EXPECT_EQ(EFI_UNSUPPORTED, out->SetCursorPosition(out, 3, 3));
  EXPECT_EQ(EFI_SUCCESS, out->SetAttribute(out, EFI_YELLOW));
  EXPECT_EQ(EFI_SUCCESS, out->EnableCursor(out, FALSE));
  EXPECT_EQ(ShownRow(0), "before");
  EXPECT_EQ(RecordedRow(console, 0), "before");
  EXPECT_EQ(hostfw::console::Screen().Attribute(), UINT8(EFI_YELLOW));
  EXPECT_FALSE(hostfw::console::Screen().CursorVisible());
  EXPECT_EQ(hostfw::console::Screen().CursorColumn(), 6);
}

// Keys as the keyboard queues them: a plain character, or a control character typed with Ctrl.
VOID Type(const std::u16string& keys) {
  for (CHAR16 c : keys) {
    EFI_KEY_DATA key{};
    key.Key.UnicodeChar = c;
    if (c < 0x20 && c != u'\r') key.KeyState.KeyShiftState = 0x80000008;
    hostfw::console::DeliverKey(key);
  }
}

BOOLEAN ScreenShows(const std::string& text) {
  for (int r = 0; r < hostfw::console::Screen().Rows(); ++r)
    if (ShownRow(r).find(text) != std::string::npos) return TRUE;
  return FALSE;
}

class ScrollbackPageBreak : public ScrollbackConsole {
 protected:
  void SetUp() override {
    ScrollbackConsole::SetUp();
    ShellAppState.StringPackage =
        RegisterHiiPackageList(ShellStringPackageGuid, image_handle, ShellStrings);
    ASSERT_NE(ShellAppState.StringPackage, nullptr);
    ShellAppState.PageBreakOn = TRUE;
  }
  void TearDown() override {
    UnregisterHiiPackageList(ShellAppState.StringPackage);
    ScrollbackConsole::TearDown();
  }
  std::string Lines(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
  }
};

TEST_F(ScrollbackPageBreak, AsksAtEachPageEndAndQEndsTheOutputUntilTheNextPrompt) {
  // 24 rows, then the question; Enter lets 24 more through.
  Type(u"\r");
  EXPECT_EQ(EFI_SUCCESS, Write(Lines(1, 30)));
  EXPECT_TRUE(hostfw::console::KeyQueueEmpty());
  EXPECT_EQ(console->RowCounter, 6u);
  EXPECT_EQ(ShownRow(24), "");
  EXPECT_EQ(ShownRow(23), "line 30");
  EXPECT_EQ(ShownRow(17), "Press ENTER to continue or 'Q' break:");
  EXPECT_EQ(ShownRow(16), "line 24");
  EXPECT_TRUE(ShellAppState.PageBreakOn);

  // 'Q' (either case): the rest of the text and every later write fail and print nothing.
  for (const CHAR16* answer : {u"q", u"Q"}) {
    SCOPED_TRACE(Narrow(answer));
    ResumeScrollbackConsole(console);
    Type(answer);
    EXPECT_EQ(EFI_DEVICE_ERROR, Write(Lines(100, 30)));
    EXPECT_TRUE(ScreenShows("line 123"));
    EXPECT_FALSE(ScreenShows("line 124"));
    EXPECT_EQ(EFI_DEVICE_ERROR, Write("more\r\n"));
    EXPECT_FALSE(ScreenShows("more"));
    // Before the next prompt output is let through again.
    ResumeScrollbackConsole(console);
    EXPECT_EQ(EFI_SUCCESS, Write("again after " + Narrow(answer) + "\r\n"));
    EXPECT_TRUE(ScreenShows("again after " + Narrow(answer)));
  }
}

TEST_F(ScrollbackPageBreak, CountsARowFullOneCharacterBeforeTheLastColumn) {
  struct ROW {
    const char* name;
    std::string text;
    UINTN rows;
  };
  const ROW rows[] = {
      {"short_line", "abc\r\n", 1},
      {"seventy_nine_characters_and_cr_lf", std::string(79, 'x') + "\r\n", 2},
      {"seventy_eight_characters_and_cr_lf", std::string(78, 'x') + "\r\n", 1},
      {"text_without_line_end", "abc", 0},
      {"backspace_keeps_the_row_short", std::string(78, 'x') + "\b\by\r\n", 1},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(EFI_SUCCESS, Write("\r\n"));
    ResumeScrollbackConsole(console);
    EXPECT_EQ(EFI_SUCCESS, Write(row.text));
    EXPECT_EQ(console->RowCounter, row.rows);
  }
}

// Ctrl+S asked for a pause: the next write waits for a key and drops it. Where the firmware
// also queues the Ctrl+S itself (as this one does), the pause waits for the key after it.
TEST_F(ScrollbackConsole, APauseTakesOneKeyBeforeTheNextWrite) {
  struct ROW {
    const char* name;
    std::u16string keys;
  };
  const ROW rows[] = {{"ctrl_s_queued_too", u"\x13x"}, {"only_the_next_key", u"x"}};
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    ShellAppState.PauseRequested = TRUE;
    Type(row.keys);
    Type(u"y");
    EXPECT_EQ(EFI_SUCCESS, Write("after the pause"));
    EXPECT_FALSE(ShellAppState.PauseRequested);
    EFI_INPUT_KEY key{};
    ASSERT_EQ(EFI_SUCCESS, gST->ConIn->ReadKeyStroke(gST->ConIn, &key));
    EXPECT_EQ(key.UnicodeChar, u'y') << "the key after the one the pause took stays";
    EXPECT_TRUE(ScreenShows("after the pause"));
  }
}

// The display changes its geometry under the shell (no SetMode through the console): the
// console follows it, and paging never draws outside the new screen.
TEST_F(ScrollbackConsole, FollowsAModeChangedUnderIt) {
  struct ROW {
    const char* name;
    int columns;
    int rows;
  };
  const ROW rows[] = {{"smaller", 40, 10}, {"one_row", 12, 1}, {"larger", 100, 31}};
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    WriteNumberedLines(1, 80);
    ASSERT_EQ(EFI_SUCCESS, ScrollbackPage(FALSE, 0, console));
    hostfw::console::SelectGeometry(row.columns, row.rows);
    // Still scrolled back when the display changed: nothing kept fits the new screen.
    EXPECT_EQ(EFI_SUCCESS, ScrollbackToLive(console));
    EXPECT_EQ(console->RowsPerScreen, UINTN(row.rows));
    EXPECT_EQ(console->ColumnsPerScreen, UINTN(row.columns));
    ExpectInvariants();

    WriteNumberedLines(1, 3 * row.rows + 5);
    ExpectInvariants();
    const std::string live = Shown();
    // Drawing past the screen's end would scroll it.
    const uint64_t scrolls = hostfw::console::Screen().ScrollCount();
    EXPECT_EQ(EFI_SUCCESS, ScrollbackPage(FALSE, SCROLLBACK_FULL_SCREEN, console));
    EXPECT_EQ(EFI_SUCCESS, ScrollbackPage(FALSE, 0, console));
    EXPECT_NE(Shown(), live);
    EXPECT_EQ(EFI_SUCCESS, ScrollbackToLive(console));
    EXPECT_EQ(Shown(), live);
    EXPECT_EQ(hostfw::console::Screen().ScrollCount(), scrolls);
    hostfw::console::SelectGeometry(80, 25);
  }
}

}  // namespace

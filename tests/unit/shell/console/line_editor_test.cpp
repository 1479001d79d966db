/*
 * Queues key strokes in the fake firmware, lets ReadEditedLine consume them, and checks the line,
 * the reported size, the echo and the keys left over. Insert mode and the line history outlive a
 * single read, so the fixture and the table loops reset them wherever a row must not see what an
 * earlier one left. A derived fixture puts an extended input protocol in front of the same key
 * queue to add shift states. The cursor arithmetic is tested by itself at the end, without
 * firmware.
 */
#include "Application/Shell/console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application/Shell/console/command_history.h"
#include "Application/Shell/session/shell_app_state.h"
#include "fixtures/pool_checked_fixture.h"
#include "uefi/protocol/simple_text_input_ex.h"

namespace {

// The fake console tells no geometry, so the buffer alone limits the line.
class LineEditorTest : public PoolCheckedTest {
 protected:
  // The Insert key changes this global and the change outlasts the read, so each test sets its own
  // starting mode.
  LineEditorTest() { ShellAppState.InsertOn = TRUE; }
  void TearDown() override {
    // Lines remembered by the reads are released before the base class tears down, and the next
    // test starts without history.
    FreeHistory();
    PoolCheckedTest::TearDown();
  }
  // One read with a buffer of BufferBytes (inside a larger block whose rest must stay as it
  // was); the line it gave, or "<status>" on a failure.
  std::u16string ReadLine(UINTN BufferBytes = 200) {
    // Half the byte count, rounded down, is the editor's share; the 8 characters behind it are
    // guard. With 9 bytes the editor owns 4 characters, and the fifth, which the odd byte falls
    // into, must stay untouched.
    std::vector<char16_t> block(BufferBytes / 2 + 8, GUARD);
    UINTN size = BufferBytes;
    const EFI_STATUS status = ReadEditedLine(nullptr, &size, block.data());
    for (UINTN i = BufferBytes / 2; i < block.size(); ++i)
      EXPECT_EQ(block[i], GUARD) << "written past the buffer at " << i;
    if (EFI_ERROR(status)) return u"<status>";
    // On success the size comes back in bytes without the terminator, so "abc" gives 6.
    EXPECT_EQ(size, std::u16string(block.data()).size() * 2);
    return std::u16string(block.data());
  }
  std::vector<std::u16string> HistoryLines() {
    std::vector<std::u16string> lines;
    LIST_ENTRY* head = HistoryHead();
    // The list is circular and its head carries no line, so the walk ends on coming back to the
    // head. The order is oldest first.
    for (LIST_ENTRY* e = GetFirstNode(head); !IsListHead(head, e); e = GetNextNode(head, e))
      lines.push_back(HistoryLineOf(e));
    return lines;
  }
  static constexpr char16_t GUARD = 0xEEEE;
};

// A key carries either a character or a scan code; the other half is zero.
constexpr EFI_INPUT_KEY Char(char16_t c) { return {SCAN_NULL, c}; }
constexpr EFI_INPUT_KEY Scan(UINT16 scan) { return {scan, 0}; }
constexpr EFI_INPUT_KEY ENTER = Char(u'\r');

std::vector<EFI_INPUT_KEY> Keys(const std::u16string& text) {
  std::vector<EFI_INPUT_KEY> keys;
  for (char16_t c : text) keys.push_back(Char(c));
  return keys;
}

std::vector<EFI_INPUT_KEY> Join(std::initializer_list<std::vector<EFI_INPUT_KEY>> parts) {
  std::vector<EFI_INPUT_KEY> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

struct READ_ROW {
  const char* name;
  std::vector<EFI_INPUT_KEY> keys;
  UINTN buffer_size;
  EFI_STATUS status;
  std::u16string line;
  // In bytes: the line without its terminator on success, the size needed when the buffer is too
  // small, and the caller's own value when the keys run out.
  UINTN size_after;
  // The text written to the console in order, without cursor moves: for "ab", Backspace, "c" it is
  // "ab c", the blank being what wipes the 'b'.
  std::u16string echo;
  UINTN keys_left;
};

// A buffer of 8 bytes holds 4 characters, one of them the terminator, so "abcdef" ends as "abc"
// and the surplus letters are neither kept nor echoed. The 3-byte buffer is refused before any key
// is taken, which leaves both keys queued.
const READ_ROW READ_ROWS[] = {
    {"characters_up_to_enter", Keys(u"abc\r"), 80, EFI_SUCCESS, u"abc", 6, u"abc\r\n", 0},
    {"backspace_removes_the_last_character_and_blanks_its_cell", Keys(u"ab\bc\r"), 80, EFI_SUCCESS,
     u"ac", 4, u"ab c\r\n", 0},
    {"backspace_on_an_empty_line_does_nothing", Keys(u"\ba\r"), 80, EFI_SUCCESS, u"a", 2, u"a\r\n",
     0},
    {"control_characters_are_no_text",
     {Char(u'x'), Char(u'\n'), Char(0x03), Char(0x13), Char(0x1B), Char(u'\r')},
     80,
     EFI_SUCCESS,
     u"x",
     2,
     u"x\r\n",
     0},
    {"the_line_stops_one_character_short_of_the_buffer", Keys(u"abcdef\r"), 8, EFI_SUCCESS, u"abc",
     6, u"abc\r\n", 0},
    {"enter_alone_gives_an_empty_line", Keys(u"\r"), 80, EFI_SUCCESS, u"", 0, u"\r\n", 0},
    {"keys_after_enter_stay_for_the_next_read", Keys(u"a\rb"), 80, EFI_SUCCESS, u"a", 2, u"a\r\n",
     1},
    {"a_buffer_below_4_bytes_asks_for_4", Keys(u"a\r"), 3, EFI_BUFFER_TOO_SMALL, u"", 4, u"", 2},
    {"no_more_keys_ends_the_read_with_the_wait_s_failure", Keys(u"ab"), 80, EFI_NOT_READY, u"ab",
     80, u"ab", 0},
};

TEST_F(LineEditorTest, ReadsOneLineFromTheKeys) {
  for (const READ_ROW& row : READ_ROWS) {
    SCOPED_TRACE(row.name);
    firmware.pending_keys.assign(row.keys.begin(), row.keys.end());
    firmware.console_text.clear();
    // The 40 characters are the 80 bytes of the largest row; smaller rows leave a tail that must
    // keep its marker.
    std::vector<char16_t> buffer(40, 0xEEEE);
    UINTN size = row.buffer_size;
    EXPECT_EQ(ReadEditedLine(nullptr, &size, buffer.data()), row.status);
    EXPECT_EQ(size, row.size_after);
    if (row.status != EFI_BUFFER_TOO_SMALL) {
      EXPECT_EQ(std::u16string(buffer.data()), row.line);
      // Starts at the terminator, so a line of 3 in an 80-byte buffer must be followed by 37 zero
      // characters.
      for (UINTN i = row.line.size(); i < row.buffer_size / 2; ++i)
        EXPECT_EQ(buffer[i], 0) << "the buffer behind the line is cleared, at " << i;
      for (UINTN i = row.buffer_size / 2; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0xEEEE) << "the buffer's end is kept, at " << i;
    }
    EXPECT_EQ(firmware.console_text, row.echo);
    EXPECT_EQ(firmware.pending_keys.size(), row.keys_left);
    // Lines ended by ENTER go into the history, which would otherwise grow from row to row.
    FreeHistory();
  }
}

// What the editing keys make of the line that ENTER returns.
struct EDIT_ROW {
  const char* name;
  std::vector<EFI_INPUT_KEY> keys;
  std::u16string line;
  UINTN buffer_bytes;
};

// In the overwrite row Home and Right put the cursor on 'b'; X, Y and Z replace "bcd" and W, now
// at the end, extends the line to "aXYZW". With 9 bytes only 4 whole characters count, so the line
// holds 3.
const EDIT_ROW EDIT_ROWS[] = {
    {"left_then_a_character_inserts_before_the_last",
     Join({Keys(u"ac"), {Scan(SCAN_LEFT)}, Keys(u"b\r")}), u"abc", 200},
    {"home_then_a_character_inserts_at_the_start",
     Join({Keys(u"bc"), {Scan(SCAN_HOME)}, Keys(u"a\r")}), u"abc", 200},
    {"end_after_home_appends", Join({Keys(u"ab"), {Scan(SCAN_HOME), Scan(SCAN_END)}, Keys(u"c\r")}),
     u"abc", 200},
    {"right_at_the_end_stays", Join({Keys(u"ab"), {Scan(SCAN_RIGHT)}, Keys(u"c\r")}), u"abc", 200},
    {"left_at_the_start_stays",
     Join({Keys(u"b"), {Scan(SCAN_LEFT), Scan(SCAN_LEFT)}, Keys(u"a\r")}), u"ab", 200},
    {"delete_takes_the_character_under_the_cursor",
     Join({Keys(u"abxc"), {Scan(SCAN_LEFT), Scan(SCAN_LEFT), Scan(SCAN_DELETE)}, Keys(u"\r")}),
     u"abc", 200},
    {"delete_at_the_end_does_nothing", Join({Keys(u"abc"), {Scan(SCAN_DELETE)}, Keys(u"\r")}),
     u"abc", 200},
    {"backspace_inside_the_line", Join({Keys(u"abxc"), {Scan(SCAN_LEFT)}, Keys(u"\b\r")}), u"abc",
     200},
    {"insert_key_overwrites_from_the_cursor",
     Join({Keys(u"abcd"), {Scan(SCAN_HOME), Scan(SCAN_RIGHT), Scan(SCAN_INSERT)}, Keys(u"XYZW\r")}),
     u"aXYZW", 200},
    {"esc_empties_the_line_and_input_goes_on",
     Join({Keys(u"gone"), {Scan(SCAN_LEFT), Scan(SCAN_ESC)}, Keys(u"kept\r")}), u"kept", 200},
    {"other_scan_codes_do_nothing",
     Join({Keys(u"a"), {Scan(SCAN_F1), Scan(SCAN_F12), Scan(SCAN_PAUSE)}, Keys(u"b\r")}), u"ab",
     200},
    // A buffer of 5 characters holds a line of 4.
    {"a_full_line_takes_no_more_characters_when_inserting",
     Join({Keys(u"abcd"), {Scan(SCAN_HOME)}, Keys(u"xy\r")}), u"abcd", 10},
    {"a_full_line_is_overwritten_inside",
     Join({Keys(u"abcd"), {Scan(SCAN_HOME), Scan(SCAN_INSERT)}, Keys(u"xy\r")}), u"xycd", 10},
    {"a_full_line_takes_nothing_at_its_end_when_overwriting",
     Join({{Scan(SCAN_INSERT)}, Keys(u"abcdef\r")}), u"abcd", 10},
    {"delete_at_the_end_of_a_full_line_does_nothing",
     Join({Keys(u"abcd"), {Scan(SCAN_DELETE), Scan(SCAN_DELETE)}, Keys(u"\r")}), u"abcd", 10},
    {"an_odd_buffer_size_counts_whole_characters", Keys(u"abcdef\r"), u"abc", 9},
};

TEST_F(LineEditorTest, EditingKeysShapeTheLine) {
  for (const EDIT_ROW& row : EDIT_ROWS) {
    SCOPED_TRACE(row.name);
    // Rows that press Insert leave the mode switched off, which would change how the next row's
    // characters are placed.
    ShellAppState.InsertOn = TRUE;
    firmware.pending_keys.assign(row.keys.begin(), row.keys.end());
    EXPECT_EQ(ReadLine(row.buffer_bytes), row.line);
    // ENTER is the last key of each row, so a key left over means the read ended early.
    EXPECT_TRUE(firmware.pending_keys.empty());
    FreeHistory();
  }
}

TEST_F(LineEditorTest, InsertModeCarriesOverToTheNextLine) {
  firmware.pending_keys = {Char(u'a'), Char(u'b'), Scan(SCAN_HOME), Scan(SCAN_INSERT), Char(u'x'),
                           ENTER,      Char(u'c'), Char(u'd'),      Scan(SCAN_HOME),   Char(u'y'),
                           ENTER};
  // With overwriting on, 'x' replaces the 'a' of "ab". The second read starts in the same mode, so
  // 'y' replaces 'c'; inserting would have given "ycd".
  EXPECT_EQ(ReadLine(), u"xb");
  EXPECT_FALSE(ShellAppState.InsertOn);
  EXPECT_EQ(ReadLine(), u"yd");
}

// Lines are remembered as typed, every time, and never when empty; Up and Down walk them round.
TEST_F(LineEditorTest, HistoryRecallsTheLinesTyped) {
  for (const char16_t* line : {u"one\r", u"two\r", u"two\r", u"\r", u"three\r"}) {
    firmware.TypeKeys(line);
    ReadLine();
  }
  EXPECT_EQ(HistoryLines(), (std::vector<std::u16string>{u"one", u"two", u"two", u"three"}));

  struct ROW {
    const char* name;
    std::vector<EFI_INPUT_KEY> keys;
    std::u16string line;
  };
  // The Esc row goes Up to "three", Up to "two", clears the line, and the next Up gives "one", so
  // clearing does not send the walk back to the newest line. The row that types "xyzzyx" has more
  // characters than "three", so a leftover tail would show.
  const ROW rows[] = {
      {"up_shows_the_newest", {Scan(SCAN_UP), ENTER}, u"three"},
      {"down_from_the_start_shows_the_oldest", {Scan(SCAN_DOWN), ENTER}, u"one"},
      {"up_past_the_oldest_goes_round_to_the_newest",
       {Scan(SCAN_DOWN), Scan(SCAN_UP), ENTER},
       u"three"},
      {"down_past_the_newest_goes_round_to_the_oldest",
       {Scan(SCAN_UP), Scan(SCAN_DOWN), ENTER},
       u"one"},
      {"a_recalled_line_can_be_edited", {Scan(SCAN_UP), Char(u'!'), ENTER}, u"three!"},
      {"a_recall_replaces_what_was_typed",
       {Char(u'x'), Char(u'y'), Char(u'z'), Char(u'z'), Char(u'y'), Char(u'x'), Scan(SCAN_UP),
        ENTER},
       u"three"},
      {"esc_keeps_the_place_in_the_history",
       {Scan(SCAN_UP), Scan(SCAN_UP), Scan(SCAN_ESC), Scan(SCAN_UP), ENTER},
       u"one"},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    // ReadLine adds its own result to the history, so the three lines are rebuilt for each row;
    // otherwise "three!" would be the newest line for the row after it.
    FreeHistory();
    for (const char16_t* line : {u"one", u"two", u"three"}) RememberHistoryLine(line);
    firmware.pending_keys.assign(row.keys.begin(), row.keys.end());
    EXPECT_EQ(ReadLine(), row.line);
  }
}

TEST_F(LineEditorTest, RecalledLinesAreCutToTheBuffer) {
  RememberHistoryLine(u"a long line");
  firmware.pending_keys = {Scan(SCAN_UP), ENTER};
  // Ten bytes are 5 characters, so 4 of the recalled line fit before the terminator.
  EXPECT_EQ(ReadLine(10), u"a lo");
}

TEST_F(LineEditorTest, UpAndDownWithoutHistoryDoNothing) {
  firmware.pending_keys = {Char(u'a'), Scan(SCAN_UP), Scan(SCAN_DOWN), Char(u'b'), ENTER};
  EXPECT_EQ(ReadLine(), u"ab");
}

// F7 returns an empty line at once, whatever was typed, and remembers nothing.
TEST_F(LineEditorTest, F7ListsTheHistoryAndReturnsNothing) {
  RememberHistoryLine(u"first");
  RememberHistoryLine(u"second");
  firmware.console_text.clear();
  // There is no ENTER in the queue: F7 alone ends the read, and 'y' stays for the next one.
  firmware.pending_keys = {Char(u'x'), Scan(SCAN_F7), Char(u'y')};
  EXPECT_EQ(ReadLine(), u"");
  // The typed 'x' stays on the screen, the list starts on a new line, and the oldest entry is
  // number 1.
  EXPECT_EQ(firmware.console_text, u"x\r\n 1. first\r\n 2. second\r\n");
  EXPECT_EQ(HistoryLines(), (std::vector<std::u16string>{u"first", u"second"}));
  EXPECT_EQ(firmware.pending_keys.size(), 1u);
}

// Some consoles give Ctrl with a letter as the letter and the Ctrl bit, which only the extended
// input shows: such a letter is no text. With Alt as well (AltGr) it is.
class LineEditorExtendedInputTest : public LineEditorTest {
 protected:
  LineEditorExtendedInputTest() {
    current = this;
    // OpenProtocol below ignores the handle, so the address of any object of this fixture would
    // serve.
    firmware.system_table.ConsoleInHandle = reinterpret_cast<EFI_HANDLE>(&input_ex);
    firmware.boot_services.OpenProtocol = OpenProtocol;
    input_ex.ReadKeyStrokeEx = ReadKeyStrokeEx;
  }
  static EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE, const EFI_GUID* Protocol, VOID** Interface,
                                        EFI_HANDLE, EFI_HANDLE, UINT32) {
    // Both protocols are offered, and they draw on the same key queue.
    if (*Protocol == EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID)
      *Interface = &current->firmware.con_in;
    else if (*Protocol == EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID)
      *Interface = &current->input_ex;
    else
      return EFI_UNSUPPORTED;
    return EFI_SUCCESS;
  }
  // The keys come from the fake's queue, with the shift states queued beside them.
  static EFI_STATUS EFIAPI ReadKeyStrokeEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*, EFI_KEY_DATA* Key) {
    auto& keys = current->firmware.pending_keys;
    if (keys.empty()) return EFI_NOT_READY;
    *Key = {};
    Key->Key = keys.front();
    keys.pop_front();
    // Each queued key needs its own entry in shift_states, as both queues advance together; taking
    // the front of an empty vector is undefined.
    Key->KeyState.KeyShiftState = current->shift_states.front();
    current->shift_states.erase(current->shift_states.begin());
    return EFI_SUCCESS;
  }
  // The firmware callbacks are static and have no object of their own, so they reach the running
  // test through this pointer.
  static inline LineEditorExtendedInputTest* current = nullptr;
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL input_ex{};
  std::vector<UINT32> shift_states;
};

TEST_F(LineEditorExtendedInputTest, LettersTypedWithCtrlAreNoText) {
  constexpr UINT32 PLAIN = EFI_SHIFT_STATE_VALID;
  constexpr UINT32 LEFT_CTRL = EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED;
  constexpr UINT32 RIGHT_CTRL = EFI_SHIFT_STATE_VALID | EFI_RIGHT_CONTROL_PRESSED;
  constexpr UINT32 ALT_GR =
      EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_ALT_PRESSED;
  // Key by key: 'a' stays, 'c' and 'C' are dropped for their Ctrl bit, 'q' stays because Alt is
  // down too, 'b' stays with no shift state given, Ctrl+H removes that 'b', and 'z' completes
  // "aqz".
  firmware.pending_keys = {Char(u'a'), Char(u'c'), Char(u'C'), Char(u'q'),
                           Char(u'b'), Char(u'h'), Char(u'z'), ENTER};
  shift_states = {PLAIN, LEFT_CTRL, RIGHT_CTRL, ALT_GR, 0, LEFT_CTRL, PLAIN, PLAIN};
  // Ctrl+H is Backspace, as the console's plain input would give it.
  EXPECT_EQ(ReadLine(), u"aqz");
}

// The back and forward positions are two separate results from the same start, not one step after
// the other.
struct STEP_ROW {
  const char* name;
  UINTN column, row;
  UINTN back_column, back_row;
  UINTN forward_column, forward_row;
};

// On a screen of 10 x 4.
const STEP_ROW STEP_ROWS[] = {
    {"inside_a_row", 5, 2, 4, 2, 6, 2},
    {"at_the_start_of_a_row", 0, 2, 9, 1, 1, 2},
    {"at_the_end_of_a_row", 9, 2, 8, 2, 0, 3},
    {"top_left_stays_on_the_top_row", 0, 0, 9, 0, 1, 0},
    {"bottom_right_stays_on_the_bottom_row", 9, 3, 8, 3, 0, 3},
};

TEST(LineEditorCursorSteps, StepWithinTheScreen) {
  for (const STEP_ROW& row : STEP_ROWS) {
    SCOPED_TRACE(row.name);
    UINTN column = row.column, line_row = row.row;
    // Needs only the width: from column 0 it goes to column 9 of the row above, and in row 0 the
    // row stays while the column still wraps.
    StepCursorBack(10, &column, &line_row);
    EXPECT_EQ(column, row.back_column);
    EXPECT_EQ(line_row, row.back_row);
    // The first step changed both variables, so the start is restored before the second.
    column = row.column;
    line_row = row.row;
    // Needs the height as well: column 9 of row 2 leads to column 0 of row 3, but from row 3, the
    // last one, the row stays.
    StepCursorForward(10, 4, &column, &line_row);
    EXPECT_EQ(column, row.forward_column);
    EXPECT_EQ(line_row, row.forward_row);
  }
}

}  // namespace

/*
 * Checks that formatted messages reach the console or a redirected standard output with the right
 * colours, cursor position and status, and that text replacement stays within its destination.
 * Tables of rows drive most tests: a row sets the starting state, makes one call, and compares
 * what the fake firmware recorded with what the row expects. The bound shell and parameters
 * pointers are globals, so the fixture clears them before and after a test, and a test that wants
 * redirection binds its own fake. The recorders outlive a row, so StartOnAttribute has to run
 * before a print whose output is checked.
 */
#include "support/shell_layer/message_printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_hii.h"
#include "fixtures/pool_checked_fixture.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/build_settings.h"

namespace {

// A run of console text in one attribute. The comparison operator lets whole vectors of pieces be
// compared with EXPECT_EQ.
struct PIECE {
  std::u16string text;
  INT32 attribute;
  bool operator==(const PIECE& other) const {
    return text == other.text && attribute == other.attribute;
  }
};

// Serves failure messages only: each non-ASCII character becomes '?', so two different texts can
// look alike here, while the comparison itself works on the UTF-16 text.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// PIECE; otherwise a mismatch would be shown as raw bytes instead of text and colour.
void PrintTo(const PIECE& piece, std::ostream* os) {
  *os << "{\"" << Narrow(piece.text) << "\", 0x" << std::hex << piece.attribute << "}";
}

// A fake shell whose WriteFile appends to a "file", standing for a redirected standard output.
struct REDIRECTED_OUTPUT {
  // WriteFile receives no instance pointer and reaches its object through this static. Only one
  // object may be live at a time: a second would take over the writes and clear the pointer when
  // it is destroyed.
  static inline REDIRECTED_OUTPUT* current = nullptr;
  std::u16string file;
  std::vector<SHELL_FILE_HANDLE> handles;
  // The default of -1 matches no write, because the counter starts at 0 and goes up.
  int fail_at_write = -1;  // the write (from 0) that fails with EFI_DEVICE_ERROR
  int writes = 0;
  EFI_SHELL_PROTOCOL shell{};
  EFI_SHELL_PARAMETERS_PROTOCOL parameters{};

  static EFI_STATUS EFIAPI WriteFile(SHELL_FILE_HANDLE handle, UINTN* size, const VOID* buffer) {
    REDIRECTED_OUTPUT* self = current;
    // The counter advances on the failing write too, which records neither handle nor text, so the
    // file then holds just what was written before it.
    if (self->writes++ == self->fail_at_write) return EFI_DEVICE_ERROR;
    self->handles.push_back(handle);
    // The size is in bytes while append counts characters: "Error. " arrives as 14 bytes and adds
    // 7 characters.
    self->file.append(static_cast<const char16_t*>(buffer), *size / sizeof(CHAR16));
    return EFI_SUCCESS;
  }
  REDIRECTED_OUTPUT() {
    current = this;
    shell.WriteFile = WriteFile;
    // The object's own address serves as a handle value that the tests only compare.
    parameters.StdOut = reinterpret_cast<SHELL_FILE_HANDLE>(this);
  }
  ~REDIRECTED_OUTPUT() { current = nullptr; }
};

class PrintTest : public PoolCheckedTest {
 protected:
  // With both pointers null a print goes to the fake console, which the tests without redirection
  // rely on.
  PrintTest() {
    BoundShell = nullptr;
    BoundParameters = nullptr;
  }
  // Redirecting tests bind objects local to the test body, which are gone by now; clearing the
  // pointers keeps a later test from reaching them.
  ~PrintTest() override {
    BoundShell = nullptr;
    BoundParameters = nullptr;
  }

  // Sets the mode's attribute directly instead of through the console's call, and empties the
  // recorders, so attribute_calls afterwards holds only what the print under test did. A replaced
  // SetCursorPosition and the bound pointers are left as they are.
  void StartOnAttribute(INT32 attribute) {
    firmware.con_out_mode.Attribute = attribute;
    firmware.console_text.clear();
    firmware.console_pieces.clear();
    firmware.attribute_calls.clear();
    firmware.cursor_moves.clear();
  }

  // The console's pieces, neighbours of one attribute joined, so that a row states the colours
  // a reader sees rather than how the text was cut.
  std::vector<PIECE> SeenPieces() const {
    // A piece extends the last entry when the attributes match, else it opens a new one. A colour
    // that returns after another one stays a separate entry, so the order of colours is still
    // checked.
    std::vector<PIECE> seen;
    for (const auto& piece : firmware.console_pieces) {
      if (!seen.empty() && seen.back().attribute == piece.attribute)
        seen.back().text += piece.text;
      else
        seen.push_back({piece.text, piece.attribute});
    }
    return seen;
  }
};

// ---- Colours per printed piece ------------------------------------------------------------

struct COLOR_ROW {
  const char* name;
  INT32 attribute;  // of the console when the print begins
  const CHAR16* format;
  const CHAR16* argument;  // for the format's one "%s"; NULL: a format without one
  std::vector<PIECE> pieces;
};

// Markers change only the foreground and keep the background: on 0x17, %E gives 0x1E and %V gives
// 0x12. On 0x97 a coloured piece loses bit 7, so %H gives 0x1F, while %N brings back the whole
// starting value 0x97. Markers count only in the format: "%sHi" with the argument "%" prints "%Hi"
// as plain text, although the output then contains the letters of a marker. A caret before a
// marker makes it text and is itself printed.
const COLOR_ROW COLOR_ROWS[] = {
    {"error_message_on_grey", 0x07, u"%EError. %NThe argument '%B%s%N' is incorrect.\r\n", u"abc",
     {{u"Error. ", 0x0E},
      {u"The argument '", 0x07},
      {u"abc", 0x01},
      {u"' is incorrect.\r\n", 0x07}}},
    {"colours_keep_a_blue_background", 0x17, u"%Ewarn%N ok%Hhi%Bb%Vv", nullptr,
     {{u"warn", 0x1E}, {u" ok", 0x17}, {u"hi", 0x1F}, {u"b", 0x11}, {u"v", 0x12}}},
    {"bit7_dropped_from_coloured_pieces", 0x97, u"%Hx%Ny", nullptr,
     {{u"x", 0x1F}, {u"y", 0x97}}},
    {"marker_after_marker_last_wins", 0x07, u"%E%Hx", nullptr, {{u"x", 0x0F}}},
    {"doubled_percent_before_letter_is_a_marker", 0x07, u"a%%Bb", nullptr,
     {{u"a", 0x07}, {u"b", 0x01}}},
    {"caret_escapes_a_marker", 0x07, u"%E^%Nx", nullptr, {{u"^%Nx", 0x0E}}},
    {"lower_case_letter_is_no_marker", 0x07, u"%s", u"%e%n", {{u"%e%n", 0x07}}},
    {"percent_before_blank_digit_or_end", 0x07, u"%s", u"50% done 100%",
     {{u"50% done 100%", 0x07}}},
    {"percent_before_digit", 0x07, u"%s", u"%1%%", {{u"%1%%", 0x07}}},
    {"lone_percent", 0x07, u"%s", u"%", {{u"%", 0x07}}},
    {"literal_percent_of_the_format", 0x07, u"100%%", nullptr, {{u"100%", 0x07}}},
    {"format_conversions_still_work", 0x07, u"%H%s%N=%%d", u"n", {{u"n", 0x0F}, {u"=%d", 0x07}}},
    // What an argument brings is text: a typed word must show as typed.
    {"marker_inside_argument_is_text", 0x07, u"%s world", u"%Hello", {{u"%Hello world", 0x07}}},
    {"markers_of_a_typed_word_are_text", 0x07, u"%N'%E%s%N' is not", u"a%Hb%Nc",
     {{u"'", 0x07}, {u"a%Hb%Nc", 0x0E}, {u"' is not", 0x07}}},
    {"argument_marker_inside_colour_is_text", 0x07, u"%E<%s>", u"%Nx", {{u"<%Nx>", 0x0E}}},
    {"argument_caret_does_not_escape_the_format_marker", 0x07, u"%E%s%N.", u"q^",
     {{u"q^", 0x0E}, {u".", 0x07}}},
    {"argument_caret_and_percents_written_as_they_are", 0x07, u"%s", u"^%%Ex", {{u"^%%Ex", 0x07}}},
    {"argument_percent_before_the_format_marker", 0x07, u"%s%Hx", u"50%",
     {{u"50%", 0x07}, {u"x", 0x0F}}},
    {"format_percent_before_the_argument", 0x07, u"%%%s", u"Hello", {{u"%Hello", 0x07}}},
    {"argument_ends_in_percent_before_marker_letter", 0x07, u"%sHi", u"%", {{u"%Hi", 0x07}}},
};

TEST_F(PrintTest, ColourPerPiece) {
  for (const COLOR_ROW& row : COLOR_ROWS) {
    SCOPED_TRACE(row.name);
    StartOnAttribute(row.attribute);
    // A row without an argument makes the call with none, so formats are also covered with an
    // empty argument list.
    EFI_STATUS status = row.argument != nullptr
                            ? PrintFormatAt(-1, -1, RuntimeFormat(row.format), row.argument)
                            : PrintFormatAt(-1, -1, RuntimeFormat(row.format));
    EXPECT_EQ(status, EFI_SUCCESS);
    EXPECT_EQ(SeenPieces(), row.pieces);
    EXPECT_EQ(firmware.con_out_mode.Attribute, row.attribute);
    // Stops the test here if no call was recorded, since back() on an empty vector is undefined.
    // It also demands that the attribute is set even by rows without a marker, such as
    // "lone_percent".
    ASSERT_FALSE(firmware.attribute_calls.empty());
    EXPECT_EQ(firmware.attribute_calls.back(), static_cast<UINTN>(row.attribute));
  }
}

TEST_F(PrintTest, LiteralFormatWithMarkersAndArguments) {
  StartOnAttribute(0x07);
  // A literal format is passed directly, without RuntimeFormat. The lone "\n" has to come out as
  // "\r\n".
  EXPECT_EQ(PrintFormatAt(-1, -1, u"%H%s%N: %d of %d\n", u"copy", 3, 7), EFI_SUCCESS);
  EXPECT_EQ(SeenPieces(), (std::vector<PIECE>{{u"copy", 0x0F}, {u": 3 of 7\r\n", 0x07}}));
}

// The format is written in parts around its conversions; each part must take its own arguments,
// "*" widths included, so that none after them shifts.
TEST_F(PrintTest, ArgumentsStayInStepAcrossMarkers) {
  StartOnAttribute(0x07);
  // "%*s" takes both 5 and "ab" and gives "   ab"; "%c" takes the '%', which together with the
  // following H must stay text; "%-4d" pads 42 to "42  "; "%a" takes the narrow string, whose "%V"
  // is text as well. If the "*" width were not counted, every later conversion would read its
  // neighbour's argument.
  EXPECT_EQ(PrintFormatAt(-1, -1, u"%H%*s%N|%cH%E%-4d|%a", 5, u"ab", u'%', 42, "%Vz"),
            EFI_SUCCESS);
  EXPECT_EQ(SeenPieces(),
            (std::vector<PIECE>{{u"   ab", 0x0F}, {u"|%H", 0x07}, {u"42  |%Vz", 0x0E}}));
}

// ---- Position and status ------------------------------------------------------------------

struct POSITION_ROW {
  const char* name;
  INT32 column;
  INT32 row;
  const CHAR16* format;
  bool cursor_refused;  // the console answers EFI_UNSUPPORTED to positioning
  EFI_STATUS status;
  // Moves recorded by the fake console; a refused positioning is not recorded, because
  // RefuseCursor takes the fake's place.
  std::vector<std::pair<UINTN, UINTN>> moves;
  std::u16string text;
};

EFI_STATUS EFIAPI RefuseCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN, UINTN) {
  return EFI_UNSUPPORTED;
}

// Only -1 means "no position", and one -1 is enough to print at the cursor; -2 is passed on
// sign-extended. The status depends on whether there is text: printed text gives success even when
// positioning was refused, while an empty format reports the positioning's own status, or
// EFI_INVALID_PARAMETER when no position was given. A format of markers alone is not empty and
// succeeds.
const POSITION_ROW POSITION_ROWS[] = {
    {"both_given_moves_the_cursor", 5, 3, u"x", false, EFI_SUCCESS, {{5, 3}}, u"x"},
    {"column_only_prints_at_cursor", 5, -1, u"x", false, EFI_SUCCESS, {}, u"x"},
    {"row_only_prints_at_cursor", -1, 2, u"x", false, EFI_SUCCESS, {}, u"x"},
    {"neither_prints_at_cursor", -1, -1, u"x", false, EFI_SUCCESS, {}, u"x"},
    {"other_negatives_widen_with_sign", -2, 0, u"x", false, EFI_SUCCESS,
     {{static_cast<UINTN>(-2), 0}}, u"x"},
    {"empty_format_prints_nothing", -1, -1, u"", false, EFI_INVALID_PARAMETER, {}, u""},
    {"empty_format_at_position_reports_positioning", 2, 4, u"", false, EFI_SUCCESS, {{2, 4}},
     u""},
    {"only_markers_print_nothing", -1, -1, u"%E%N", false, EFI_SUCCESS, {}, u""},
    {"refused_position_still_prints", 1, 1, u"x", true, EFI_SUCCESS, {}, u"x"},
    {"refused_position_without_text_is_reported", 1, 1, u"", true, EFI_UNSUPPORTED, {}, u""},
};

TEST_F(PrintTest, PositionAndStatus) {
  // Kept before the loop, because a refusing row overwrites the member and the rows after it need
  // the recording version back.
  const EFI_TEXT_SET_CURSOR_POSITION fake_positioning = firmware.con_out.SetCursorPosition;
  for (const POSITION_ROW& row : POSITION_ROWS) {
    SCOPED_TRACE(row.name);
    StartOnAttribute(0x07);
    firmware.con_out.SetCursorPosition = row.cursor_refused ? RefuseCursor : fake_positioning;
    EXPECT_EQ(PrintFormatAt(row.column, row.row, RuntimeFormat(row.format)), row.status);
    EXPECT_EQ(firmware.cursor_moves, row.moves);
    EXPECT_EQ(firmware.console_text, row.text);
    // Holds for the empty formats too: they also end with the starting attribute being set.
    EXPECT_EQ(firmware.attribute_calls.back(), 0x07u);
  }
}

// A null format is refused before the console is touched, so not even the attribute is set, unlike
// with an empty format.
TEST_F(PrintTest, NullFormatIsRefused) {
  StartOnAttribute(0x07);
  EXPECT_EQ(PrintFormatAtV(-1, -1, nullptr, nullptr, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(PrintFormatAt(3, 3, RuntimeFormat(static_cast<const CHAR16*>(nullptr))),
            EFI_INVALID_PARAMETER);
  EXPECT_TRUE(firmware.attribute_calls.empty());
  EXPECT_TRUE(firmware.cursor_moves.empty());
}

TEST_F(PrintTest, OutputIsCutAtTheScratchBuffer) {
  // One character is given up for the terminator: a buffer of 16 bytes would leave room for 7.
  constexpr UINTN CHARACTERS = SHELL_BUILD_SETTINGS::SCRATCH_BUFFER_BYTES / sizeof(CHAR16) - 1;
  const std::u16string long_text(CHARACTERS + 100, u'z');
  StartOnAttribute(0x07);
  // Cutting is silent: the status stays EFI_SUCCESS although the last 100 characters are lost.
  EXPECT_EQ(PrintFormatAt(-1, -1, u"%s", long_text.c_str()), EFI_SUCCESS);
  EXPECT_EQ(firmware.console_text, long_text.substr(0, CHARACTERS));
}

TEST_F(PrintTest, NoMemoryPrintsNothing) {
  // Fails the first and then the second allocation. The call asks for a position and a colour, so
  // a cursor move or attribute call made before the memory is secured would show up in the
  // recorders.
  for (UINTN successes : {0u, 1u}) {
    SCOPED_TRACE(successes);
    StartOnAttribute(0x07);
    firmware.FailAllocationAfter(successes);
    EXPECT_EQ(PrintFormatAt(1, 1, u"%Ex"), EFI_OUT_OF_RESOURCES);
    EXPECT_TRUE(firmware.console_text.empty());
    EXPECT_TRUE(firmware.attribute_calls.empty());
    EXPECT_TRUE(firmware.cursor_moves.empty());
  }
}

// ---- The command's standard output --------------------------------------------------------

TEST_F(PrintTest, RedirectedOutputHoldsTextAndConsoleGetsColours) {
  REDIRECTED_OUTPUT redirected;
  BoundShell = &redirected.shell;
  BoundParameters = &redirected.parameters;
  StartOnAttribute(0x07);
  EXPECT_EQ(PrintFormatAt(-1, -1, u"%EError. %NThe argument '%B%s%N' is incorrect.\r\n", u"abc"),
            EFI_SUCCESS);
  EXPECT_EQ(redirected.file, u"Error. The argument 'abc' is incorrect.\r\n");
  for (SHELL_FILE_HANDLE handle : redirected.handles)
    EXPECT_EQ(handle, redirected.parameters.StdOut);
  EXPECT_TRUE(firmware.console_text.empty());
  // One call for each of the four markers, in order, and a last one that restores the starting
  // attribute. The colours go to the console even though the text goes to the file.
  EXPECT_EQ(firmware.attribute_calls, (std::vector<UINTN>{0x0E, 0x07, 0x01, 0x07, 0x07}));
}

// Redirection needs both pointers: with the parameters alone, the text must go to the console and
// not to StdOut.
TEST_F(PrintTest, ParametersWithoutShellWriteToConsole) {
  REDIRECTED_OUTPUT redirected;
  BoundParameters = &redirected.parameters;  // an older shell's pair: no shell protocol
  StartOnAttribute(0x07);
  EXPECT_EQ(PrintFormatAt(-1, -1, u"%Hok"), EFI_SUCCESS);
  EXPECT_EQ(firmware.console_text, u"ok");
  EXPECT_TRUE(redirected.file.empty());
}

TEST_F(PrintTest, FailedWriteStopsThePrint) {
  struct ROW {
    const char* name;
    const CHAR16* format;
    const CHAR16* argument;  // for the format's "%s"
    int fail_at_write;
    std::u16string written;
  };
  // The rows count writes from 0. In "second_piece" write 0 brings "Error. " and write 1, "rest",
  // fails. In "lone_percent" the format's "50" is write 0 and the argument's "%" is write 1, so
  // "50" remains and "end" is never reached.
  const ROW ROWS[] = {
      {"first_piece", u"%EError. %Nrest%s", u"", 0, u""},
      {"second_piece", u"%EError. %Nrest%s", u"", 1, u"Error. "},
      {"lone_percent", u"50%s%Hend", u"%", 1, u"50"},
  };
  for (const ROW& row : ROWS) {
    SCOPED_TRACE(row.name);
    // A new object for each row starts the write counter at 0 with an empty file.
    REDIRECTED_OUTPUT redirected;
    redirected.fail_at_write = row.fail_at_write;
    BoundShell = &redirected.shell;
    BoundParameters = &redirected.parameters;
    StartOnAttribute(0x07);
    EXPECT_EQ(PrintFormatAt(-1, -1, RuntimeFormat(row.format), row.argument), EFI_DEVICE_ERROR);
    EXPECT_EQ(redirected.file, row.written);
    // The starting attribute has to be restored on the error path too, even when the failure
    // struck inside a coloured piece.
    EXPECT_EQ(firmware.con_out_mode.Attribute, 0x07);
  }
}

// ---- Messages from a string package -------------------------------------------------------

TEST_F(PrintTest, HiiMessages) {
  FakeHii hii;
  hii.Install(gBS, gRT);
  auto handle = reinterpret_cast<EFI_HII_HANDLE>(0x51);
  // One language with three messages: id 1 takes a text, id 2 a number, and id 3 is empty. Id 9,
  // used below, does not exist.
  hii.lists[handle] = {{}, nullptr,
                       {{"en-US",
                         {{1, u"%EError. %NThe argument '%B%s%N' is incorrect.\r\n"},
                          {2, u"%H%d%N files\n"},
                          {3, u""}}}}};
  struct ROW {
    const char* name;
    INT32 column, row;
    EFI_STRING_ID id;
    EFI_STATUS status;
    std::vector<PIECE> pieces;
  };
  // A missing id behaves like an empty format: EFI_INVALID_PARAMETER without a position, and the
  // positioning's status with one.
  const ROW ROWS[] = {
      {"message_with_text_argument", -1, -1, 1, EFI_SUCCESS,
       {{u"Error. ", 0x0E}, {u"The argument '", 0x07}, {u"x", 0x01},
        {u"' is incorrect.\r\n", 0x07}}},
      {"missing_id_prints_nothing", -1, -1, 9, EFI_INVALID_PARAMETER, {}},
      {"missing_id_at_position_reports_positioning", 0, 2, 9, EFI_SUCCESS, {}},
      {"empty_message_prints_nothing", -1, -1, 3, EFI_INVALID_PARAMETER, {}},
  };
  for (const ROW& row : ROWS) {
    SCOPED_TRACE(row.name);
    StartOnAttribute(0x07);
    EXPECT_EQ(PrintHiiMessage(row.column, row.row, nullptr, row.id, handle, u"x"), row.status);
    EXPECT_EQ(SeenPieces(), row.pieces);
    EXPECT_EQ(firmware.attribute_calls.back(), 0x07u);
    // Checked per row, so that a message text left unfreed is reported under the row that caused
    // it.
    EXPECT_EQ(firmware.LiveBlocks(), 0u);
  }

  // Arguments are checked as they print: a number where the message wants one.
  StartOnAttribute(0x07);
  EXPECT_EQ(PrintHiiMessage(-1, -1, "en-US", 2, handle, 12), EFI_SUCCESS);
  EXPECT_EQ(SeenPieces(), (std::vector<PIECE>{{u"12", 0x0F}, {u" files\r\n", 0x07}}));
}

// ---- ReplaceAllOccurrences ----------------------------------------------------------------

struct REPLACE_ROW {
  const char* name;
  const CHAR16* source;
  const CHAR16* search;
  const CHAR16* replacement;
  // With this set, "^%x%a%x%" becomes "^%x%a1": the occurrence after a caret is kept, and so is
  // the caret.
  BOOLEAN skip_escaped;
  // Quotes a replacement that holds a space (a tab does not count) and puts a caret before the
  // quotes inside it.
  BOOLEAN quote_if_blank;
  UINTN size;  // bytes of the destination
  EFI_STATUS status;
  // On EFI_BUFFER_TOO_SMALL this is the terminated part that did fit; "?" means that nothing was
  // written.
  std::u16string result;
};

constexpr UINTN ROOMY = 64;

// Sizes are in bytes and include the terminator: "xyzb" needs 5 characters, so 10 bytes are just
// enough. With 8 bytes "xyz" fits and the "b" is dropped. A replacement goes in whole or not at
// all: with 6 bytes "xyz" would leave no room for the terminator, and the result is empty.
// Ordinary text is copied as far as it fits.
const REPLACE_ROW REPLACE_ROWS[] = {
    {"every_occurrence", u"a%x%b%x%", u"%x%", u"1", FALSE, FALSE, ROOMY, EFI_SUCCESS, u"a1b1"},
    {"quoted_when_blank", u"a%x%b", u"%x%", u"1 2", FALSE, TRUE, ROOMY, EFI_SUCCESS,
     u"a\"1 2\"b"},
    {"not_quoted_without_blank", u"a%x%b", u"%x%", u"12", FALSE, TRUE, ROOMY, EFI_SUCCESS,
     u"a12b"},
    {"tab_is_no_blank", u"%x%", u"%x%", u"1\t2", FALSE, TRUE, ROOMY, EFI_SUCCESS, u"1\t2"},
    {"quotes_inside_quoted_value_escaped", u"echo %1", u"%1", u"a\" > f \"b", FALSE, TRUE,
     ROOMY, EFI_SUCCESS, u"echo \"a^\" > f ^\"b\""},
    {"blank_but_no_quoting_asked", u"%x%", u"%x%", u"1 2", FALSE, FALSE, ROOMY, EFI_SUCCESS,
     u"1 2"},
    {"escaped_occurrence_kept_with_caret", u"^%x%a%x%", u"%x%", u"1", TRUE, FALSE, ROOMY,
     EFI_SUCCESS, u"^%x%a1"},
    {"occurrence_at_start_has_no_caret", u"%x%^", u"%x%", u"1", TRUE, FALSE, ROOMY, EFI_SUCCESS,
     u"1^"},
    {"caret_ignored_without_skip", u"^%x%", u"%x%", u"1", FALSE, FALSE, ROOMY, EFI_SUCCESS,
     u"^1"},
    {"replacement_holding_the_search", u"%N%N", u"%N", u"%%N", FALSE, FALSE, ROOMY, EFI_SUCCESS,
     u"%%N%%N"},
    {"replacement_holding_the_search_not_rescanned", u"aa", u"a", u"aa", FALSE, FALSE, ROOMY,
     EFI_SUCCESS, u"aaaa"},
    {"empty_replacement", u"a-b-c", u"-", u"", FALSE, FALSE, ROOMY, EFI_SUCCESS, u"abc"},
    {"partial_match_at_end", u"ab%x", u"%x%", u"1", FALSE, FALSE, ROOMY, EFI_SUCCESS, u"ab%x"},
    {"empty_search", u"abc", u"", u"1", FALSE, FALSE, ROOMY, EFI_INVALID_PARAMETER, u"?"},
    {"empty_source", u"", u"a", u"1", FALSE, FALSE, ROOMY, EFI_INVALID_PARAMETER, u"?"},
    {"fits_exactly_with_terminator", u"ab", u"a", u"xyz", FALSE, FALSE, 10, EFI_SUCCESS,
     u"xyzb"},
    {"one_character_too_many", u"ab", u"a", u"xyz", FALSE, FALSE, 8, EFI_BUFFER_TOO_SMALL,
     u"xyz"},
    {"replacement_exceeds_by_one", u"a", u"a", u"xyz", FALSE, FALSE, 6, EFI_BUFFER_TOO_SMALL,
     u""},
    {"plain_copy_is_bounded", u"abcdef", u"z", u"1", FALSE, FALSE, 8, EFI_BUFFER_TOO_SMALL,
     u"abc"},
    {"odd_size_rounds_down", u"abcdef", u"z", u"1", FALSE, FALSE, 9, EFI_BUFFER_TOO_SMALL,
     u"abc"},
    {"no_room_even_for_terminator", u"abc", u"z", u"1", FALSE, FALSE, 0, EFI_BUFFER_TOO_SMALL,
     u"?"},
};

TEST_F(PrintTest, ReplaceAllOccurrences) {
  constexpr CHAR16 UNTOUCHED = 0xAAAA;
  for (const REPLACE_ROW& row : REPLACE_ROWS) {
    SCOPED_TRACE(row.name);
    // "?" stays where nothing may be written.
    std::vector<CHAR16> destination(ROOMY / sizeof(CHAR16) + 4, UNTOUCHED);
    destination[0] = u'?';
    destination[1] = 0;
    EXPECT_EQ(ReplaceAllOccurrences(row.source, destination.data(), row.size, row.search,
                                    row.replacement, row.skip_escaped, row.quote_if_blank),
              row.status);
    EXPECT_EQ(std::u16string(destination.data()), row.result);
    // The guard check starts at the first element past the destination, element 5 for a size of
    // 10. It never starts below 2, because the test itself set elements 0 and 1.
    for (UINTN i = std::max<UINTN>(2, (row.size + 1) / sizeof(CHAR16)); i < destination.size(); ++i)
      ASSERT_EQ(destination[i], UNTOUCHED) << "written past the destination at " << i;
  }
}

// Nulls one pointer at a time with the others valid, so each check is tested on its own.
TEST_F(PrintTest, ReplaceRefusesNullArguments) {
  CHAR16 destination[8];
  EXPECT_EQ(ReplaceAllOccurrences(nullptr, destination, sizeof(destination), u"a", u"b", 0, 0),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(ReplaceAllOccurrences(u"a", nullptr, sizeof(destination), u"a", u"b", 0, 0),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(ReplaceAllOccurrences(u"a", destination, sizeof(destination), nullptr, u"b", 0, 0),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(ReplaceAllOccurrences(u"a", destination, sizeof(destination), u"a", nullptr, 0, 0),
            EFI_INVALID_PARAMETER);
}

TEST_F(PrintTest, ReplaceWithoutMemoryForTheQuotedValue) {
  CHAR16 destination[16];
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(ReplaceAllOccurrences(u"%1", destination, sizeof(destination), u"%1", u"a b", 0, 1),
            EFI_OUT_OF_RESOURCES);
  // Armed again, so that an allocation made by the second call would fail and show in its status.
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(ReplaceAllOccurrences(u"%1", destination, sizeof(destination), u"%1", u"ab", 0, 1),
            EFI_SUCCESS);  // nothing to quote, nothing to allocate
  EXPECT_EQ(std::u16string(destination), u"ab");
}

}  // namespace

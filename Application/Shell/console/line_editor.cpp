// The line editor. One call edits one line in the caller's buffer; its whole state lives in a
// LINE_EDIT on the stack, and only ShellAppState.InsertOn and the history outlive it.
//
// The screen is tracked, not read back: (Column, Row) is the cell of the character at
// CursorIndex, and every redraw prints from that cell and works out where the console's own
// wrapping and scrolling left the cursor. The line is kept short enough (MaxChars - 1) that it
// and the cell after it fit on the screen rows below its start, so those rows are always known;
// only on a screen too small for any line (SMALLEST_LINE_ROOM) may it scroll off, the cursor
// still kept on the screen.
#include "Application/Shell/console/line_editor.h"

#include "Application/Shell/console/command_history.h"
#include "Application/Shell/console/line_completion.h"
#include "Application/Shell/console/scrollback_console.h"
#include "Application/Shell/session/shell_app_state.h"
#include "kit/memory/bytes.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "uefi/protocol/simple_text_input.h"
#include "uefi/protocol/simple_text_input_ex.h"
#include "uefi/protocol/simple_text_output.h"

namespace {

constexpr UINTN MINIMUM_LINE_BUFFER_BYTES = 4;
constexpr UINTN NO_REDRAW = ~UINTN(0);
// What a console that cannot tell its geometry (a file-backed output under a redirection) is
// taken to be.
constexpr UINTN FALLBACK_COLUMNS = 80;
constexpr UINTN FALLBACK_ROWS = 25;
// A screen whose rows but the last hold fewer cells than one row of the standard mode cannot
// show a line in place, nor can a console that tells no geometry: there the buffer alone limits
// the line, which may scroll the screen, the cursor kept on it.
constexpr UINTN SMALLEST_LINE_ROOM = 80;
// The width of "%2d. ", the prefix of each line of the F7 list.
constexpr UINTN HISTORY_PREFIX_WIDTH = 4;
constexpr UINTN BLANK_CHUNK = 16;

struct LINE_EDIT {
  CHAR16* Line;                                // the caller's buffer
  UINTN BufferChars;                           // whole characters the buffer holds
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* InputEx;  // NULL: keys come through ConIn alone
  INT32 ModeNumber;                            // the console's mode the geometry below is of
  BOOLEAN GeometryKnown;  // FALSE: the console told none, the fallback stands in
  UINTN TotalColumns;
  UINTN TotalRows;
  UINTN StartColumn;  // where the line starts on its row (the prompt ends there)
  UINTN Column;       // the cell of the character at CursorIndex
  UINTN Row;
  UINTN MaxChars;  // the line holds at most MaxChars - 1 characters
  UINTN LineLength;
  UINTN CursorIndex;
  UINTN RedrawFrom;            // the first character to print again, or NO_REDRAW
  UINTN EraseCount;            // blanks to print after the line, over cells it no longer covers
  UINTN AdvanceCount;          // cells the cursor moves on from the print's start after a redraw
  LIST_ENTRY* HistoryCursor;   // the entry on show, or the history's head
  LIST_ENTRY* PendingHistory;  // the entry Up or Down chose in this pass, or the head
  BOOLEAN InScrollback;        // paged back; the next other key shows the live screen
  BOOLEAN InCompletion;        // TAB is cycling through Completion's names
  LINE_COMPLETION Completion;
};

enum PASS_END { PASS_DRAWS, PASS_DRAWS_NOTHING, INPUT_ENDS };

UINTN Clamp(INTN Value, UINTN Limit) {
  if (Value < 0) return 0;
  return static_cast<UINTN>(Value) > Limit ? Limit : static_cast<UINTN>(Value);
}

UINTN LastRow(const LINE_EDIT* Edit) { return Edit->TotalRows - 1; }

// ---- The console ------------------------------------------------------------------------------

// The line is drawn on the console itself, not on the standard output of whatever reads it:
// that may be a pipe or a file, and the keys come from the console all the same. Under
// "-noconsoleout" nothing is drawn, and nothing once the console has changed its mode under the
// editor (even halfway through a pass): the cells worked out are of the old screen, and the
// editor draws the line anew on the next pass.
INT32 ConsoleModeNumber() {
  const EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
  return out != nullptr && out->Mode != nullptr ? out->Mode->Mode : 0;
}

BOOLEAN ConsoleShows(const LINE_EDIT* Edit) {
  const EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
  return !HasStartOption(StartOptNoConsoleOut) && out != nullptr &&
         (out->Mode == nullptr || out->Mode->Mode == Edit->ModeNumber);
}

VOID ShowText(const LINE_EDIT* Edit, const CHAR16* Text) {
  if (ConsoleShows(Edit) && Text[0] != 0) gST->ConOut->OutputString(gST->ConOut, Text);
}

VOID ShowBlanks(const LINE_EDIT* Edit, UINTN Count) {
  CHAR16 blanks[BLANK_CHUNK + 1];
  while (Count > 0) {
    const UINTN piece = Count < BLANK_CHUNK ? Count : BLANK_CHUNK;
    for (UINTN i = 0; i < piece; ++i) blanks[i] = u' ';
    blanks[piece] = 0;
    ShowText(Edit, blanks);
    Count -= piece;
  }
}

// Only a cursor that is not there yet is moved: after typing at the end of the line it is, and
// on a serial terminal every move is an escape sequence.
VOID PlaceCursor(const LINE_EDIT* Edit, UINTN Column, UINTN Row) {
  if (!ConsoleShows(Edit)) return;
  const SIMPLE_TEXT_OUTPUT_MODE* mode = gST->ConOut->Mode;
  if (mode != nullptr && mode->CursorColumn >= 0 && mode->CursorRow >= 0 &&
      static_cast<UINTN>(mode->CursorColumn) == Column &&
      static_cast<UINTN>(mode->CursorRow) == Row)
    return;
  gST->ConOut->SetCursorPosition(gST->ConOut, Column, Row);
}

// The console's mode number and geometry, the fallback where it tells none; FALSE then.
BOOLEAN QueryGeometry(INT32* ModeNumber, UINTN* Columns, UINTN* Rows) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
  *ModeNumber = ConsoleModeNumber();
  *Columns = *Rows = 0;
  if (out == nullptr || out->QueryMode == nullptr ||
      EFI_ERROR(out->QueryMode(out, static_cast<UINTN>(*ModeNumber), Columns, Rows)) ||
      *Columns == 0 || *Rows == 0) {
    *Columns = FALLBACK_COLUMNS;
    *Rows = FALLBACK_ROWS;
    return FALSE;
  }
  return TRUE;
}

// The console cursor, kept on a screen of the geometry in Edit.
VOID ReadConsoleCursor(LINE_EDIT* Edit, UINTN* Column, UINTN* Row) {
  const SIMPLE_TEXT_OUTPUT_MODE* mode = gST->ConOut != nullptr ? gST->ConOut->Mode : nullptr;
  *Column = Clamp(mode != nullptr ? mode->CursorColumn : 0, Edit->TotalColumns - 1);
  *Row = Clamp(mode != nullptr ? mode->CursorRow : 0, LastRow(Edit));
}

// The line's limit for the geometry and StartColumn in Edit: the cells from the start to the end
// of the screen's last row but one, or the buffer where the screen cannot show a line in place
// (SMALLEST_LINE_ROOM), never more than the buffer. The line holds one character less, so its
// terminator always fits.
UINTN LineLimit(const LINE_EDIT* Edit) {
  const UINTN rows_above = Edit->TotalRows - 1;
  UINTN room = Edit->BufferChars;
  // A screen of more cells than UINTN counts holds any buffer.
  if (Edit->GeometryKnown && rows_above != 0 && Edit->TotalColumns <= ~UINTN(0) / rows_above) {
    const UINTN cells = Edit->TotalColumns * rows_above;
    if (cells >= SMALLEST_LINE_ROOM) room = cells - Edit->StartColumn;
  }
  return room < Edit->BufferChars ? room : Edit->BufferChars;
}

// ---- Keys ---------------------------------------------------------------------------------------

// The console's extended input, when it is the one behind the system table's ConIn: only it
// tells a letter typed with Ctrl from the letter alone.
EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* FindExtendedInput() {
  EFI_HANDLE handle = gST->ConsoleInHandle;
  VOID* plain = nullptr;
  VOID* extended = nullptr;
  if (handle == nullptr ||
      EFI_ERROR(gBS->OpenProtocol(handle, &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, &plain,
                                  gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
      plain != gST->ConIn ||
      EFI_ERROR(gBS->OpenProtocol(handle, &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &extended,
                                  gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return nullptr;
  return static_cast<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*>(extended);
}

// A letter typed with Ctrl is its control character, whichever form the console gives it in:
// some deliver Ctrl+C as "c" with Ctrl, and that "c" is no text. With Alt held as well it stays
// the letter: that is AltGr on many keyboards.
EFI_STATUS ReadKey(const LINE_EDIT* Edit, EFI_INPUT_KEY* Key) {
  *Key = {};
  if (Edit->InputEx == nullptr) return gST->ConIn->ReadKeyStroke(gST->ConIn, Key);
  EFI_KEY_DATA data{};
  const EFI_STATUS status = Edit->InputEx->ReadKeyStrokeEx(Edit->InputEx, &data);
  if (EFI_ERROR(status)) return status;
  *Key = data.Key;
  const UINT32 shift = data.KeyState.KeyShiftState;
  const BOOLEAN ctrl_alone =
      (shift & EFI_SHIFT_STATE_VALID) != 0 &&
      (shift & (EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_CONTROL_PRESSED)) != 0 &&
      (shift & (EFI_LEFT_ALT_PRESSED | EFI_RIGHT_ALT_PRESSED)) == 0;
  const CHAR16 c = Key->UnicodeChar;
  if (ctrl_alone && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
    Key->UnicodeChar = static_cast<CHAR16>(c & 0x1F);
  return EFI_SUCCESS;
}

// ---- Drawing --------------------------------------------------------------------------------

// Sets the cursor cell after text was printed from (Column, Row) up to the cell End (counted
// from column 0 of the print row): the console scrolled once for each row End lies below the
// screen, which moved the print row up as far; the cursor stands AdvanceCount cells after the
// print's start.
VOID PlaceAfterPrint(LINE_EDIT* Edit, UINTN End) {
  const UINTN columns = Edit->TotalColumns;
  const UINTN end_row = Edit->Row + End / columns;
  const UINTN scrolled = end_row > LastRow(Edit) ? end_row - LastRow(Edit) : 0;
  const UINTN cursor = Edit->Column + Edit->AdvanceCount;
  Edit->Row = Clamp(static_cast<INTN>(Edit->Row + cursor / columns) - static_cast<INTN>(scrolled),
                    LastRow(Edit));
  Edit->Column = cursor % columns;
}

// Prints the line from RedrawFrom, then EraseCount blanks over cells the line no longer
// covers, and places the cursor unless the key left it where the print began.
VOID Redraw(LINE_EDIT* Edit, BOOLEAN CursorStays) {
  PlaceCursor(Edit, Edit->Column, Edit->Row);
  ShowText(Edit, Edit->Line + Edit->RedrawFrom);
  ShowBlanks(Edit, Edit->EraseCount);
  Edit->LineLength = WideLengthN(Edit->Line, Edit->MaxChars);
  for (UINTN i = 0; i < Edit->EraseCount && Edit->LineLength + i < Edit->MaxChars; ++i)
    Edit->Line[Edit->LineLength + i] = 0;
  if (Edit->CursorIndex > Edit->LineLength) Edit->CursorIndex = Edit->LineLength;
  Edit->RedrawFrom = NO_REDRAW;
  if (!CursorStays)
    PlaceAfterPrint(Edit, Edit->LineLength - Edit->CursorIndex + Edit->Column + Edit->AdvanceCount);
  Edit->EraseCount = 0;
}

// The row the line starts on, from the cursor's.
UINTN StartRow(const LINE_EDIT* Edit) {
  return Clamp(static_cast<INTN>(Edit->Row) -
                   static_cast<INTN>((Edit->CursorIndex + Edit->StartColumn) / Edit->TotalColumns),
               LastRow(Edit));
}

// Makes the line end at NewLength: the characters behind it up to the old end become 0 again,
// and EraseCount covers the cells they took.
VOID CutLine(LINE_EDIT* Edit, UINTN NewLength) {
  if (Edit->LineLength > NewLength) {
    Edit->EraseCount = Edit->LineLength - NewLength;
    ZeroBytes(Edit->Line + NewLength, Edit->EraseCount * sizeof(CHAR16));
  }
  Edit->LineLength = NewLength;
}

// ---- The console's mode changing under the editor -----------------------------------------------

// A new mode has cleared the screen (the editor has drawn nothing since, see ConsoleShows): the
// line is drawn afresh where the console's cursor now stands, cut when it no longer fits the new
// screen. The prompt is gone with the old screen.
VOID FollowConsoleMode(LINE_EDIT* Edit) {
  // A new mode has a new number; only then is the geometry asked for again.
  if (ConsoleModeNumber() == Edit->ModeNumber) return;
  INT32 mode = 0;
  UINTN columns = 0, rows = 0;
  Edit->GeometryKnown = QueryGeometry(&mode, &columns, &rows);
  if (Edit->InCompletion) {
    EndLineCompletion(&Edit->Completion);
    Edit->InCompletion = FALSE;
  }
  // The scroll-back starts afresh on a new mode; the line is drawn on the live screen.
  if (Edit->InScrollback) {
    ScrollbackToLive(ShellAppState.Scrollback);
    Edit->InScrollback = FALSE;
  }
  Edit->ModeNumber = mode;
  Edit->TotalColumns = columns;
  Edit->TotalRows = rows;
  ReadConsoleCursor(Edit, &Edit->StartColumn, &Edit->Row);
  Edit->Column = Edit->StartColumn;
  const UINTN old_limit = Edit->MaxChars;
  Edit->MaxChars = LineLimit(Edit);
  if (Edit->MaxChars > old_limit)
    ZeroBytes(Edit->Line + old_limit, (Edit->MaxChars - old_limit) * sizeof(CHAR16));
  if (Edit->LineLength > Edit->MaxChars - 1) CutLine(Edit, Edit->MaxChars - 1);
  if (Edit->CursorIndex > Edit->LineLength) Edit->CursorIndex = Edit->LineLength;
  // Nothing of the old line is on the new screen.
  Edit->EraseCount = 0;
  Edit->RedrawFrom = 0;
  Edit->AdvanceCount = Edit->CursorIndex;
  Redraw(Edit, FALSE);
  PlaceCursor(Edit, Edit->Column, Edit->Row);
}

// ---- The keys' effects ----------------------------------------------------------------------

VOID InsertCharacter(LINE_EDIT* Edit, CHAR16 Character) {
  const BOOLEAN full = Edit->LineLength == Edit->MaxChars - 1;
  const BOOLEAN inserting = ShellAppState.InsertOn;
  if (full && (inserting || Edit->CursorIndex == Edit->LineLength)) return;
  CHAR16* line = Edit->Line;
  if (inserting || Edit->CursorIndex == Edit->LineLength) {
    for (UINTN i = Edit->LineLength; i > Edit->CursorIndex; --i) line[i] = line[i - 1];
    ++Edit->LineLength;
    line[Edit->LineLength] = 0;
  }
  line[Edit->CursorIndex] = Character;
  Edit->RedrawFrom = Edit->CursorIndex;
  ++Edit->CursorIndex;
  Edit->AdvanceCount = 1;
}

// Takes the character at Index out of the line; the rest moves one place left.
VOID RemoveCharacter(LINE_EDIT* Edit, UINTN Index) {
  CHAR16* line = Edit->Line;
  for (UINTN i = Index; i + 1 < Edit->LineLength; ++i) line[i] = line[i + 1];
  --Edit->LineLength;
  line[Edit->LineLength] = 0;
  Edit->RedrawFrom = Index;
  Edit->EraseCount = 1;
}

VOID Backspace(LINE_EDIT* Edit) {
  if (Edit->CursorIndex == 0) return;
  --Edit->CursorIndex;
  RemoveCharacter(Edit, Edit->CursorIndex);
  StepCursorBack(Edit->TotalColumns, &Edit->Column, &Edit->Row);
}

// At the end of the line there is nothing under the cursor to delete.
VOID Delete(LINE_EDIT* Edit) {
  if (Edit->CursorIndex < Edit->LineLength) RemoveCharacter(Edit, Edit->CursorIndex);
}

VOID MoveHome(LINE_EDIT* Edit) {
  Edit->Row = StartRow(Edit);
  Edit->Column = Edit->StartColumn;
  Edit->CursorIndex = 0;
}

VOID MoveEnd(LINE_EDIT* Edit) {
  const UINTN end = Edit->LineLength - Edit->CursorIndex + Edit->Column;
  Edit->Row = Clamp(static_cast<INTN>(Edit->Row + end / Edit->TotalColumns), LastRow(Edit));
  Edit->Column = end % Edit->TotalColumns;
  Edit->CursorIndex = Edit->LineLength;
}

// ESC: the line goes, the history position stays.
VOID EmptyLine(LINE_EDIT* Edit) {
  Edit->Row = StartRow(Edit);
  Edit->Column = Edit->StartColumn;
  Edit->CursorIndex = 0;
  CutLine(Edit, 0);
  Edit->RedrawFrom = 0;
  Edit->AdvanceCount = 0;
}

// The cell just after the line's last character, where the line ends on the screen.
VOID PlaceAtLineEnd(const LINE_EDIT* Edit) {
  const UINTN end = Edit->LineLength - Edit->CursorIndex + Edit->Column;
  PlaceCursor(Edit, end % Edit->TotalColumns,
              Clamp(static_cast<INTN>(Edit->Row + end / Edit->TotalColumns), LastRow(Edit)));
}

PASS_END Complete(LINE_EDIT* Edit) {
  if (Edit->InCompletion) {
    ShowNextCompletion(&Edit->Completion);
    return PASS_DRAWS;
  }
  if (!StartLineCompletion(Edit->Line, Edit->LineLength, &Edit->Completion))
    return PASS_DRAWS_NOTHING;
  Edit->InCompletion = TRUE;
  return PASS_DRAWS;
}

PASS_END DispatchCharacter(LINE_EDIT* Edit, CHAR16 Character) {
  switch (Character) {
    case CHAR_BACKSPACE:
      Backspace(Edit);
      return PASS_DRAWS;
    case CHAR_TAB:
      return Complete(Edit);
    case CHAR_CARRIAGE_RETURN:
      PlaceAtLineEnd(Edit);
      ShowText(Edit, u"\r\n");
      return INPUT_ENDS;
    default:
      // Line feeds, Ctrl+C and the other control characters are no text.
      if (Character >= u' ') InsertCharacter(Edit, Character);
      return PASS_DRAWS;
  }
}

PASS_END DispatchScanCode(LINE_EDIT* Edit, UINT16 ScanCode) {
  switch (ScanCode) {
    case SCAN_UP:
      Edit->PendingHistory = HistoryEntryBefore(Edit->HistoryCursor);
      break;
    case SCAN_DOWN:
      Edit->PendingHistory = HistoryEntryAfter(Edit->HistoryCursor);
      break;
    case SCAN_RIGHT:
      if (Edit->CursorIndex < Edit->LineLength) {
        ++Edit->CursorIndex;
        StepCursorForward(Edit->TotalColumns, Edit->TotalRows, &Edit->Column, &Edit->Row);
      }
      break;
    case SCAN_LEFT:
      if (Edit->CursorIndex > 0) {
        --Edit->CursorIndex;
        StepCursorBack(Edit->TotalColumns, &Edit->Column, &Edit->Row);
      }
      break;
    case SCAN_HOME:
      MoveHome(Edit);
      break;
    case SCAN_END:
      MoveEnd(Edit);
      break;
    case SCAN_INSERT:
      ShellAppState.InsertOn = !ShellAppState.InsertOn;
      break;
    case SCAN_DELETE:
      Delete(Edit);
      break;
    case SCAN_F7:
      // The list starts below the whole line, wherever the cursor stands in it, so that no row
      // of the line is left under the list.
      PlaceAtLineEnd(Edit);
      ShowHistory(Edit->TotalColumns, Edit->TotalRows, HISTORY_PREFIX_WIDTH);
      CutLine(Edit, 0);
      return INPUT_ENDS;
    case SCAN_ESC:
      EmptyLine(Edit);
      break;
    default:
      // Page Up and Page Down have been dealt with; F-keys but F7 do nothing.
      break;
  }
  return PASS_DRAWS;
}

PASS_END DispatchKey(LINE_EDIT* Edit, const EFI_INPUT_KEY& Key) {
  if (Key.UnicodeChar != 0) return DispatchCharacter(Edit, Key.UnicodeChar);
  return DispatchScanCode(Edit, Key.ScanCode);
}

// The entry on show goes into the line from ReplaceFrom, and the line ends after it.
VOID ShowCompletion(LINE_EDIT* Edit) {
  LINE_COMPLETION* completion = &Edit->Completion;
  const UINTN from = completion->ReplaceFrom;
  const UINTN columns = Edit->TotalColumns;
  Edit->Row = Clamp(static_cast<INTN>(Edit->Row + (from + Edit->StartColumn) / columns) -
                        static_cast<INTN>((Edit->CursorIndex + Edit->StartColumn) / columns),
                    LastRow(Edit));
  Edit->Column = (from + Edit->StartColumn) % columns;
  const UINTN old_length = Edit->LineLength;
  const UINTN written = PutCompletionName(completion, Edit->Line, Edit->MaxChars - 1);
  Edit->LineLength = from + written;
  if (old_length > Edit->LineLength) {
    Edit->EraseCount = old_length - Edit->LineLength;
    ZeroBytes(Edit->Line + Edit->LineLength, Edit->EraseCount * sizeof(CHAR16));
  }
  Edit->CursorIndex = Edit->LineLength;
  Edit->RedrawFrom = from;
  Edit->AdvanceCount = written;
}

// The entry Up or Down chose replaces the line.
VOID ShowRecalledLine(LINE_EDIT* Edit) {
  Edit->Row = StartRow(Edit);
  Edit->Column = Edit->StartColumn;
  Edit->HistoryCursor = Edit->PendingHistory;
  Edit->PendingHistory = HistoryHead();
  const CHAR16* text = HistoryLineOf(Edit->HistoryCursor);
  const UINTN length = WideLengthN(text, Edit->MaxChars - 1);
  const UINTN old_length = Edit->LineLength;
  CopyBytes(Edit->Line, text, length * sizeof(CHAR16));
  Edit->Line[length] = 0;
  Edit->LineLength = old_length;
  CutLine(Edit, length);
  Edit->CursorIndex = Edit->AdvanceCount = length;
  Edit->RedrawFrom = 0;
}

VOID StartEdit(LINE_EDIT* Edit, CHAR16* Line, UINTN BufferChars) {
  *Edit = {};
  Edit->Line = Line;
  Edit->BufferChars = BufferChars;
  Edit->InputEx = FindExtendedInput();
  Edit->GeometryKnown = QueryGeometry(&Edit->ModeNumber, &Edit->TotalColumns, &Edit->TotalRows);
  ReadConsoleCursor(Edit, &Edit->StartColumn, &Edit->Row);
  Edit->Column = Edit->StartColumn;
  Edit->MaxChars = LineLimit(Edit);
  ZeroBytes(Line, Edit->MaxChars * sizeof(CHAR16));
  Edit->RedrawFrom = NO_REDRAW;
  Edit->HistoryCursor = Edit->PendingHistory = HistoryHead();
}

// One key: paging, the end of a completion, the key's own effect, then what it changed drawn.
// FALSE when the key ended the input.
BOOLEAN HandleKey(LINE_EDIT* Edit, const EFI_INPUT_KEY& Key) {
  const BOOLEAN paging =
      Key.UnicodeChar == 0 && (Key.ScanCode == SCAN_PAGE_UP || Key.ScanCode == SCAN_PAGE_DOWN);
  if (paging) {
    // Half a screen at a time.
    ScrollbackPage(Key.ScanCode == SCAN_PAGE_DOWN, 0, ShellAppState.Scrollback);
    Edit->InScrollback = TRUE;
  } else if (Edit->InScrollback) {
    // Any other key first brings the live screen back, the line and the cursor with it.
    ScrollbackToLive(ShellAppState.Scrollback);
    Edit->InScrollback = FALSE;
  }
  if (Edit->InCompletion && Key.UnicodeChar != CHAR_TAB) {
    EndLineCompletion(&Edit->Completion);
    Edit->InCompletion = FALSE;
  }
  // The view of older text stays as paged, its cursor hidden.
  if (paging) return TRUE;
  const PASS_END end = DispatchKey(Edit, Key);
  if (end == INPUT_ENDS) return FALSE;
  if (end == PASS_DRAWS_NOTHING) return TRUE;
  if (Edit->InCompletion) ShowCompletion(Edit);
  if (Edit->PendingHistory != HistoryHead()) ShowRecalledLine(Edit);
  if (Edit->RedrawFrom != NO_REDRAW) {
    const BOOLEAN stays =
        Key.UnicodeChar == CHAR_BACKSPACE || (Key.UnicodeChar == 0 && Key.ScanCode == SCAN_DELETE);
    Redraw(Edit, stays);
  }
  PlaceCursor(Edit, Edit->Column, Edit->Row);
  return TRUE;
}

}  // namespace

VOID StepCursorBack(UINTN TotalColumns, UINTN* Column, UINTN* Row) {
  if (*Column == 0) {
    *Column = TotalColumns - 1;
    if (*Row > 0) --*Row;
  } else {
    --*Column;
  }
}

VOID StepCursorForward(UINTN TotalColumns, UINTN TotalRows, UINTN* Column, UINTN* Row) {
  ++*Column;
  if (*Column >= TotalColumns) {
    *Column = 0;
    if (*Row + 1 < TotalRows) ++*Row;
  }
}

EFI_STATUS EFIAPI ReadEditedLine(EFI_FILE_PROTOCOL*, UINTN* BufferSize, VOID* Buffer) {
  if (BufferSize == nullptr) return EFI_INVALID_PARAMETER;
  if (*BufferSize < MINIMUM_LINE_BUFFER_BYTES) {
    *BufferSize = MINIMUM_LINE_BUFFER_BYTES;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (gST == nullptr || gBS == nullptr || gST->ConIn == nullptr) return EFI_UNSUPPORTED;

  LINE_EDIT edit;
  StartEdit(&edit, static_cast<CHAR16*>(Buffer), *BufferSize / sizeof(CHAR16));
  EFI_STATUS status = EFI_SUCCESS;
  for (;;) {
    UINTN index = 0;
    status = gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &index);
    if (EFI_ERROR(status)) break;
    // The display may have changed mode while the editor waited or drew.
    FollowConsoleMode(&edit);
    EFI_INPUT_KEY key{};
    const EFI_STATUS key_status = ReadKey(&edit, &key);
    if (key_status == EFI_NOT_READY) continue;
    if (EFI_ERROR(key_status)) {
      // No key will come any more (a console input over a file at its end): the line typed so
      // far ends as with ENTER; with nothing typed, the read fails, which is the end of input.
      if (edit.LineLength == 0)
        status = key_status;
      else
        HandleKey(&edit, {SCAN_NULL, CHAR_CARRIAGE_RETURN});
      break;
    }
    if (!HandleKey(&edit, key)) break;
  }
  if (edit.InCompletion) EndLineCompletion(&edit.Completion);
  if (EFI_ERROR(status)) return status;
  if (edit.LineLength > 0) RememberHistoryLine(edit.Line);
  *BufferSize = edit.LineLength * sizeof(CHAR16);
  return EFI_SUCCESS;
}

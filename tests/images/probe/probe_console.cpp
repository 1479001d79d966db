// Console output: text modes, where the cursor goes after wrapping, scrolling and control
// characters, attributes and range checks. The cursor is put at a known place before each case,
// so what the firmware printed before the probe does not matter.
#include "kit/platform_globals.h"
#include "tests/images/probe/probe.h"

namespace {

constexpr const CHAR16* AREA = u"console";
constexpr INT32 MAX_LISTED_MODES = 8;

// A place on the screen; a negative coordinate counts from the far edge (-1: the last column or
// row).
struct CURSOR_CASE {
  const CHAR16* Name;
  INTN Column;
  INTN Row;
  const CHAR16* Text;
};

constexpr CURSOR_CASE CursorCases[] = {
    {u"cursor_wrap", -3, 2, u"abcde"},        // past the last column onto the next row
    {u"cursor_last_column", -1, 2, u"Z"},     // filling the last cell of a row
    {u"cursor_bottom_right", -1, -1, u"Z"},   // does the last cell scroll at once?
    {u"cursor_wrap_bottom", -2, -1, u"abc"},  // wrapping on the bottom row scrolls
    {u"cursor_lf_middle", 5, 3, u"\n"},       // does LF keep the column?
    {u"cursor_lf_bottom", 5, -1, u"\n"},      // LF on the bottom row scrolls
    {u"cursor_crlf_bottom", 5, -1, u"\r\n"},
    {u"cursor_cr", 10, 3, u"\r"},
    {u"cursor_bs_middle", 5, 3, u"\b"},
    {u"cursor_bs_column0", 0, 3, u"\b"},  // BS at column 0 stays (or goes up?)
};

UINTN Place(INTN Coordinate, UINTN Extent) {
  return Coordinate >= 0 ? UINTN(Coordinate) : Extent - UINTN(-Coordinate);
}

}  // namespace

VOID ProbeConsole() {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
  SIMPLE_TEXT_OUTPUT_MODE* mode = out->Mode;
  HoldFacts();

  Fact(AREA, u"mode_count", u"%d", mode->MaxMode);
  Fact(AREA, u"mode", u"%d", mode->Mode);
  UINTN columns = 0, rows = 0;
  EFI_STATUS status = out->QueryMode(out, UINTN(mode->Mode), &columns, &rows);
  Fact(AREA, u"size", u"%r %ux%u", status, columns, rows);
  TEXT_LIST modes;
  ClearList(&modes);
  for (INT32 i = 0; i < mode->MaxMode && i < MAX_LISTED_MODES; ++i) {
    UINTN c = 0, r = 0;
    CHAR16 piece[48];
    EFI_STATUS query = out->QueryMode(out, UINTN(i), &c, &r);
    if (EFI_ERROR(query))
      FormatWide(piece, sizeof(piece), u"%d=%r", i, query);
    else
      FormatWide(piece, sizeof(piece), u"%d=%ux%u", i, c, r);
    AppendToList(&modes, piece);
  }
  Fact(AREA, u"modes", u"%s", modes.Text);
  UINTN c = 0, r = 0;
  Fact(AREA, u"query_past_last_mode", u"%r", out->QueryMode(out, UINTN(mode->MaxMode), &c, &r));
  if (EFI_ERROR(status) || columns < 20 || rows < 5) {
    ReleaseHeldFacts();
    return;
  }

  for (const CURSOR_CASE& test : CursorCases) {
    status = out->SetCursorPosition(out, Place(test.Column, columns), Place(test.Row, rows));
    if (!EFI_ERROR(status)) status = out->OutputString(out, test.Text);
    Fact(AREA, test.Name, u"%r %d,%d", status, mode->CursorColumn, mode->CursorRow);
  }

  out->SetCursorPosition(out, 3, 3);
  Fact(AREA, u"set_cursor_column_out_of_range", u"%r", out->SetCursorPosition(out, columns, 0));
  Fact(AREA, u"set_cursor_row_out_of_range", u"%r", out->SetCursorPosition(out, 0, rows));
  Fact(AREA, u"cursor_after_out_of_range", u"%d,%d", mode->CursorColumn, mode->CursorRow);

  const INT32 initial_attribute = mode->Attribute;
  Fact(AREA, u"attribute_initial", u"0x%02X", UINT32(initial_attribute));
  status = out->SetAttribute(out, EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLUE));
  Fact(AREA, u"set_attribute", u"%r 0x%02X", status, UINT32(mode->Attribute));
  out->SetAttribute(out, UINTN(initial_attribute));

  status = out->EnableCursor(out, FALSE);
  Fact(AREA, u"enable_cursor_off", u"%r %u", status, UINT32(mode->CursorVisible));
  status = out->EnableCursor(out, TRUE);
  Fact(AREA, u"enable_cursor_on", u"%r %u", status, UINT32(mode->CursorVisible));

  out->SetCursorPosition(out, 7, 7);
  status = out->ClearScreen(out);
  Fact(AREA, u"clear_screen", u"%r %d,%d", status, mode->CursorColumn, mode->CursorRow);
  ReleaseHeldFacts();
}

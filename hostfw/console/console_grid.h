// The console's screen: a grid of cells, each one character and one attribute, with the cursor
// rules of a UEFI text console. Host-side only; the text output protocol (console_output.cpp)
// and both front ends work on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "uefi/base.h"

namespace hostfw {

struct GRID_CELL {
  CHAR16 ch = u' ';
  UINT8 attribute = 0x07;
  bool operator==(const GRID_CELL&) const = default;
};

// What writing the bottom-right cell does. SCROLL_AT_ONCE is what the firmware's Mode record
// shows on U-Boot and what the shell's line editor counts on: the screen moves up a row and the
// cursor lands at column 0 of the last row. DEFERRED is a serial terminal's pending wrap: the
// cursor stays past the end of the last row and the next character scrolls.
enum class WRAP_RULE { SCROLL_AT_ONCE, DEFERRED };

class TEXT_GRID {
 public:
  TEXT_GRID(int columns = 80, int rows = 25, WRAP_RULE rule = WRAP_RULE::SCROLL_AT_ONCE);

  // A new geometry: every cell blank in the current attribute, cursor at 0,0.
  void Resize(int columns, int rows);
  void Clear();
  // Writes text at the cursor: printable characters into cells, CR, LF and BS as cursor moves,
  // other control characters ignored. False when a character had no glyph (a lone surrogate or
  // a noncharacter); it is shown as U+FFFD.
  bool Write(std::u16string_view text);
  // False (nothing moves) outside the grid.
  bool SetCursor(int column, int row);
  void SetAttribute(UINT8 attribute) { this->attribute = attribute; }
  void SetCursorVisible(bool visible) { cursor_visible = visible; }

  int Columns() const { return columns; }
  int Rows() const { return rows; }
  // CursorColumn() is Columns() in the DEFERRED rule's pending wrap.
  int CursorColumn() const { return column; }
  int CursorRow() const { return row; }
  UINT8 Attribute() const { return attribute; }
  bool CursorVisible() const { return cursor_visible; }
  const GRID_CELL& Cell(int column, int row) const {
    return cells[size_t(row) * columns + column];
  }
  // The row's characters with trailing blanks removed.
  std::u16string RowText(int row) const;
  // Rows scrolled off the top since the grid was made: a front end that has drawn the screen
  // moves its picture by the difference instead of drawing every cell again.
  uint64_t ScrollCount() const { return scrolls; }

 private:
  void PutGlyph(CHAR16 ch);
  void LineFeed();
  void ScrollUp();

  int columns = 0;
  int rows = 0;
  WRAP_RULE rule;
  std::vector<GRID_CELL> cells;
  int column = 0;
  int row = 0;
  UINT8 attribute = 0x07;
  bool cursor_visible = true;
  uint64_t scrolls = 0;
};

// The screen as text for tests to compare (documented in hostfw/README.md, "Console"): the
// rows first, so that a file holding a dump starts with what the screen shows, then the rest.
//   <one line per row, trailing blanks trimmed, UTF-8>
//   --- attributes <columns>x<rows> cursor <column>,<row>
//   <one line per row: runs "<attribute as 2 hex digits>*<count>" separated by blanks>
//   --- end
std::string FormatScreenDump(const TEXT_GRID& grid);

// UTF-8 of one UCS-2 character; lone surrogates become U+FFFD.
void AppendUtf8(std::string* out, char32_t ch);
// UTF-8 of UCS-2 text, joining surrogate pairs.
std::string TextToUtf8(std::u16string_view text);

}  // namespace hostfw

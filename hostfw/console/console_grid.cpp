// The console's cell grid and its screen dump.
#include "hostfw/console/console_grid.h"

#include <cstdio>

namespace hostfw {
namespace {

constexpr CHAR16 REPLACEMENT_CHARACTER = 0xFFFD;

bool IsSurrogate(char32_t ch) { return ch >= 0xD800 && ch <= 0xDFFF; }

// C0 and C1 controls and DEL: never stored in a cell (a terminal would act on them).
bool IsControl(CHAR16 ch) { return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F); }

// No glyph can stand for half a surrogate pair or a noncharacter.
bool HasGlyph(CHAR16 ch) { return !IsSurrogate(ch) && ch != 0xFFFE && ch != 0xFFFF; }

}  // namespace

// Member defaults are set before this body runs, so the first fill already uses attribute 0x07.
TEXT_GRID::TEXT_GRID(int columns, int rows, WRAP_RULE rule) : rule(rule) { Resize(columns, rows); }

void TEXT_GRID::Resize(int columns, int rows) {
  this->columns = columns;
  this->rows = rows;
  // Widening to size_t before multiplying keeps the product out of int arithmetic. The scroll
  // count is left alone, so it keeps growing across resizes and clears.
  cells.assign(size_t(columns) * rows, GRID_CELL{u' ', attribute});
  column = row = 0;
}

void TEXT_GRID::Clear() { Resize(columns, rows); }

bool TEXT_GRID::Write(std::u16string_view text) {
  bool all_shown = true;
  for (CHAR16 ch : text) {
    switch (ch) {
      case u'\r':
        column = 0;
        break;
      case u'\n':
        // As on U-Boot, a line feed also returns to column 0.
        column = 0;
        LineFeed();
        break;
      case u'\b':
        // Backspace moves without erasing and stops at column 0 rather than climbing a row. From a
        // pending wrap (column 80 of 80) it lands on column 79.
        if (column > 0) --column;
        break;
      default:
        // Ignored controls leave the result true; only a replaced character makes it false.
        if (IsControl(ch)) break;
        if (!HasGlyph(ch)) {
          all_shown = false;
          ch = REPLACEMENT_CHARACTER;
        }
        PutGlyph(ch);
    }
  }
  return all_shown;
}

void TEXT_GRID::PutGlyph(CHAR16 ch) {
  if (column >= columns) {  // DEFERRED: the pending wrap happens now
    column = 0;
    LineFeed();
  }
  cells[size_t(row) * columns + column] = GRID_CELL{ch, attribute};
  // The two rules differ only on the last row. On an 80x25 grid, filling column 79 of row 23 moves
  // to 0,24 under both; filling 79,24 scrolls at once or leaves column at 80.
  if (++column < columns) return;
  if (row + 1 < rows) {
    column = 0;
    ++row;
  } else if (rule == WRAP_RULE::SCROLL_AT_ONCE) {
    column = 0;
    ScrollUp();
  }
}

void TEXT_GRID::LineFeed() {
  if (row + 1 < rows)
    ++row;
  else
    ScrollUp();
}

void TEXT_GRID::ScrollUp() {
  // Dropping one row in front and adding one behind keeps the vector at columns * rows cells,
  // which Cell()'s indexing relies on. The cursor is the caller's business.
  cells.erase(cells.begin(), cells.begin() + columns);
  cells.insert(cells.end(), size_t(columns), GRID_CELL{u' ', attribute});
  ++scrolls;
}

bool TEXT_GRID::SetCursor(int column, int row) {
  // Column == columns is refused, so a pending wrap arises only from writing, and a successful
  // move cancels it.
  if (column < 0 || row < 0 || column >= columns || row >= rows) return false;
  this->column = column;
  this->row = row;
  return true;
}

std::u16string TEXT_GRID::RowText(int row) const {
  std::u16string text;
  for (int column = 0; column < columns; ++column) text += Cell(column, row).ch;
  // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole string is
  // erased.
  text.erase(text.find_last_not_of(u' ') + 1);
  return text;
}

// ---- Text ------------------------------------------------------------------------------------

void AppendUtf8(std::string* out, char32_t ch) {
  if (IsSurrogate(ch) || ch > 0x10FFFF) ch = REPLACEMENT_CHARACTER;
  if (ch < 0x80) {
    *out += char(ch);
  } else if (ch < 0x800) {
    *out += char(0xC0 | (ch >> 6));
    *out += char(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    *out += char(0xE0 | (ch >> 12));
    *out += char(0x80 | ((ch >> 6) & 0x3F));
    *out += char(0x80 | (ch & 0x3F));
  } else {
    *out += char(0xF0 | (ch >> 18));
    *out += char(0x80 | ((ch >> 12) & 0x3F));
    *out += char(0x80 | ((ch >> 6) & 0x3F));
    *out += char(0x80 | (ch & 0x3F));
  }
}

std::string TextToUtf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t ch = text[i];
    if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      ch = 0x10000 + ((ch - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // An unpaired half arrives here unchanged and AppendUtf8 replaces it.
    AppendUtf8(&out, ch);
  }
  return out;
}

// ---- Screen dump -----------------------------------------------------------------------------

std::string FormatScreenDump(const TEXT_GRID& grid) {
  std::string dump;
  for (int row = 0; row < grid.Rows(); ++row) dump += TextToUtf8(grid.RowText(row)) + "\n";
  char line[96];
  std::snprintf(line, sizeof line, "--- attributes %dx%d cursor %d,%d\n", grid.Columns(),
                grid.Rows(), grid.CursorColumn(), grid.CursorRow());
  dump += line;
  for (int row = 0; row < grid.Rows(); ++row) {
    for (int column = 0; column < grid.Columns();) {
      UINT8 attribute = grid.Cell(column, row).attribute;
      int run = 0;
      // The first cell always matches itself, so each pass advances column and the outer loop
      // ends.
      while (column < grid.Columns() && grid.Cell(column, row).attribute == attribute) {
        ++column;
        ++run;
      }
      // column - run is where the run began, so only later runs get a separating blank: "1F*10
      // 07*70".
      std::snprintf(line, sizeof line, "%s%02X*%d", column - run == 0 ? "" : " ", attribute, run);
      dump += line;
    }
    dump += "\n";
  }
  dump += "--- end\n";
  return dump;
}

}  // namespace hostfw

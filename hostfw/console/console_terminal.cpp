// The interactive front end: the grid drawn on the Linux terminal with ANSI sequences, keys read
// from it in raw mode.
//
// The terminal keeps its own picture; a redraw sends only the cells that differ from what was
// last drawn, after moving the picture up by the rows the grid scrolled meanwhile. Output is
// drawn at most every DRAW_INTERVAL_NS while an image prints, and at once when it waits for a key
// or for time to pass. The terminal's settings are restored at the end of the run and on a
// fatal signal.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "hostfw/console/console.h"

namespace hostfw::console {
namespace {

constexpr uint64_t DRAW_INTERVAL_NS = 20'000'000;
// A cell the terminal's picture does not know (after a clear or a scroll): never equal to a
// grid cell, whose character is never 0.
constexpr GRID_CELL UNKNOWN_CELL = {0, 0xFF};

// EFI colour numbers (blue 1, green 2, red 4) to ANSI ones (red 1, green 2, blue 4).
constexpr int ANSI_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Written by the signal handler, so plain data set once before the handler is installed.
struct termios SavedTermios;
volatile sig_atomic_t TermiosSaved = 0;
constexpr char TERMINAL_RESET[] = "\x1b[0m\x1b[?25h\r\n";
constexpr int FATAL_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT,
                                 SIGSEGV, SIGBUS, SIGILL,  SIGFPE};

void WriteAll(const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(STDOUT_FILENO, data, size);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    data += written;
    size -= size_t(written);
  }
}

void RestoreTerminal() {
  if (TermiosSaved) tcsetattr(STDIN_FILENO, TCSANOW, &SavedTermios);
  TermiosSaved = 0;
}

void RestoreOnSignal(int signal_number) {
  RestoreTerminal();
  WriteAll(TERMINAL_RESET, sizeof TERMINAL_RESET - 1);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Only where nobody else handles the signal: the image loader's crash handler ends the run
// through the shutdown hooks, which restore the terminal too.
void InstallSignalHandlers() {
  for (int signal_number : FATAL_SIGNALS) {
    struct sigaction current;
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
      continue;
    struct sigaction action = {};
    action.sa_handler = RestoreOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

// Keys as bytes: no line editing, no echo, no signals from Ctrl+C or Ctrl+Z, no flow control
// taking Ctrl+S and Ctrl+Q, CR left as CR. Output processing stays, for the host's own messages.
void EnterRawMode() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &SavedTermios) != 0) return;
  TermiosSaved = 1;
  struct termios raw = SavedTermios;
  raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | INPCK);
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

uint64_t RealNowNs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

void AppendSgr(std::string* out, UINT8 attribute) {
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  char text[32];
  std::snprintf(text, sizeof text, "\x1b[0;%d;%dm",
                (foreground < 8 ? 30 : 90) + ANSI_COLOUR[foreground & 7],
                40 + ANSI_COLOUR[background]);
  *out += text;
}

void AppendMove(std::string* out, int column, int row) {
  char text[32];
  std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
  *out += text;
}

class TERMINAL_FRONT_END final : public FRONT_END {
 public:
  TERMINAL_FRONT_END() : keyboard(nullptr, [this] { DrawIfChanged(); }) {
    EnterRawMode();
    InstallSignalHandlers();
    keyboard.Register();
    AtShutdown([this] { Shutdown(); });
  }

  void TextWritten(std::u16string_view text, bool standard_error) override {}
  void ScreenCleared() override { changed = true; }
  void ScreenChanged() override {
    changed = true;
    if (RealNowNs() - last_draw_ns >= DRAW_INTERVAL_NS) Draw();
  }
  void InputWanted() override { DrawIfChanged(); }

 private:
  void DrawIfChanged() {
    if (changed) Draw();
  }

  void Draw() {
    const TEXT_GRID& grid = Screen();
    std::string out;
    if (grid.Columns() != columns || grid.Rows() != rows) {
      columns = grid.Columns();
      rows = grid.Rows();
      picture.assign(size_t(columns) * rows, UNKNOWN_CELL);
      drawn_scrolls = grid.ScrollCount();
      out += "\x1b[0m\x1b[H\x1b[2J";
      sgr = -1;
    }
    ScrollPicture(grid, &out);

    int at_column = -1, at_row = -1;  // the terminal's cursor, when known
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        const GRID_CELL& cell = grid.Cell(column, row);
        GRID_CELL& shown = picture[size_t(row) * columns + column];
        if (cell == shown && !WorthRewriting(grid, column, row, at_column, at_row)) continue;
        if (at_column != column || at_row != row) AppendMove(&out, column, row);
        if (cell.attribute != sgr) {
          AppendSgr(&out, cell.attribute);
          sgr = cell.attribute;
        }
        AppendUtf8(&out, cell.ch);
        shown = cell;
        // After the last column the terminal's cursor waits to wrap: position unknown.
        at_column = column + 1 < columns ? column + 1 : -1;
        at_row = row;
      }
    }
    AppendMove(&out, std::min(grid.CursorColumn(), columns - 1), grid.CursorRow());
    if (grid.CursorVisible() != cursor_shown) {
      cursor_shown = grid.CursorVisible();
      out += cursor_shown ? "\x1b[?25h" : "\x1b[?25l";
    }
    WriteAll(out.data(), out.size());
    changed = false;
    last_draw_ns = RealNowNs();
  }

  // An unchanged cell under the terminal's cursor is cheaper written again than jumped over when
  // a changed one follows within a few cells in the same colour (the blanks between words).
  bool WorthRewriting(const TEXT_GRID& grid, int column, int row, int at_column, int at_row) {
    constexpr int MAX_GAP = 4;
    if (at_column != column || at_row != row) return false;
    for (int next = column; next < columns && next <= column + MAX_GAP; ++next) {
      const GRID_CELL& cell = grid.Cell(next, row);
      if (cell.attribute != sgr) return false;
      if (!(cell == picture[size_t(row) * columns + next])) return true;
    }
    return false;
  }

  // Rows the grid scrolled since the last draw are scrolled on the terminal too (inside a scroll
  // region of the grid's height), so only the new rows need drawing.
  void ScrollPicture(const TEXT_GRID& grid, std::string* out) {
    uint64_t scrolled = grid.ScrollCount() - drawn_scrolls;
    drawn_scrolls = grid.ScrollCount();
    if (scrolled == 0 || scrolled >= uint64_t(rows)) {
      if (scrolled) picture.assign(picture.size(), UNKNOWN_CELL);
      return;
    }
    char text[48];
    std::snprintf(text, sizeof text, "\x1b[1;%dr\x1b[%dS\x1b[r", rows, int(scrolled));
    *out += text;
    size_t cells = size_t(scrolled) * columns;
    picture.erase(picture.begin(), picture.begin() + cells);
    picture.insert(picture.end(), cells, UNKNOWN_CELL);
  }

  void Shutdown() {
    Draw();
    std::string out;
    AppendMove(&out, 0, rows > 0 ? rows - 1 : 0);
    out += TERMINAL_RESET;
    WriteAll(out.data(), out.size());
    RestoreTerminal();
  }

  KEYBOARD keyboard;
  std::vector<GRID_CELL> picture;
  int columns = 0;
  int rows = 0;
  uint64_t drawn_scrolls = 0;
  int sgr = -1;
  bool cursor_shown = true;
  bool changed = true;
  uint64_t last_draw_ns = 0;
};

}  // namespace

std::unique_ptr<FRONT_END> StartTerminalFrontEnd() {
  return std::make_unique<TERMINAL_FRONT_END>();
}

}  // namespace hostfw::console

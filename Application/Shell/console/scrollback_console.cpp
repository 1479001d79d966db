#include "Application/Shell/console/scrollback_console.h"

#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/session/shell_strings.h"
#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/record.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/prompts.h"
#include "uefi/protocol/simple_text_input.h"

namespace {

constexpr CHAR16 CTRL_S = 0x13;
constexpr CHAR16 BLANK = u' ';

SCROLLBACK_CONSOLE* ConsoleOf(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  return RecordFromMember<SCROLLBACK_CONSOLE, &SCROLLBACK_CONSOLE::TextOut>(This);
}

BOOLEAN NoConsoleOut() { return HasStartOption(StartOptNoConsoleOut); }

UINTN TotalRows(const SCROLLBACK_CONSOLE* Console) {
  return Console->RowsPerScreen * Console->ScreenCount;
}

// After a failed rebuild there are no buffers, and nothing may be recorded or drawn.
BOOLEAN HasBuffers(const SCROLLBACK_CONSOLE* Console) {
  return Console->CharBuffer != nullptr && Console->AttrBuffer != nullptr &&
         Console->RowsPerScreen != 0 && Console->ColumnsPerScreen != 0;
}

CHAR16* CharRow(SCROLLBACK_CONSOLE* Console, UINTN Row) {
  return Console->CharBuffer + Row * (Console->ColumnsPerScreen + 2);
}

INT32* AttrRow(SCROLLBACK_CONSOLE* Console, UINTN Row) {
  return Console->AttrBuffer + Row * Console->ColumnsPerScreen;
}

VOID FreeBuffers(SCROLLBACK_CONSOLE* Console) {
  PoolFree(Console->CharBuffer);
  PoolFree(Console->AttrBuffer);
  Console->CharBuffer = nullptr;
  Console->AttrBuffer = nullptr;
  Console->CharBufferSize = 0;
  Console->AttrBufferSize = 0;
}

// The display may change its mode under the shell (a new resolution), without a SetMode through
// this console; the mode number in the console's record then differs from the one the buffers
// were built for.
VOID FollowModeChange(SCROLLBACK_CONSOLE* Console) {
  const EFI_SIMPLE_TEXT_OUTPUT_MODE* mode = Console->WrappedTextOut->Mode;
  if (mode != nullptr && mode->Mode != Console->RecordedMode.Mode) ResizeScrollbackBuffers(Console);
}

// FollowModeChange, and a check that the mode still has the geometry the buffers were built
// for, before anything is drawn from them: FALSE when they had to be rebuilt (nothing is kept).
BOOLEAN FollowGeometry(SCROLLBACK_CONSOLE* Console) {
  FollowModeChange(Console);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = Console->WrappedTextOut;
  UINTN columns = 0;
  UINTN rows = 0;
  if (out->Mode == nullptr ||
      EFI_ERROR(out->QueryMode(out, static_cast<UINTN>(out->Mode->Mode), &columns, &rows)) ||
      columns != Console->ColumnsPerScreen || rows != Console->RowsPerScreen) {
    ResizeScrollbackBuffers(Console);
    return FALSE;
  }
  return HasBuffers(Console);
}

// A row the screen scrolled in: blanks in the attribute of the moment, as the screen shows it.
VOID BlankRow(SCROLLBACK_CONSOLE* Console, UINTN Row) {
  CHAR16* chars = CharRow(Console, Row);
  INT32* attrs = AttrRow(Console, Row);
  for (UINTN i = 0; i < Console->ColumnsPerScreen; ++i) {
    chars[i] = BLANK;
    attrs[i] = Console->RecordedMode.Attribute;
  }
}

// The recorder's line feed. On the bottom row of the live screen the screen scrolls: the live
// screen moves down one row or, on the buffer's last row, the oldest row is dropped; either way
// the row that comes in is blank.
VOID RecordLineFeed(SCROLLBACK_CONSOLE* Console) {
  INT32& row = Console->RecordedMode.CursorRow;
  const UINTN total = TotalRows(Console);
  const UINTN columns = Console->ColumnsPerScreen;
  if (static_cast<UINTN>(row) + 1 < total) {
    if (static_cast<UINTN>(row) == Console->LiveTopRow + Console->RowsPerScreen - 1) {
      ++Console->LiveTopRow;
      ++Console->ViewTopRow;
      BlankRow(Console, static_cast<UINTN>(row) + 1);
    }
    ++row;
    return;
  }
  CopyBytes(Console->CharBuffer, CharRow(Console, 1), (total - 1) * (columns + 2) * sizeof(CHAR16));
  CopyBytes(Console->AttrBuffer, AttrRow(Console, 1), (total - 1) * columns * sizeof(INT32));
  BlankRow(Console, total - 1);
}

// Keeps the recorder's cursor inside the live screen, whatever a console reported or a caller
// set, so that recording never writes outside the buffers.
VOID KeepCursorInside(SCROLLBACK_CONSOLE* Console) {
  EFI_SIMPLE_TEXT_OUTPUT_MODE& mode = Console->RecordedMode;
  const INT32 top = static_cast<INT32>(Console->LiveTopRow);
  const INT32 bottom = top + static_cast<INT32>(Console->RowsPerScreen) - 1;
  if (mode.CursorRow < top) mode.CursorRow = top;
  if (mode.CursorRow > bottom) mode.CursorRow = bottom;
  if (mode.CursorColumn < 0) mode.CursorColumn = 0;
  if (mode.CursorColumn >= static_cast<INT32>(Console->ColumnsPerScreen)) mode.CursorColumn = 0;
}

// Ctrl+S asked for a pause: one key ends it and is dropped. Where the firmware also queues the
// Ctrl+S whose notification asked for the pause, that is the first key here; it is passed over,
// and the pause waits for the key after it.
VOID WaitOutPause() {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* input = gST->ConIn;
  while (input != nullptr) {
    UINTN index = 0;
    if (EFI_ERROR(gBS->WaitForEvent(1, &input->WaitForKey, &index))) break;
    EFI_INPUT_KEY key{};
    const EFI_STATUS status = input->ReadKeyStroke(input, &key);
    if (status == EFI_NOT_READY) continue;
    if (EFI_ERROR(status) || key.ScanCode != 0 || key.UnicodeChar != CTRL_S) break;
  }
  ShellAppState.PauseRequested = FALSE;
}

// ---- The members of TextOut --------------------------------------------------------------------

EFI_STATUS EFIAPI ScrollbackReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                  BOOLEAN ExtendedVerification) {
  SCROLLBACK_CONSOLE* console = ConsoleOf(This);
  const EFI_STATUS status =
      console->WrappedTextOut->Reset(console->WrappedTextOut, ExtendedVerification);
  if (!EFI_ERROR(status)) ResizeScrollbackBuffers(console);
  return status;
}

EFI_STATUS EFIAPI ScrollbackOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                         const CHAR16* String) {
  if (NoConsoleOut()) return EFI_UNSUPPORTED;
  SCROLLBACK_CONSOLE* console = ConsoleOf(This);
  if (String == nullptr)
    return console->WrappedTextOut->OutputString(console->WrappedTextOut, String);
  if (ShellAppState.PauseRequested) WaitOutPause();
  if (!console->Enabled) return EFI_DEVICE_ERROR;
  FollowModeChange(console);
  // Page ends need the screen's size, which a console without buffers could not give.
  if (ShellAppState.PageBreakOn && HasBuffers(console)) return OutputWithPageBreak(String, console);
  return ForwardAndRecord(String, console);
}

EFI_STATUS EFIAPI ScrollbackTestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                       const CHAR16* String) {
  SCROLLBACK_CONSOLE* console = ConsoleOf(This);
  return console->WrappedTextOut->TestString(console->WrappedTextOut, String);
}

EFI_STATUS EFIAPI ScrollbackQueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber,
                                      UINTN* Columns, UINTN* Rows) {
  SCROLLBACK_CONSOLE* console = ConsoleOf(This);
  return console->WrappedTextOut->QueryMode(console->WrappedTextOut, ModeNumber, Columns, Rows);
}

EFI_STATUS EFIAPI ScrollbackSetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber) {
  SCROLLBACK_CONSOLE* console = ConsoleOf(This);
  const EFI_STATUS status = console->WrappedTextOut->SetMode(console->WrappedTextOut, ModeNumber);
  if (!EFI_ERROR(status)) ResizeScrollbackBuffers(console);
  return status;
}

EFI_STATUS EFIAPI ScrollbackSetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute) {
  SCROLLBACK_CONSOLE* console = ConsoleOf(This);
  const EFI_STATUS status =
      console->WrappedTextOut->SetAttribute(console->WrappedTextOut, Attribute);
  if (!EFI_ERROR(status)) console->RecordedMode.Attribute = static_cast<INT32>(Attribute);
  return status;
}

EFI_STATUS EFIAPI ScrollbackClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  if (NoConsoleOut()) return EFI_UNSUPPORTED;
  SCROLLBACK_CONSOLE* console = ConsoleOf(This);
  const EFI_STATUS status = console->WrappedTextOut->ClearScreen(console->WrappedTextOut);
  if (EFI_ERROR(status)) return status;
  FollowModeChange(console);
  if (!HasBuffers(console)) return status;
  const INT32 attribute = console->WrappedTextOut->Mode->Attribute;
  for (UINTN row = console->LiveTopRow; row < TotalRows(console); ++row) {
    CHAR16* chars = CharRow(console, row);
    INT32* attrs = AttrRow(console, row);
    for (UINTN i = 0; i < console->ColumnsPerScreen; ++i) {
      chars[i] = BLANK;
      attrs[i] = attribute;
    }
  }
  console->RecordedMode.CursorColumn = 0;
  console->RecordedMode.CursorRow = static_cast<INT32>(console->LiveTopRow);
  return status;
}

EFI_STATUS EFIAPI ScrollbackSetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Column,
                                              UINTN Row) {
  if (NoConsoleOut()) return EFI_UNSUPPORTED;
  SCROLLBACK_CONSOLE* console = ConsoleOf(This);
  const EFI_STATUS status =
      console->WrappedTextOut->SetCursorPosition(console->WrappedTextOut, Column, Row);
  if (EFI_ERROR(status)) return status;
  FollowModeChange(console);
  console->RecordedMode.CursorColumn = static_cast<INT32>(Column);
  console->RecordedMode.CursorRow = static_cast<INT32>(Row + console->LiveTopRow);
  return status;
}

EFI_STATUS EFIAPI ScrollbackEnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Visible) {
  SCROLLBACK_CONSOLE* console = ConsoleOf(This);
  const EFI_STATUS status = console->WrappedTextOut->EnableCursor(console->WrappedTextOut, Visible);
  if (!EFI_ERROR(status)) console->RecordedMode.CursorVisible = Visible;
  return status;
}

}  // namespace

EFI_STATUS InstallScrollbackConsole(UINT64 Screens, SCROLLBACK_CONSOLE** Console) {
  if (Console == nullptr) return EFI_INVALID_PARAMETER;
  *Console = nullptr;
  if (gST->ConOut == nullptr || gST->ConOut->Mode == nullptr) return EFI_UNSUPPORTED;
  auto* console = static_cast<SCROLLBACK_CONSOLE*>(PoolAllocateZeroed(sizeof(SCROLLBACK_CONSOLE)));
  if (console == nullptr) return EFI_OUT_OF_RESOURCES;
  console->Signature = SCROLLBACK_CONSOLE_SIGNATURE;
  console->WrappedTextOut = gST->ConOut;
  console->WrappedHandle = gST->ConsoleOutHandle;
  // The live screen is always kept, whatever the build asks for.
  console->ScreenCount = Screens == 0 ? 1 : static_cast<UINTN>(Screens);
  console->TextOut = {ScrollbackReset,       ScrollbackOutputString,      ScrollbackTestString,
                      ScrollbackQueryMode,   ScrollbackSetMode,           ScrollbackSetAttribute,
                      ScrollbackClearScreen, ScrollbackSetCursorPosition, ScrollbackEnableCursor,
                      gST->ConOut->Mode};
  console->Enabled = TRUE;
  // A console that cannot tell its size, or whose history does not fit in memory, still gets
  // the shell: everything is forwarded, with nothing kept and no page ends.
  ResizeScrollbackBuffers(console);
  EFI_HANDLE handle = gImageHandle;
  const EFI_STATUS status = gBS->InstallProtocolInterface(
      &handle, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &console->TextOut);
  if (EFI_ERROR(status)) {
    FreeBuffers(console);
    PoolFree(console);
    return status;
  }
  gST->ConsoleOutHandle = gImageHandle;
  gST->ConOut = &console->TextOut;
  *Console = console;
  return EFI_SUCCESS;
}

EFI_STATUS RemoveScrollbackConsole(SCROLLBACK_CONSOLE* Console) {
  if (Console == nullptr) return EFI_SUCCESS;
  gST->ConsoleOutHandle = Console->WrappedHandle;
  gST->ConOut = Console->WrappedTextOut;
  FreeBuffers(Console);
  return gBS->UninstallProtocolInterface(gImageHandle, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID,
                                         &Console->TextOut);
}

VOID ResumeScrollbackConsole(SCROLLBACK_CONSOLE* Console) {
  if (Console == nullptr) return;
  Console->Enabled = TRUE;
  Console->RowCounter = 0;
}

EFI_STATUS ResizeScrollbackBuffers(SCROLLBACK_CONSOLE* Console) {
  if (Console == nullptr) return EFI_SUCCESS;
  FreeBuffers(Console);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = Console->WrappedTextOut;
  // The mode is taken first, so that a mode whose rebuild fails is not tried again at every
  // call. The new buffers are empty: the live screen starts at their top.
  CopyBytes(&Console->RecordedMode, out->Mode, sizeof(EFI_SIMPLE_TEXT_OUTPUT_MODE));
  Console->LiveTopRow = 0;
  Console->ViewTopRow = 0;
  Console->RowsPerScreen = 0;
  Console->ColumnsPerScreen = 0;
  UINTN columns = 0;
  UINTN rows = 0;
  EFI_STATUS status =
      out->QueryMode(out, static_cast<UINTN>(Console->RecordedMode.Mode), &columns, &rows);
  if (EFI_ERROR(status)) return status;
  if (columns == 0 || rows == 0) return EFI_UNSUPPORTED;
  // A console may report any size at all; one whose buffers cannot even be sized is kept none.
  UINTN row_cells = 0;
  UINTN total = 0;
  UINTN char_size = 0;
  UINTN attr_size = 0;
  if (__builtin_add_overflow(columns, 2, &row_cells) ||
      __builtin_mul_overflow(rows, Console->ScreenCount, &total) ||
      __builtin_mul_overflow(row_cells, total, &char_size) ||
      __builtin_mul_overflow(char_size, sizeof(CHAR16), &char_size) ||
      __builtin_mul_overflow(columns, total, &attr_size) ||
      __builtin_mul_overflow(attr_size, sizeof(INT32), &attr_size))
    return EFI_OUT_OF_RESOURCES;
  Console->CharBuffer = static_cast<CHAR16*>(PoolAllocateZeroed(char_size));
  Console->AttrBuffer = static_cast<INT32*>(PoolAllocateZeroed(attr_size));
  if (Console->CharBuffer == nullptr || Console->AttrBuffer == nullptr) {
    FreeBuffers(Console);
    return EFI_OUT_OF_RESOURCES;
  }
  Console->CharBufferSize = char_size;
  Console->AttrBufferSize = attr_size;
  Console->ColumnsPerScreen = columns;
  Console->RowsPerScreen = rows;
  KeepCursorInside(Console);
  return EFI_SUCCESS;
}

EFI_STATUS RecordIntoScrollback(const CHAR16* Text, SCROLLBACK_CONSOLE* Console) {
  if (Console == nullptr || Text == nullptr || !HasBuffers(Console)) return EFI_SUCCESS;
  KeepCursorInside(Console);
  EFI_SIMPLE_TEXT_OUTPUT_MODE& mode = Console->RecordedMode;
  const INT32 columns = static_cast<INT32>(Console->ColumnsPerScreen);
  for (const CHAR16* c = Text; *c != 0; ++c) {
    if (*c == CHAR_BACKSPACE) {
      if (mode.CursorColumn > 0) --mode.CursorColumn;
    } else if (*c == CHAR_CARRIAGE_RETURN) {
      mode.CursorColumn = 0;
    } else if (*c == CHAR_LINEFEED) {
      RecordLineFeed(Console);
    } else {
      const UINTN row = static_cast<UINTN>(mode.CursorRow);
      const UINTN column = static_cast<UINTN>(mode.CursorColumn);
      CharRow(Console, row)[column] = *c;
      AttrRow(Console, row)[column] = mode.Attribute;
      // The row wraps as soon as it is full, as the screen's does.
      if (++mode.CursorColumn >= columns) {
        mode.CursorColumn = 0;
        RecordLineFeed(Console);
      }
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS ForwardAndRecord(const CHAR16* Text, SCROLLBACK_CONSOLE* Console) {
  if (Console == nullptr) return EFI_SUCCESS;
  const EFI_STATUS status = Console->WrappedTextOut->OutputString(Console->WrappedTextOut, Text);
  if (EFI_ERROR(status)) return status;
  RecordIntoScrollback(Text, Console);
  return status;
}

EFI_STATUS OutputWithPageBreak(const CHAR16* Text, SCROLLBACK_CONSOLE* Console) {
  if (Console == nullptr || Text == nullptr) return EFI_SUCCESS;
  auto* copy = static_cast<CHAR16*>(PoolDuplicate(Text, (WideLength(Text) + 1) * sizeof(CHAR16)));
  if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
  // The column is counted here and taken again from the console's own cursor after each piece
  // is printed; the console's mode record is only read, never written.
  const EFI_SIMPLE_TEXT_OUTPUT_MODE* mode = Console->WrappedTextOut->Mode;
  const UINTN columns = Console->ColumnsPerScreen;
  INT32 column = mode->CursorColumn;
  CHAR16* piece = copy;
  for (CHAR16* c = copy; *c != 0; ++c) {
    BOOLEAN row_ends = FALSE;
    if (*c == CHAR_BACKSPACE) {
      if (column > 0) --column;
    } else if (*c == CHAR_CARRIAGE_RETURN) {
      column = 0;
    } else if (*c == CHAR_LINEFEED) {
      row_ends = TRUE;
    } else {
      // A row counts as full one character before the last column, so a page never holds
      // more than the screen shows; counting from a cursor already past that point ends the
      // row at once.
      ++column;
      row_ends = static_cast<UINTN>(column) + 1 >= columns;
    }
    if (!row_ends) continue;
    const CHAR16 next = c[1];
    c[1] = 0;
    ForwardAndRecord(piece, Console);
    c[1] = next;
    piece = c + 1;
    column = *c == CHAR_LINEFEED ? mode->CursorColumn : 0;
    ++Console->RowCounter;
    // A one-row screen still shows a row before it asks.
    if (Console->RowCounter + 1 >= Console->RowsPerScreen && EFI_ERROR(AskAtPageEnd())) {
      PoolFree(copy);
      return EFI_DEVICE_ERROR;
    }
  }
  if (*piece != 0) ForwardAndRecord(piece, Console);
  PoolFree(copy);
  return EFI_SUCCESS;
}

EFI_STATUS AskAtPageEnd() {
  SCROLLBACK_CONSOLE* console = ShellAppState.Scrollback;
  // The question's own output is neither counted nor paged.
  ShellAppState.PageBreakOn = FALSE;
  VOID* answer = nullptr;
  const EFI_STATUS status =
      AskUserHii(ASK_QUIT_CONTINUE, STR_SHELL_PAGE_END, ShellAppState.StringPackage, &answer);
  if (EFI_ERROR(status)) {
    // No answer can come (a console input at its end): the rest goes on without page breaks,
    // rather than putting the question again after every row. The next prompt, or a command
    // that asks for them, turns them on again, and the rows are counted afresh.
    ShellAppState.PageBreakOn = FALSE;
    if (console != nullptr) console->RowCounter = 0;
    PoolFree(answer);
    return status;
  }
  ShellAppState.PageBreakOn = TRUE;
  if (answer == nullptr) return EFI_NOT_FOUND;
  const ASK_ANSWER given = *static_cast<ASK_ANSWER*>(answer);
  PoolFree(answer);
  if (given == ANSWER_QUIT) {
    if (console != nullptr) console->Enabled = FALSE;
    return EFI_DEVICE_ERROR;
  }
  if (console != nullptr) console->RowCounter = 0;
  return EFI_SUCCESS;
}

EFI_STATUS RedrawFromScrollback(SCROLLBACK_CONSOLE* Console) {
  if (Console == nullptr || !HasBuffers(Console)) return EFI_SUCCESS;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = Console->WrappedTextOut;
  const INT32 shown_attribute = out->Mode->Attribute;
  out->EnableCursor(out, FALSE);
  out->SetCursorPosition(out, 0, 0);
  EFI_STATUS result = EFI_SUCCESS;
  const UINTN rows = Console->RowsPerScreen;
  for (UINTN r = 0; r < rows && Console->ViewTopRow + r < TotalRows(Console); ++r) {
    CHAR16* chars = CharRow(Console, Console->ViewTopRow + r);
    const INT32* attrs = AttrRow(Console, Console->ViewTopRow + r);
    // The bottom-right cell is never drawn: writing it would scroll the screen.
    const UINTN end = r + 1 == rows ? Console->ColumnsPerScreen - 1 : Console->ColumnsPerScreen;
    UINTN column = 0;
    while (column < end) {
      if (chars[column] == 0) {
        ++column;
        continue;
      }
      // A run of written cells of one attribute, printed as a text of its own.
      UINTN run_end = column + 1;
      while (run_end < end && chars[run_end] != 0 && attrs[run_end] == attrs[column]) ++run_end;
      const CHAR16 after = chars[run_end];
      chars[run_end] = 0;
      out->SetAttribute(out, static_cast<UINTN>(attrs[column]));
      out->SetCursorPosition(out, column, r);
      const EFI_STATUS status = out->OutputString(out, chars + column);
      chars[run_end] = after;
      if (EFI_ERROR(status)) result = status;
      column = run_end;
    }
  }
  if (Console->ViewTopRow == Console->LiveTopRow) {
    const EFI_SIMPLE_TEXT_OUTPUT_MODE& recorded = Console->RecordedMode;
    out->SetAttribute(out, static_cast<UINTN>(recorded.Attribute));
    out->SetCursorPosition(out, static_cast<UINTN>(recorded.CursorColumn),
                           static_cast<UINTN>(recorded.CursorRow) - Console->LiveTopRow);
    const EFI_STATUS status = out->EnableCursor(out, recorded.CursorVisible);
    if (EFI_ERROR(status)) result = status;
  } else {
    out->SetAttribute(out, static_cast<UINTN>(shown_attribute));
  }
  return result;
}

namespace {

// Clears the screen for a redraw of the view. The redraw never writes the bottom-right cell, so
// the clear gives it the attribute the view holds there.
VOID ClearForView(SCROLLBACK_CONSOLE* Console) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = Console->WrappedTextOut;
  const UINTN last_row = Console->ViewTopRow + Console->RowsPerScreen - 1;
  const UINTN last_column = Console->ColumnsPerScreen - 1;
  if (CharRow(Console, last_row)[last_column] != 0)
    out->SetAttribute(out, static_cast<UINTN>(AttrRow(Console, last_row)[last_column]));
  out->ClearScreen(out);
}

}  // namespace

EFI_STATUS ScrollbackPage(BOOLEAN Forward, UINTN Rows, SCROLLBACK_CONSOLE* Console) {
  if (Console == nullptr || !FollowGeometry(Console)) return EFI_SUCCESS;
  UINTN amount = Rows;
  if (Rows == 0) amount = Console->RowsPerScreen / 2;
  if (Rows == SCROLLBACK_FULL_SCREEN) amount = Console->RowsPerScreen;
  const UINTN room = Forward ? Console->LiveTopRow - Console->ViewTopRow : Console->ViewTopRow;
  if (amount > room) amount = room;
  if (amount == 0) return EFI_SUCCESS;
  Console->ViewTopRow = Forward ? Console->ViewTopRow + amount : Console->ViewTopRow - amount;
  ClearForView(Console);
  return RedrawFromScrollback(Console);
}

EFI_STATUS ScrollbackToLive(SCROLLBACK_CONSOLE* Console) {
  if (Console == nullptr || Console->ViewTopRow == Console->LiveTopRow) return EFI_SUCCESS;
  if (!FollowGeometry(Console)) return EFI_SUCCESS;
  Console->ViewTopRow = Console->LiveTopRow;
  // Cleared first: a cell the live screen never wrote must not keep what the older view showed
  // there.
  ClearForView(Console);
  return RedrawFromScrollback(Console);
}

// The scroll-back console: a text-output instance put in front of the firmware's console
// output for the shell's whole run. Every call is forwarded to the console that was there
// before; the text, with the attribute of each character, is recorded in a buffer of
// ScreenCount screens, which the line editor shows with PAGE UP and PAGE DOWN. The same instance
// stops at each page end while page breaks are on (ShellAppState.PageBreakOn) and waits for a
// key before writing more when Ctrl+S asked for a pause (ShellAppState.PauseRequested).
//
// The buffers are rebuilt, empty, whenever the mode changes: through SetMode or Reset, or under
// the shell (a display that changed its resolution), which is noticed at the next call.
//
// Every operation below that takes a console accepts NULL (none installed): it then does
// nothing and succeeds, so callers need not check.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/simple_text_output.h"

inline constexpr UINTN SCROLLBACK_CONSOLE_SIGNATURE = 0x44506f63;

// ScrollbackPage's row count for a whole screen; 0 asks for half a screen.
inline constexpr UINTN SCROLLBACK_FULL_SCREEN = ~static_cast<UINTN>(0);

// One record for the run, in ShellAppState.Scrollback. T = RowsPerScreen * ScreenCount rows in
// both buffers, and 0 <= ViewTopRow <= LiveTopRow <= T - RowsPerScreen. A character cell that
// holds 0 was never written and is never drawn.
struct SCROLLBACK_CONSOLE {
  UINTN Signature;  // SCROLLBACK_CONSOLE_SIGNATURE
  // The installed instance; its Mode points at the mode record of WrappedTextOut itself (shared,
  // not a copy), so whoever reads the system table's ConOut->Mode sees the real console.
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL TextOut;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* WrappedTextOut;  // ConOut at installation; every call goes on
  EFI_HANDLE WrappedHandle;                         // ConsoleOutHandle at installation
  UINTN ScreenCount;                                // screens of history kept
  // Owned: ColumnsPerScreen + 2 cells per row, for T rows; the two extra cells of a row are
  // never written and end it as a string.
  CHAR16* CharBuffer;
  UINTN CharBufferSize;  // in bytes
  UINTN LiveTopRow;      // buffer row on the top screen row of the live screen
  UINTN ViewTopRow;      // buffer row on the top screen row now; LiveTopRow when live
  UINTN RowsPerScreen;
  UINTN ColumnsPerScreen;
  INT32* AttrBuffer;     // owned: one attribute per cell, ColumnsPerScreen per row, T rows
  UINTN AttrBufferSize;  // in bytes
  // The recorder's own state: the attribute given to recorded characters, the cursor column,
  // the cursor row as a row of the whole buffer (LiveTopRow + the screen row) and whether the
  // cursor is shown.
  EFI_SIMPLE_TEXT_OUTPUT_MODE RecordedMode;
  BOOLEAN Enabled;   // output allowed; cleared by a 'Q' answer at a page end
  UINTN RowCounter;  // rows written since the last prompt or continue answer, for page breaks
};

// Puts the console in front of the system table's ConOut (and ConsoleOutHandle), installed as
// the text-output protocol on the shell's image handle, keeping Screens screens of history.
// *Console receives the new record, owned by the caller until RemoveScrollbackConsole, or NULL
// on failure; the failures of the record's allocation or the protocol installation are
// returned and leave the system table unchanged. A console whose size cannot be had (or whose
// history does not fit in memory) gets the console all the same, keeping nothing.
EFI_STATUS InstallScrollbackConsole(UINT64 Screens, SCROLLBACK_CONSOLE** Console);
// Puts the firmware's console output back and frees both buffers; the status of the
// protocol's uninstallation. The caller then frees the record (FreePool).
EFI_STATUS RemoveScrollbackConsole(SCROLLBACK_CONSOLE* Console);
// Before each prompt: output is allowed again (after a 'Q' answer) and the page-end row count
// starts afresh.
VOID ResumeScrollbackConsole(SCROLLBACK_CONSOLE* Console);

// Moves the view Rows rows towards the live screen (Forward) or back into the history: 0 is half
// a screen, SCROLLBACK_FULL_SCREEN a whole one; it stops at the oldest row and at the live
// screen. Clears the screen and redraws it from the buffer; success when nothing moved (the
// screen is then untouched), else the status of the redraw.
EFI_STATUS ScrollbackPage(BOOLEAN Forward, UINTN Rows, SCROLLBACK_CONSOLE* Console);
// Shows the live screen again, with the cursor and attribute as they were; success when it is
// already shown, else the status of the redraw.
EFI_STATUS ScrollbackToLive(SCROLLBACK_CONSOLE* Console);
// Draws the screen rows from ViewTopRow on the wrapped console; success, or the last failure of
// an output call (a failure does not stop the drawing).
EFI_STATUS RedrawFromScrollback(SCROLLBACK_CONSOLE* Console);
// Replaces both buffers with empty ones for the current mode's geometry; success, the QueryMode
// failure, or EFI_OUT_OF_RESOURCES (the console then has no buffers and records nothing).
EFI_STATUS ResizeScrollbackBuffers(SCROLLBACK_CONSOLE* Console);
// Records Text as the screen would show it (wrapping at the last column, dropping the oldest row
// when the buffer is full); always success.
EFI_STATUS RecordIntoScrollback(const CHAR16* Text, SCROLLBACK_CONSOLE* Console);
// Writes Text on the wrapped console and records it when that succeeded; the forwarded status.
EFI_STATUS ForwardAndRecord(const CHAR16* Text, SCROLLBACK_CONSOLE* Console);
// Writes Text row by row, asking at each page end whether to go on; success,
// EFI_OUT_OF_RESOURCES, or EFI_DEVICE_ERROR when the answer was 'Q' or the question failed.
EFI_STATUS OutputWithPageBreak(const CHAR16* Text, SCROLLBACK_CONSOLE* Console);
// The page-end question for ShellAppState.Scrollback: success (go on, the row count starts
// again), EFI_NOT_FOUND when no answer came back, EFI_DEVICE_ERROR after 'Q' (output is then
// refused until the next prompt), or the prompt's own failure (page breaks are then off, the row
// count starting again, so that a console input at its end is not asked after every row).
EFI_STATUS AskAtPageEnd();

// The line editor: the Read member of the console's standard input. It edits one line in place
// on the screen, over as many rows as the line needs: insert and overwrite (Insert toggles
// ShellAppState.InsertOn, which the next line keeps), the cursor keys, Home, End, Backspace,
// Delete, ESC (empties the line), Up and Down through the history, F7 (the numbered history),
// TAB (file-name completion, line_completion.h) and Page Up and Page Down through the scroll-back.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/simple_file_system.h"

// Waits for keys on the system table's ConIn, draws the line on its ConOut, and returns after
// ENTER with the line, terminated, at the start of Buffer and *BufferSize set to its size in
// bytes without the terminator; a line that is not empty is remembered in the history. F7 shows
// the history and returns an empty line. The line holds fewer characters than the screen has
// from the prompt's end to the end of its last row but one (a screen with fewer than 80 cells
// there takes 79, scrolling), and fewer than *BufferSize / 2; nothing is written into Buffer
// past that. A size below 4 bytes: EFI_BUFFER_TOO_SMALL with *BufferSize set to 4. A failing wait for
// a key ends the read with that status. A key read that finds no key (EFI_NOT_READY) is passed
// over; any other failure is the end of the input: the line typed so far is returned as ENTER
// would return it, and with nothing typed the read ends with that failure.
EFI_STATUS EFIAPI ReadEditedLine(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);

// The cell before (Column, Row) on a screen TotalColumns wide: the last column of the row above
// from column 0, never above row 0.
VOID StepCursorBack(UINTN TotalColumns, UINTN* Column, UINTN* Row);
// The cell after (Column, Row): column 0 of the next row from the last column, never below row
// TotalRows - 1.
VOID StepCursorForward(UINTN TotalColumns, UINTN TotalRows, UINTN* Column, UINTN* Row);

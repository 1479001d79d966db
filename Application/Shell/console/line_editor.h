// Reading one line typed at the console: the Read member of the console's standard input.
//
// Not built yet: the line editor proper (cursor keys, history recall, insert and overwrite,
// file-name completion, paging). A plain line reader stands in with the same contract:
// printable characters, Backspace and Enter; every other key is passed over.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/simple_file_system.h"

// Waits for keys on the system table's ConIn, echoes them on its ConOut, and returns after ENTER
// with the line, terminated, at the start of Buffer and *BufferSize set to the line's size in
// bytes without the terminator. The line holds at most *BufferSize / 2 - 1 characters. A size
// below 4 bytes: EFI_BUFFER_TOO_SMALL with *BufferSize set to 4. A failing wait for a key ends
// the read with that status.
EFI_STATUS EFIAPI ReadEditedLine(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);

// cp [-r] [-q] src [src...] [dst]: copies files, or whole directory trees with -r, into a
// destination directory or onto a destination file, asking before it overwrites unless -q is
// given or a script runs.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS CpCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Copies every byte of From, from its current position, to To, from its current position, in
// blocks as large as the pool allows; *Written receives the bytes written. The first failed
// read or write ends it with that failure; a write that takes fewer bytes than it was given
// counts as EFI_VOLUME_FULL.
EFI_STATUS CopyFileBytes(SHELL_FILE_HANDLE From, SHELL_FILE_HANDLE To, UINT64* Written);

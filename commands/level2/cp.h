// cp [-r] [-q] src [src...] [dst]: copies files, or whole directory trees with -r, into a
// destination directory or onto a destination file, asking before it overwrites unless -q is
// given or a script runs.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS CpCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

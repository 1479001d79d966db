// `for` and `endfor`: loops in scripts. A `for` line keeps its loop's state (FOR_LOOP_STATE,
// for_items.h) on its own script line and sets the index variable for the lines of its body;
// `endfor` sends the script back to its `for` line, which takes the next value or, when the
// values are used up, sends the script past the `endfor`.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS ForCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
SHELL_STATUS EndforCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

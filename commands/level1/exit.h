// `exit [/b] [exit-code]`: ends the shell, or with "/b" in a script only that script.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS ExitCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// pause [-q]: inside a script, waits for a key; "q" ends the running script.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS PauseCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// reset [-w [text]] or [-s [text]] or [-c [text]]: a warm reset, a shutdown or a cold reset (the
// default) through the firmware's ResetSystem, which is handed the text.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS ResetCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// getmtc: prints the firmware's next monotonic count in sixteen hexadecimal digits.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS GetmtcCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// `stall time`: waits the given number of microseconds.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS StallCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

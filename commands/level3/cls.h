// cls [color]: clears the console, with a digit 0 to 7 first setting that background and the
// complementary bright foreground, which stay in force after the command.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS ClsCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// The test build's command set: registered into the shell's command registry like any set.
#pragma once
#include "uefi/base.h"
#include "uefi/system_table.h"

EFI_STATUS TestCommandsOnLoad(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
EFI_STATUS TestCommandsOnUnload(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

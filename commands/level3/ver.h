// ver [-s|-terse]: prints the shell's support level and version and the firmware's UEFI
// revision, vendor and own revision; "-_pa" and "-tesn" answer two build queries (the word width
// and the version of the virtual-machine product the build was made for).
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS VerCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// cd [path]: prints the current directory, or changes it: relative to it, from the root of the
// current mapping, or on another mapping, whose directory changes without making it current.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS CdCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

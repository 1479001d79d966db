// set [-v] [sname [value]], set [-d sname]: lists the shell variables, shows one, stores one
// (volatile with -v) or deletes one.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS SetCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

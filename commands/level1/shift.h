// `shift`: the running script's arguments move down by one ("%1" becomes "%0").
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS ShiftCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

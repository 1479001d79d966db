// `goto label`: the running script goes on after the line that holds ":label".
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS GotoCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

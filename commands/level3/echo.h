// echo [-on|-off] [message]: switches whether script lines are shown before they run, tells
// which it is, or prints its words with one blank between them.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS EchoCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

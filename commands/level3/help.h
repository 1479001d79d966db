// help: lists the registered commands with the one-line description of each, shows chosen
// sections of the manual pages of the commands a name or a wildcard pattern matches (an alias
// standing for its command), or shows the table of the command line's special characters.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS HelpCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

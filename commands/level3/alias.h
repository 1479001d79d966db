// alias [-d|-v] [alias-name] [command-name]: lists, defines and deletes aliases, which the shell
// keeps as variables under the alias GUID (non-volatile unless "-v" is given).
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

// Prints one line per alias, in the order the variable store gives them: a star for a volatile
// one (the built-in aliases are stored volatile but shown without it), the name right-aligned in
// ten columns and the command text. SHELL_SUCCESS, also when there is no alias;
// SHELL_OUT_OF_RESOURCES, with nothing printed, when there is no memory for the walk.
SHELL_STATUS ListAliasesWithFlags();

SHELL_STATUS AliasCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

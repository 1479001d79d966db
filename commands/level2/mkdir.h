// mkdir dir [dir...]: creates each directory in turn, inside a directory that exists already,
// and stops at the first that exists already or cannot be created.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS MkdirCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

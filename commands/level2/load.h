// load [-nc] file [file...]: loads each driver image the words match (wildcards allowed), starts
// it and, unless "-nc" is given, connects every controller so that the new driver can bind.
// Images that are not drivers of this machine are refused: a file that is no image of this
// width, and an application, which is ended without being started.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

// Loads and starts the driver image FullName (a shell path), printing the outcome, then, with
// Connect, connects every controller. The load's, the start's or the connect's failure.
EFI_STATUS LoadDriverImage(const CHAR16* FullName, BOOLEAN Connect);

// ConnectController, recursive and with no driver named, on every handle there is. Single
// failures do not count: EFI_SUCCESS, or the failure to list the handles.
EFI_STATUS ConnectEveryController();

SHELL_STATUS LoadCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

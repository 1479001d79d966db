// date [mm/dd/[yy]yy] [-sfo]: shows the firmware clock's date, or sets it (above support level 2).
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS DateCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Sets the clock's month, day and year from a date word, the rest of the clock as it is.
// SHELL_SUCCESS; SHELL_INVALID_PARAMETER for a word of another form or a date the firmware
// refuses; SHELL_DEVICE_ERROR, after a warning, when the clock cannot be read;
// SHELL_OUT_OF_RESOURCES.
SHELL_STATUS ApplyDateText(const CHAR16* Text);

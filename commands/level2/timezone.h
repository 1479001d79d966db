// timezone [-s hh:mm | -l] [-f]: shows the firmware clock's time zone, lists the zones it may be
// set to, or sets one of them (above support level 2).
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS TimezoneCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Sets the clock's zone from "[-]hh:mm" when the zone is one of the listed ones.
// SHELL_SUCCESS; SHELL_INVALID_PARAMETER for another form, an unlisted zone or a refusal of the
// firmware; SHELL_DEVICE_ERROR, after a warning, when the clock cannot be read;
// SHELL_OUT_OF_RESOURCES.
SHELL_STATUS ApplyZoneText(const CHAR16* Text);

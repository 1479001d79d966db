// time [hh:mm[:ss]] [-tz tz] [-d dl]: shows the firmware clock's time of day with its zone and,
// with -d, its daylight flags; or sets any of them (above support level 2).
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS TimeCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Sets the clock from a time word (or none), a TimeZone (ZONE_UNCHANGED, or anything outside
// -1440..1440 but EFI_UNSPECIFIED_TIMEZONE, leaves it) and a Daylight (DAYLIGHT_UNCHANGED leaves
// it), the rest as it is. SHELL_SUCCESS; SHELL_INVALID_PARAMETER for a word of another form, bad
// daylight bits or a time the firmware refuses; SHELL_DEVICE_ERROR, after a warning, when the
// clock cannot be read; SHELL_OUT_OF_RESOURCES.
SHELL_STATUS ApplyTimeText(const CHAR16* Text, INT16 TimeZone, UINT8 Daylight);

// The clock as `date`, `time` and `timezone` read and write it: the whole record through the
// runtime services, with the firmware's failures told to the user.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/time.h"

// GetTime without capabilities. On failure prints the warning naming "gRT->GetTime" and its
// status, and returns SHELL_DEVICE_ERROR; the record is then not to be used.
SHELL_STATUS ReadClock(EFI_TIME* Time);

// SetTime with the whole record. SHELL_SUCCESS, or SHELL_INVALID_PARAMETER when the firmware
// refuses: silently when it refuses the values, and after the warning naming "gRT->SetTime" and
// its status when it fails for another reason (a clock that cannot be set), so the user learns
// that the word was not at fault.
SHELL_STATUS WriteClock(const EFI_TIME* Time);

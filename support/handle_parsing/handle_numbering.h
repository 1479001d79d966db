// Small, stable numbers for handles: the driver and debug commands show handles by number and
// accept numbers on their command lines. Numbers start at 1, are given once per run and are
// never reused, even after a handle disappears.
#pragma once
#include "uefi/base.h"

// Numbers every handle of the system in the firmware's buffer order, once per run; does nothing
// when numbering was already done. When the firmware cannot list the handles, handles are
// numbered one by one as HandleToNumber meets them.
EFI_STATUS NumberAllHandles();
// The handle's number, giving the next number to a handle not yet seen; 0 only for NULL.
UINT64 HandleToNumber(EFI_HANDLE Handle);
// The handle that carries Number, or NULL; never gives new numbers.
EFI_HANDLE NumberToHandle(UINT64 Number);

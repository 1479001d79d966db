// Small, stable numbers for handles: the driver and debug commands show handles by number and
// accept numbers on their command lines. Numbers start at 1, are given once per run and are
// never reused, even after a handle disappears.
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"

struct HANDLE_NUMBER_ENTRY {
  LIST_ENTRY Link;
  EFI_HANDLE Handle;
  UINT64 Number;  // from 1
};

struct HANDLE_NUMBERING {
  LIST_ENTRY Entries;  // HANDLE_NUMBER_ENTRY, in the order the numbers were given
  UINT64 NextNumber;   // 0: numbering has not been done yet
};

// The library's single numbering record.
extern HANDLE_NUMBERING HandleNumbering;

// Numbers every handle of the system in the firmware's buffer order, once per run; does nothing
// when numbering was already done. When the firmware cannot list the handles, handles are
// numbered one by one as HandleToNumber meets them.
EFI_STATUS NumberAllHandles();
// The handle's number, giving the next number to a handle not yet seen; 0 only for NULL (and
// when no memory is left for a new entry).
UINT64 HandleToNumber(EFI_HANDLE Handle);
// The handle that carries Number, or NULL; never gives new numbers.
EFI_HANDLE NumberToHandle(UINT64 Number);
// Frees every entry and forgets that numbering was done: for the library's destructor, when
// the run ends, and for tests that start a new firmware.
void ForgetHandleNumbers();

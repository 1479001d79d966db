// Reading UEFI variables whole.
#pragma once
#include "uefi/base.h"

// Reads the variable into a new pool block that the caller frees with PoolFree. Two zero bytes
// follow the data (not counted in *Size), so a text variable of either width reads as
// terminated. Size and Attributes may be NULL. NULL when the variable is absent, cannot be read
// or memory is short.
VOID* ReadVariableAllocated(const CHAR16* Name, const EFI_GUID& Guid, UINTN* Size,
                            UINT32* Attributes);
// The same for a variable of the global variable GUID ("PlatformLang", "BootOrder"...).
VOID* ReadGlobalVariable(const CHAR16* Name, UINTN* Size = nullptr);

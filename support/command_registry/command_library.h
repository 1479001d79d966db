// The command library's constructor and destructor. Everything the library keeps (commands,
// built-in aliases, the script stack, the mappings, the open-file registry, the profile list, the
// echo and exit state) lives from the one to the other.
//
// The constructor runs after the library layer's and the handle library's and before the
// command sets', which register into it; the destructor runs after the command sets'.
#pragma once
#include "uefi/base.h"
#include "uefi/system_table.h"

// Empties every list, sets echo on and no exit request (the exit code is kept), and locates the
// shared collation: EFI_DEVICE_ERROR when there is none, else EFI_SUCCESS. The arguments are
// not used.
EFI_STATUS CommandLibraryOnLoad(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Frees everything the library holds and clears the shared protocol pointers and the current
// mapping. Always EFI_SUCCESS.
EFI_STATUS CommandLibraryOnUnload(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

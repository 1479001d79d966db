// The mappings: short names ending in ":" (FS0:, BLK3:) by which paths, current directories and
// the search path refer to devices. The command library creates the list empty at load and
// frees it at unload; the core's mapping functions and `map` walk and change it.
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"

struct MAPPING_RECORD {
  LIST_ENTRY Link;  // in MappingList, in the order added
  EFI_DEVICE_PATH_PROTOCOL* DevicePath;  // own copy
  CHAR16* MapName;  // own copy, with its ":"
  CHAR16* CurrentDirectory;  // own copy, or NULL while none was set
  UINT64 Flags;
};

// Names need not be unique: every lookup takes the first match.
extern LIST_ENTRY MappingList;
// The record of the current mapping, or NULL. Cleared whenever the list is emptied.
extern MAPPING_RECORD* CurrentMapping;

// Frees every record with its three texts and paths and clears CurrentMapping.
VOID FreeAllMappings();

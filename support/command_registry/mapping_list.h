// The mappings: short names ending in ":" (FS0:, BLK3:) by which paths, current directories and
// the search path refer to devices. The command library creates the list empty at load and
// frees it at unload; the core's mapping functions and `map` walk and change it.
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"

struct MAPPING_RECORD {
  LIST_ENTRY Link;                       // in MappingList, in the order added
  EFI_DEVICE_PATH_PROTOCOL* DevicePath;  // own copy
  CHAR16* MapName;                       // own copy, with its ":"
  CHAR16* CurrentDirectory;              // own copy, or NULL while none was set
  UINT64 Flags;
};

// Names need not be unique: every lookup takes the first match.
extern LIST_ENTRY MappingList;
// The record of the current mapping, or NULL. Cleared whenever the list is emptied.
extern MAPPING_RECORD* CurrentMapping;

// "FS%d:" (FALSE) or "BLK%d:" (TRUE) from the matching counter, which then advances; a new text
// the caller frees. The first names are FS0: and BLK0:.
CHAR16* NextMappingName(BOOLEAN BlockDevice);
// Sets both counters back to 0, so the next names are FS0: and BLK0: again.
VOID ResetMappingCounters();
// Appends a record with copies of Name (with its ":") and DevicePath; EFI_OUT_OF_RESOURCES, with
// nothing added, when a copy cannot be made (a NULL or malformed path included). With
// AddToPath, "path" (".\" while unset) gains Name's three search folders (\efi\tools\,
// \efi\boot\ and the root) through the bound shell's SetEnv, whose status is the result; the
// mapping stays added when that fails (EFI_NOT_READY while no shell is bound).
EFI_STATUS AddMapping(const CHAR16* Name, const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT64 Flags,
                      BOOLEAN AddToPath);
// The first record whose name equals Name without regard to case; Name carries its ":".
MAPPING_RECORD* FindMapping(const CHAR16* Name);

// Unlinks and frees one record with its texts and path; CurrentMapping is cleared when it was
// this record.
VOID FreeMappingRecord(MAPPING_RECORD* Record);
// Frees every record with its three texts and paths and clears CurrentMapping.
VOID FreeAllMappings();

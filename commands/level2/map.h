// map [-d sname]; map [-r] [-v] [-c] [-f] [-u] [-t type[,type...]] [sname]; map sname handle;
// map sname mapping: lists the mappings of the devices, filtered by name, kind or media type,
// deletes one, gives a device another name, rebuilds them, or maps the file systems that have
// none.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

// TRUE when each of the first Count characters of Text (fewer when it ends first) is an ASCII
// letter or digit; TRUE for an empty text.
BOOLEAN IsLetterDigitName(const CHAR16* Text, UINTN Count);

// Whether an item of the Separator-separated List matches Target: by MetaiMatch with Target as
// the pattern when UsePattern, else exactly. StripDigits first takes every decimal digit and
// ":" off each item's end. With Matched, the matching item goes out as a new text the caller
// frees.
BOOLEAN NameListHasMatch(const CHAR16* List, const CHAR16* Target, CHAR16** Matched,
                         BOOLEAN UsePattern, BOOLEAN StripDigits, CHAR16 Separator);

// The listing's filter over a device's name list (see map.cpp).
BOOLEAN MappingPassesFilter(const CHAR16* List, const CHAR16* Name, const CHAR16* TypePattern,
                            BOOLEAN DefaultKinds, BOOLEAN ConsistentKinds);

// "HardDisk", "CD-Rom", "Floppy" or "Unknown" from the set's package, as the first deciding node
// of the path says; a new text the caller frees (NULL without memory).
CHAR16* MediaTypeText(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
// TRUE when the path's first messaging node is SCSI or USB.
BOOLEAN DeviceLooksRemovable(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);

SHELL_STATUS MapCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

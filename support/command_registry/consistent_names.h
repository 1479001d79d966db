// Consistent mapping names: a name for every file system that depends only on the hardware it
// sits on and the device path below that hardware (HD0a65535a1:), so the same device keeps its
// name from boot to boot while the set of hardware paths stays the same.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"

// The identity paths of every device path in the system, distinct and sorted by text; a
// NULL-terminated array that owns its paths.
EFI_STATUS BuildIdentityTable(EFI_DEVICE_PATH_PROTOCOL*** Table);
VOID FreeIdentityTable(EFI_DEVICE_PATH_PROTOCOL** Table);
// A new name ending in ":", or NULL when the device's identity path is not in Table.
CHAR16* ConsistentMappingName(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                              EFI_DEVICE_PATH_PROTOCOL** Table);

// A node that identifies hardware: every hardware node, and every ACPI node except those of the
// legacy keyboard, parallel, serial and floppy controllers (PNP0301, PNP0401, PNP0501, PNP0604).
BOOLEAN IsIdentityNode(const EFI_DEVICE_PATH_PROTOCOL* Node);
// A new path of DevicePath's identity nodes, each preceded by one instance end node for every
// other node passed so far in the whole path (the count never goes back to 0), closed by an
// end node. NULL for no memory or a malformed path.
EFI_DEVICE_PATH_PROTOCOL* BuildIdentityPath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);

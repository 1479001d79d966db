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

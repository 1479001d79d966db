// Device paths of handles, through the boot services.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"

// The device path installed on Handle (not a copy: the firmware owns it), or NULL.
EFI_DEVICE_PATH_PROTOCOL* PathOfHandle(EFI_HANDLE Handle);
// A new path naming a file on a device: the device's path followed by one media file-path node
// holding FileName. Without a device path (or a NULL Device) the result is the file node alone,
// the relative form LoadImage accepts. NULL for no memory or a malformed device path.
EFI_DEVICE_PATH_PROTOCOL* PathForFile(EFI_HANDLE Device, const CHAR16* FileName);

#include "Application/Shell/mappings.h"

// Until the mapping services exist, every member answers "not available": EFI_UNSUPPORTED, or
// NULL where the member returns a pointer.

// filled in when the mapping services are built
const EFI_DEVICE_PATH_PROTOCOL* EFIAPI GetDevicePathFromMap(const CHAR16*) { return nullptr; }

// filled in when the mapping services are built
const CHAR16* EFIAPI GetMapFromDevicePath(EFI_DEVICE_PATH_PROTOCOL**) { return nullptr; }

// filled in when the mapping services are built
EFI_DEVICE_PATH_PROTOCOL* EFIAPI GetDevicePathFromFilePath(const CHAR16*) { return nullptr; }

// filled in when the mapping services are built
CHAR16* EFIAPI GetFilePathFromDevicePath(const EFI_DEVICE_PATH_PROTOCOL*) { return nullptr; }

// filled in when the mapping services are built
EFI_STATUS EFIAPI SetMap(const EFI_DEVICE_PATH_PROTOCOL*, const CHAR16*) {
  return EFI_UNSUPPORTED;
}

// filled in when the current directories are built
const CHAR16* EFIAPI GetCurDir(const CHAR16*) { return nullptr; }

// filled in when the current directories are built
EFI_STATUS EFIAPI SetCurDir(const CHAR16*, const CHAR16*) { return EFI_UNSUPPORTED; }

// filled in when the device names are built
EFI_STATUS EFIAPI GetDeviceName(EFI_HANDLE, EFI_SHELL_DEVICE_NAME_FLAGS, const CHAR8*,
                                CHAR16**) {
  return EFI_UNSUPPORTED;
}

// filled in when the mapping services are built
EFI_STATUS EFIAPI OpenRoot(const EFI_DEVICE_PATH_PROTOCOL*, SHELL_FILE_HANDLE*) {
  return EFI_UNSUPPORTED;
}

// filled in when the mapping services are built
EFI_STATUS EFIAPI OpenRootByHandle(EFI_HANDLE, SHELL_FILE_HANDLE*) { return EFI_UNSUPPORTED; }

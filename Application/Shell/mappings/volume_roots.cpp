// Root directories of volumes, opened for a caller and remembered under the volume's mapping
// names, so that GetFileName can tell which volume a root handle belongs to.
#include "Application/Shell/mappings/mappings.h"
#include "kit/platform_globals.h"
#include "support/command_registry/open_file_registry.h"
#include "uefi/protocol/simple_file_system.h"

EFI_STATUS EFIAPI OpenRoot(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                           SHELL_FILE_HANDLE* FileHandle) {
  if (FileHandle == nullptr) return EFI_INVALID_PARAMETER;
  EFI_HANDLE volume =
      LocateHandleOnPath(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, DevicePath, nullptr);
  if (volume == nullptr) return EFI_NOT_FOUND;
  return OpenRootByHandle(volume, FileHandle);
}

EFI_STATUS EFIAPI OpenRootByHandle(EFI_HANDLE DeviceHandle, SHELL_FILE_HANDLE* FileHandle) {
  if (FileHandle == nullptr) return EFI_INVALID_PARAMETER;
  if (DeviceHandle == nullptr) return EFI_NOT_FOUND;
  VOID* file_system = nullptr;
  VOID* path = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(DeviceHandle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &file_system,
                                  gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
      EFI_ERROR(gBS->OpenProtocol(DeviceHandle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path, gImageHandle,
                                  nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return EFI_NOT_FOUND;
  auto* volume = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*>(file_system);
  EFI_FILE_PROTOCOL* root = nullptr;
  EFI_STATUS status = volume->OpenVolume(volume, &root);
  if (EFI_ERROR(status)) return status;
  auto* walker = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
  // Without a mapping name the root is simply not remembered; it is still the caller's.
  RememberFileHandle(root, GetMapFromDevicePath(&walker));
  *FileHandle = root;
  return EFI_SUCCESS;
}

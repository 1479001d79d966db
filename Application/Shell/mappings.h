// Shell paths, mappings and current directories as the shell protocol offers them: the members
// SetMap, GetDevicePathFromMap, GetMapFromDevicePath, GetDevicePathFromFilePath,
// GetFilePathFromDevicePath, GetDeviceName, OpenRoot, OpenRootByHandle, GetCurDir and SetCurDir,
// with the shell protocol's signatures. Texts from GetMapFromDevicePath and GetCurDir belong to
// the shell (freed before the next prompt); GetDevicePathFromMap returns the mapping's own path.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/shell.h"

const EFI_DEVICE_PATH_PROTOCOL* EFIAPI GetDevicePathFromMap(const CHAR16* Mapping);
const CHAR16* EFIAPI GetMapFromDevicePath(EFI_DEVICE_PATH_PROTOCOL** DevicePath);
EFI_DEVICE_PATH_PROTOCOL* EFIAPI GetDevicePathFromFilePath(const CHAR16* Path);
CHAR16* EFIAPI GetFilePathFromDevicePath(const EFI_DEVICE_PATH_PROTOCOL* Path);
EFI_STATUS EFIAPI SetMap(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, const CHAR16* Mapping);
const CHAR16* EFIAPI GetCurDir(const CHAR16* FileSystemMapping);
EFI_STATUS EFIAPI SetCurDir(const CHAR16* FileSystem, const CHAR16* Dir);
EFI_STATUS EFIAPI GetDeviceName(EFI_HANDLE DeviceHandle, EFI_SHELL_DEVICE_NAME_FLAGS Flags,
                                const CHAR8* Language, CHAR16** BestDeviceName);
EFI_STATUS EFIAPI OpenRoot(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                           SHELL_FILE_HANDLE* FileHandle);
EFI_STATUS EFIAPI OpenRootByHandle(EFI_HANDLE DeviceHandle, SHELL_FILE_HANDLE* FileHandle);

// Shell paths, mappings and current directories as the shell protocol offers them: the members
// SetMap, GetDevicePathFromMap, GetMapFromDevicePath, GetDevicePathFromFilePath,
// GetFilePathFromDevicePath, GetDeviceName, OpenRoot, OpenRootByHandle, GetCurDir and SetCurDir,
// with the shell protocol's signatures. Texts from GetMapFromDevicePath and GetCurDir belong to
// the shell (freed before the next prompt); GetDevicePathFromMap returns the mapping's own path.
//
// A shell path is a mapping name with its ":" and a path on that volume (FS0:\efi\boot\x.efi);
// as a device path it is the volume's path, one media file-path node and the end node.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/shell.h"

// ---- mappings.cpp: the mapping list and translations between paths ----------------------------
// Adds (DevicePath given) or deletes (NULL) the mapping Mapping, a name ending in ":". A new
// record goes to the end of the list and replaces an earlier one of the same name. The device
// must carry a file system or block I/O. Deleting the current mapping leaves no current mapping
// (and no "cwd"); replacing it keeps the name current, at the new device's root.
EFI_STATUS EFIAPI SetMap(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, const CHAR16* Mapping);
// The device path of the mapping named Mapping (with or without its ":"), owned by the mapping.
const EFI_DEVICE_PATH_PROTOCOL* EFIAPI GetDevicePathFromMap(const CHAR16* Mapping);
// The names of every mapping of exactly this device, ";"-joined in list order; *DevicePath is
// moved to the path's end node. NULL when no mapping matches.
const CHAR16* EFIAPI GetMapFromDevicePath(EFI_DEVICE_PATH_PROTOCOL** DevicePath);
// The device path of a shell path (full, or relative to "cwd"); a new path the caller frees.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI GetDevicePathFromFilePath(const CHAR16* Path);
// The shell path of a file's device path (volume path, then only file-path nodes); a new text
// the caller frees.
CHAR16* EFIAPI GetFilePathFromDevicePath(const EFI_DEVICE_PATH_PROTOCOL* Path);

// TRUE when the path leads to a handle with the simple file system (block I/O) protocol, also a
// path that continues below that handle.
BOOLEAN DevicePathHasFileSystem(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
BOOLEAN DevicePathHasBlockIo(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
// The handle LocateDevicePath finds for Protocol on Path, or NULL; with Rest, the nodes of Path
// below that handle. Path itself is never written.
EFI_HANDLE LocateHandleOnPath(const EFI_GUID* Protocol, const EFI_DEVICE_PATH_PROTOCOL* Path,
                              const EFI_DEVICE_PATH_PROTOCOL** Rest);

// ---- current_directories.cpp -------------------------------------------------------------------
// "cwd" (FileSystemMapping NULL) or the named mapping with its directory (FS1:\tools\ ).
const CHAR16* EFIAPI GetCurDir(const CHAR16* FileSystemMapping);
// Without FileSystem: Dir is a full path, a bare mapping name or a path on the current mapping
// (from its root with a leading backslash, else from its current directory), and its mapping
// becomes current. With FileSystem: Dir is a directory from that mapping's root, and the current
// mapping stays. An empty Dir without a mapping name changes nothing.
EFI_STATUS EFIAPI SetCurDir(const CHAR16* FileSystem, const CHAR16* Dir);
// Writes "cwd" from CurrentMapping (its name and directory), or deletes it when there is none.
EFI_STATUS StoreCurrentDirectoryVariable();

// ---- device_names.cpp --------------------------------------------------------------------------
EFI_STATUS EFIAPI GetDeviceName(EFI_HANDLE DeviceHandle, EFI_SHELL_DEVICE_NAME_FLAGS Flags,
                                const CHAR8* Language, CHAR16** BestDeviceName);

// ---- volume_roots.cpp --------------------------------------------------------------------------
EFI_STATUS EFIAPI OpenRoot(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                           SHELL_FILE_HANDLE* FileHandle);
EFI_STATUS EFIAPI OpenRootByHandle(EFI_HANDLE DeviceHandle, SHELL_FILE_HANDLE* FileHandle);

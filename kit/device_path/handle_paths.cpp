/*
 * Finds the device path installed on a handle and builds new paths on it that name a file on the
 * device.
 */
#include "kit/device_path/handle_paths.h"

#include "kit/device_path/path_build.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"

EFI_DEVICE_PATH_PROTOCOL* PathOfHandle(EFI_HANDLE Handle) {
  if (Handle == nullptr || gBS == nullptr) return nullptr;
  VOID* path = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path))) return nullptr;
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
}

EFI_DEVICE_PATH_PROTOCOL* PathForFile(EFI_HANDLE Device, const CHAR16* FileName) {
  EFI_DEVICE_PATH_PROTOCOL* node = MakeFilePathNode(FileName);
  if (node == nullptr) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* path = PathAddNode(PathOfHandle(Device), node);
  // The join copies the node's bytes, so the temporary node is freed here whether or not a path
  // came back.
  PoolFree(node);
  return path;
}

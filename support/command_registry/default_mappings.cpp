#include "support/command_registry/default_mappings.h"

#include "kit/device_path/handle_paths.h"
#include "kit/memory/pool.h"
#include "support/command_registry/consistent_names.h"
#include "support/command_registry/mapping_list.h"
#include "support/handle_parsing/handle_relations.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/sorting.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

// The device paths installed on the handles (not copies; NULL for a handle without one), sorted
// by their text so that numbering follows the hardware rather than the order handles were made.
// Sets *Count; NULL when the array cannot be made.
EFI_DEVICE_PATH_PROTOCOL** SortedPathsOfHandles(const EFI_HANDLE* Handles, UINTN* Count) {
  UINTN count = 0;
  while (Handles[count] != nullptr) ++count;
  *Count = count;
  auto** paths = static_cast<EFI_DEVICE_PATH_PROTOCOL**>(
      PoolAllocateZeroed((count + 1) * sizeof(EFI_DEVICE_PATH_PROTOCOL*)));
  if (paths == nullptr) return nullptr;
  for (UINTN i = 0; i < count; ++i) paths[i] = PathOfHandle(Handles[i]);
  SortElements(paths, count, sizeof(paths[0]), CompareDevicePathsAsText);
  return paths;
}

// FS names (each entering "path") and consistent names, in sorted order. TRUE when the system
// has a file system at all.
BOOLEAN MapFileSystems() {
  EFI_HANDLE* handles = HandlesWithProtocol(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID);
  if (handles == nullptr) return FALSE;
  UINTN count = 0;
  EFI_DEVICE_PATH_PROTOCOL** paths = SortedPathsOfHandles(handles, &count);
  const BOOLEAN found = count != 0;
  if (paths != nullptr) {
    EFI_DEVICE_PATH_PROTOCOL** identities = nullptr;
    BuildIdentityTable(&identities);
    for (UINTN i = 0; i < count; ++i) {
      // A handle without a path still uses up its number, so the names of the others do not
      // depend on whether it has one.
      CHAR16* name = NextMappingName(FALSE);
      if (name != nullptr) AddMapping(name, paths[i], 0, TRUE);
      PoolFree(name);
      if (paths[i] == nullptr) continue;
      CHAR16* consistent = ConsistentMappingName(paths[i], identities);
      if (consistent != nullptr) AddMapping(consistent, paths[i], 0, FALSE);
      PoolFree(consistent);
    }
    FreeIdentityTable(identities);
    PoolFree(paths);
  }
  PoolFree(handles);
  return found;
}

// BLK names, in sorted order. TRUE when the system has a block device at all.
BOOLEAN MapBlockDevices() {
  EFI_HANDLE* handles = HandlesWithProtocol(&EFI_BLOCK_IO_PROTOCOL_GUID);
  if (handles == nullptr) return FALSE;
  UINTN count = 0;
  EFI_DEVICE_PATH_PROTOCOL** paths = SortedPathsOfHandles(handles, &count);
  const BOOLEAN found = count != 0;
  if (paths != nullptr) {
    for (UINTN i = 0; i < count; ++i) {
      CHAR16* name = NextMappingName(TRUE);
      if (name != nullptr) AddMapping(name, paths[i], 0, FALSE);
      PoolFree(name);
    }
    PoolFree(paths);
  }
  PoolFree(handles);
  return found;
}

}  // namespace

EFI_STATUS BuildDefaultMappings() {
  ResetMappingCounters();
  // Every file system found below writes its folders into "path" anew.
  if (BoundShell != nullptr) BoundShell->SetEnv(u"path", u"", TRUE);
  FreeAllMappings();
  const BOOLEAN file_systems = MapFileSystems();
  const BOOLEAN block_devices = MapBlockDevices();
  return file_systems || block_devices ? EFI_SUCCESS : EFI_NOT_FOUND;
}

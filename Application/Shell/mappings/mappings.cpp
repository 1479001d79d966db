#include "Application/Shell/mappings/mappings.h"

#include "Application/Shell/session/deferred_frees.h"
#include "Application/Shell/environment/shell_variables.h"
#include "kit/device_path/handle_paths.h"
#include "kit/device_path/path_nodes.h"
#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/mapping_list.h"
#include "support/shell_layer/growing_text.h"
#include "support/shell_layer/path_services.h"
#include "support/shell_layer/sorting.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

BOOLEAN IsMappingName(const CHAR16* Mapping) {
  const UINTN length = WideLength(Mapping);
  return length > 0 && Mapping[length - 1] == u':';
}

MAPPING_RECORD* MappingOfLink(LIST_ENTRY* Link) {
  return RecordFromLink<MAPPING_RECORD, &MAPPING_RECORD::Link>(Link);
}

EFI_STATUS DeleteMapping(const CHAR16* Mapping) {
  if (IsListEmpty(&MappingList)) return EFI_NOT_FOUND;
  MAPPING_RECORD* record = FindMapping(Mapping);
  if (record == nullptr) return EFI_NOT_FOUND;
  const BOOLEAN was_current = record == CurrentMapping;
  FreeMappingRecord(record);
  // With its mapping gone the current directory names nothing; a "cwd" left behind would still
  // show in the prompt and steer relative paths to a volume that no longer has a name.
  if (was_current) StoreCurrentDirectoryVariable();
  return EFI_SUCCESS;
}

// The volume part of a file path's device path as shell-path text: each media file-path node
// adds its text with one backslash between the parts. NULL when another kind of node follows the
// volume (the path names no file on it) or memory runs out.
CHAR16* AppendFileNodes(CHAR16* Text, const EFI_DEVICE_PATH_PROTOCOL* Nodes) {
  PoolHolder<CHAR16> text(Text);
  if (!text) return nullptr;
  UINTN tracked = (WideLength(text.Get()) + 1) * sizeof(CHAR16);
  for (const EFI_DEVICE_PATH_PROTOCOL* node = Nodes; !IsPathEnd(node); node = NextPathNode(node)) {
    if (PathNodeType(node) != MEDIA_DEVICE_PATH || PathNodeSubType(node) != MEDIA_FILEPATH_DP)
      return nullptr;
    // Nodes are byte-packed, so the name is copied out before it is read as CHAR16s.
    const UINTN characters = (PathNodeLength(node) - SIZE_OF_FILEPATH_DEVICE_PATH) / sizeof(CHAR16);
    PoolHolder<CHAR16> name(static_cast<CHAR16*>(PoolAllocate((characters + 1) * sizeof(CHAR16))));
    if (!name) return nullptr;
    CopyBytes(name.Get(), reinterpret_cast<const UINT8*>(node) + SIZE_OF_FILEPATH_DEVICE_PATH,
              characters * sizeof(CHAR16));
    name.Get()[characters] = 0;
    // Exactly one backslash joins the parts. A node's text usually brings its own, and a second
    // one would give a path (FS0:\\efi) that no longer compares equal to the same file named
    // the usual way.
    const UINTN length = WideLength(text.Get());
    const BOOLEAN ends_with_separator = length > 0 && text.Get()[length - 1] == u'\\';
    const CHAR16* part = name.Get();
    if (ends_with_separator && part[0] == u'\\') ++part;
    // A failed append frees the text and leaves the holder empty.
    if (!ends_with_separator && part[0] != u'\\')
      AppendGrowingText(text.InOut(), &tracked, u"\\", 0);
    if (text) AppendGrowingText(text.InOut(), &tracked, part, 0);
    if (!text) return nullptr;
  }
  return text.Release();
}

// A full shell path (with its mapping name) as the volume's device path and one file-path node.
EFI_DEVICE_PATH_PROTOCOL* DevicePathOfFullPath(const CHAR16* Path) {
  const CHAR16* colon = WideFind(Path, u":");
  if (colon == nullptr) return nullptr;
  PoolHolder<CHAR16> map_name(WideDuplicateN(Path, static_cast<UINTN>(colon - Path) + 1));
  if (!map_name) return nullptr;
  EFI_HANDLE volume = LocateHandleOnPath(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
                                         GetDevicePathFromMap(map_name.Get()), nullptr);
  if (volume == nullptr) return nullptr;
  return PathForFile(volume, colon[1] != 0 ? colon + 1 : u"\\");
}

}  // namespace

EFI_HANDLE LocateHandleOnPath(const EFI_GUID* Protocol, const EFI_DEVICE_PATH_PROTOCOL* Path,
                              const EFI_DEVICE_PATH_PROTOCOL** Rest) {
  if (Path == nullptr || gBS == nullptr) return nullptr;
  // LocateDevicePath only moves the pointer it is given; the path stays as it is.
  auto* walker = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(Path);
  EFI_HANDLE handle = nullptr;
  if (EFI_ERROR(gBS->LocateDevicePath(Protocol, &walker, &handle))) return nullptr;
  if (Rest != nullptr) *Rest = walker;
  return handle;
}

BOOLEAN DevicePathHasFileSystem(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  return LocateHandleOnPath(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, DevicePath, nullptr) != nullptr;
}

BOOLEAN DevicePathHasBlockIo(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  return LocateHandleOnPath(&EFI_BLOCK_IO_PROTOCOL_GUID, DevicePath, nullptr) != nullptr;
}

EFI_STATUS EFIAPI SetMap(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, const CHAR16* Mapping) {
  if (!IsMappingName(Mapping)) return EFI_INVALID_PARAMETER;
  if (DevicePath == nullptr) return DeleteMapping(Mapping);
  if (!DevicePathHasFileSystem(DevicePath) && !DevicePathHasBlockIo(DevicePath))
    return EFI_INVALID_PARAMETER;
  // The new record is added before the old one goes: a failed add keeps the old mapping, and
  // a caller may pass the old record's own path or name (GetDevicePathFromMap gives it out).
  MAPPING_RECORD* replaced = IsListEmpty(&MappingList) ? nullptr : FindMapping(Mapping);
  EFI_STATUS status = AddMapping(Mapping, DevicePath, 0, FALSE);
  if (EFI_ERROR(status) || replaced == nullptr) return status;
  const BOOLEAN was_current = replaced == CurrentMapping;
  FreeMappingRecord(replaced);
  if (was_current) {
    // The name stays current, at the root of the device it names now.
    MAPPING_RECORD* added = MappingOfLink(GetLastNode(&MappingList));
    added->CurrentDirectory = WideDuplicate(u"\\");
    CurrentMapping = added;
    StoreCurrentDirectoryVariable();
  }
  return status;
}

const EFI_DEVICE_PATH_PROTOCOL* EFIAPI GetDevicePathFromMap(const CHAR16* Mapping) {
  if (Mapping == nullptr || Mapping[0] == 0) return nullptr;
  const UINTN length = WideLength(Mapping);
  PoolHolder<CHAR16> name(static_cast<CHAR16*>(PoolAllocate((length + 2) * sizeof(CHAR16))));
  if (!name) return nullptr;
  WideCopy(name.Get(), Mapping);
  if (Mapping[length - 1] != u':') WideAppend(name.Get(), u":");
  MAPPING_RECORD* record = FindMapping(name.Get());
  return record != nullptr ? record->DevicePath : nullptr;
}

const CHAR16* EFIAPI GetMapFromDevicePath(EFI_DEVICE_PATH_PROTOCOL** DevicePath) {
  if (DevicePath == nullptr || *DevicePath == nullptr || PathByteSize(*DevicePath) == 0)
    return nullptr;
  CHAR16* names = nullptr;
  UINTN tracked = 0;
  for (LIST_ENTRY* link = GetFirstNode(&MappingList); !IsListHead(&MappingList, link);
       link = GetNextNode(&MappingList, link)) {
    MAPPING_RECORD* record = MappingOfLink(link);
    if (CompareDevicePathsAsText(&record->DevicePath, DevicePath) != 0) continue;
    if (names != nullptr && AppendGrowingText(&names, &tracked, u";", 0) == nullptr) return nullptr;
    if (AppendGrowingText(&names, &tracked, record->MapName, 0) == nullptr) return nullptr;
  }
  if (names == nullptr) return nullptr;

  EFI_DEVICE_PATH_PROTOCOL* node = *DevicePath;
  while (!IsPathEndType(node)) node = NextPathNode(node);
  // Only an instance end is rewritten: the caller's path is often the firmware's own, and an
  // end of the entire path already reads as it should.
  if (!IsPathEnd(node)) SetPathEndNode(node);
  *DevicePath = node;
  return static_cast<const CHAR16*>(FreeAtNextPrompt(names));
}

CHAR16* EFIAPI GetFilePathFromDevicePath(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  if (Path == nullptr || PathByteSize(Path) == 0) return nullptr;
  const EFI_DEVICE_PATH_PROTOCOL* nodes = nullptr;
  EFI_HANDLE volume = LocateHandleOnPath(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, Path, &nodes);
  if (volume == nullptr) return nullptr;
  for (LIST_ENTRY* link = GetFirstNode(&MappingList); !IsListHead(&MappingList, link);
       link = GetNextNode(&MappingList, link)) {
    const MAPPING_RECORD* record = MappingOfLink(link);
    if (LocateHandleOnPath(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, record->DevicePath, nullptr) !=
        volume)
      continue;
    // Every record of this volume meets the same nodes, so the first one decides.
    return AppendFileNodes(WideDuplicate(record->MapName), nodes);
  }
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI GetDevicePathFromFilePath(const CHAR16* Path) {
  if (Path == nullptr) return nullptr;
  if (WideFind(Path, u":") != nullptr) return DevicePathOfFullPath(Path);

  // Relative to "cwd". The core's own copy, not GetCurDir's queued text: a script that opens
  // many files would otherwise pile texts up until the next prompt.
  if (IsListEmpty(&MappingList)) return nullptr;
  CHAR16* joined = CopyShellVariable(u"cwd");
  if (joined == nullptr) return nullptr;
  const CHAR16* rest = Path;
  if (rest[0] == u'\\') {
    while (DropLastPathElement(joined)) {
    }
    ++rest;
  }
  UINTN tracked = WideSizeBytes(joined);
  if (AppendGrowingText(&joined, &tracked, rest, 0) == nullptr) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* result = DevicePathOfFullPath(joined);
  PoolFree(joined);
  return result;
}

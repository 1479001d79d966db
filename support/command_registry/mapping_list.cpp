/*
 * Keeps the mapping list, the current mapping and the two counters behind the default names. A
 * caller takes a name from NextMappingName, passes it to AddMapping, which stores copies, and then
 * frees its own. AddMapping can also extend the shell's "path", but removing a mapping does not
 * take its folders out again. A full rebuild therefore resets the counters and "path" as well as
 * the list.
 */
#include "support/command_registry/mapping_list.h"

#include "kit/device_path/path_build.h"
#include "kit/memory/pool.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/build_settings.h"

// The head points at itself from the start, which is what an empty list looks like to the list
// functions.
LIST_ENTRY MappingList = {&MappingList, &MappingList};
MAPPING_RECORD* CurrentMapping = nullptr;

namespace {

// The next "FS" and "BLK" numbers. Only a rebuild of the default mappings resets them, so names
// handed out later (map -u) continue where the rebuild left off.
UINT64 FileSystemCounter = 0;
UINT64 BlockDeviceCounter = 0;

// "path" with Name's three search folders appended; a new text the caller frees.
CHAR16* ExtendedSearchPath(const CHAR16* Current, const CHAR16* Name) {
  return ConcatFormatted(nullptr, nullptr, u"%s;%s\\efi\\tools\\;%s\\efi\\boot\\;%s\\",
                         Current != nullptr ? Current : u".\\", Name, Name, Name);
}

}  // namespace

CHAR16* NextMappingName(BOOLEAN BlockDevice) {
  constexpr UINTN bytes = SHELL_BUILD_SETTINGS::MAPPING_NAME_CHARS * sizeof(CHAR16);
  auto* name = static_cast<CHAR16*>(PoolAllocate(bytes));
  if (name == nullptr) return nullptr;
  // The counter moves only once the buffer exists, so a failed allocation uses up no number.
  if (BlockDevice)
    FormatWide(name, bytes, u"BLK%ld:", BlockDeviceCounter++);
  else
    FormatWide(name, bytes, u"FS%ld:", FileSystemCounter++);
  return name;
}

VOID ResetMappingCounters() {
  FileSystemCounter = 0;
  BlockDeviceCounter = 0;
}

EFI_STATUS AddMapping(const CHAR16* Name, const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT64 Flags,
                      BOOLEAN AddToPath) {
  auto* record = static_cast<MAPPING_RECORD*>(PoolAllocateZeroed(sizeof(MAPPING_RECORD)));
  if (record == nullptr) return EFI_OUT_OF_RESOURCES;
  record->Flags = Flags;
  record->MapName = static_cast<CHAR16*>(PoolDuplicate(Name, WideSizeBytes(Name)));
  record->DevicePath = PathClone(DevicePath);
  // The record is not linked yet, so a failure can free the parts directly and the list never
  // holds a half-filled record.
  if (record->MapName == nullptr || record->DevicePath == nullptr) {
    PoolFree(record->MapName);
    PoolFree(record->DevicePath);
    PoolFree(record);
    return EFI_OUT_OF_RESOURCES;
  }
  // Adding at the tail lets the older of two equal names win in FindMapping.
  InsertTailList(&MappingList, &record->Link);
  if (!AddToPath) return EFI_SUCCESS;

  // The search path lives in the shell's variables; before a shell is bound there is none.
  if (BoundShell == nullptr) return EFI_NOT_READY;
  CHAR16* path = ExtendedSearchPath(BoundShell->GetEnv(u"path"), Name);
  if (path == nullptr) return EFI_OUT_OF_RESOURCES;
  const EFI_STATUS status = BoundShell->SetEnv(u"path", path, TRUE);
  PoolFree(path);
  return status;
}

MAPPING_RECORD* FindMapping(const CHAR16* Name) {
  for (LIST_ENTRY* link = GetFirstNode(&MappingList); !IsListHead(&MappingList, link);
       link = GetNextNode(&MappingList, link)) {
    MAPPING_RECORD* record = RecordFromLink<MAPPING_RECORD, &MAPPING_RECORD::Link>(link);
    if (NamesMatch(record->MapName, Name)) return record;
  }
  return nullptr;
}

VOID FreeMappingRecord(MAPPING_RECORD* Record) {
  // Done before the record is freed, or CurrentMapping would point at released memory. The record
  // must still be linked, since it is unlinked next.
  if (Record == CurrentMapping) CurrentMapping = nullptr;
  RemoveEntryList(&Record->Link);
  PoolFree(Record->DevicePath);
  PoolFree(Record->MapName);
  PoolFree(Record->CurrentDirectory);
  PoolFree(Record);
}

VOID FreeAllMappings() {
  // Fetches the first link anew on each pass, because the record that held the previous one has
  // been freed.
  while (!IsListEmpty(&MappingList)) {
    LIST_ENTRY* first = GetFirstNode(&MappingList);
    FreeMappingRecord(RecordFromLink<MAPPING_RECORD, &MAPPING_RECORD::Link>(first));
  }
  CurrentMapping = nullptr;
}

#include "support/command_registry/mapping_list.h"

#include "kit/memory/pool.h"

LIST_ENTRY MappingList = {&MappingList, &MappingList};
MAPPING_RECORD* CurrentMapping = nullptr;

VOID FreeAllMappings() {
  while (!IsListEmpty(&MappingList)) {
    LIST_ENTRY* node = GetFirstNode(&MappingList);
    RemoveEntryList(node);
    MAPPING_RECORD* record = RecordFromLink<MAPPING_RECORD, &MAPPING_RECORD::Link>(node);
    PoolFree(record->DevicePath);
    PoolFree(record->MapName);
    PoolFree(record->CurrentDirectory);
    PoolFree(record);
  }
  CurrentMapping = nullptr;
}

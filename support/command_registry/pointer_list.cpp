/*
 * Frees the nodes of a list with their blocks, unlinking each node first so the caller's head ends
 * up empty and reusable.
 */
#include "support/command_registry/pointer_list.h"

#include "kit/memory/pool.h"

VOID FreePointerList(LIST_ENTRY* Head) {
  if (Head == nullptr) return;
  while (!IsListEmpty(Head)) {
    LIST_ENTRY* link = GetFirstNode(Head);
    RemoveEntryList(link);
    POINTER_LIST_NODE* node = RecordFromLink<POINTER_LIST_NODE, &POINTER_LIST_NODE::Link>(link);
    PoolFree(node->Block);
    PoolFree(node);
  }
}

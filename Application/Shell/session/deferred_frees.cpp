#include "Application/Shell/session/deferred_frees.h"

#include "Application/Shell/session/shell_app_state.h"
#include "kit/memory/pool.h"

namespace {

// The list lives in the shell's state record, which is all zero until start-up sets it up; a
// text handed out before that still has a list to wait on.
LIST_ENTRY* DeferredList() {
  LIST_ENTRY* list = &ShellAppState.DeferredFrees;
  if (list->ForwardLink == nullptr) InitializeListHead(list);
  return list;
}

}  // namespace

VOID* FreeAtNextPrompt(VOID* Buffer) {
  if (Buffer == nullptr) return nullptr;
  auto* node = static_cast<DEFERRED_FREE_NODE*>(PoolAllocate(sizeof(DEFERRED_FREE_NODE)));
  if (node == nullptr) {
    PoolFree(Buffer);
    return nullptr;
  }
  node->Buffer = Buffer;
  InsertTailList(DeferredList(), &node->Link);
  return Buffer;
}

VOID FreeDeferredBuffers() {
  LIST_ENTRY* list = DeferredList();
  while (!IsListEmpty(list)) {
    LIST_ENTRY* link = GetFirstNode(list);
    RemoveEntryList(link);
    auto* node = RecordFromLink<DEFERRED_FREE_NODE, &DEFERRED_FREE_NODE::Link>(link);
    PoolFree(node->Buffer);
    PoolFree(node);
  }
}

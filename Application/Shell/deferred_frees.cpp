/*
 * Keeps a queue of pool buffers that stay valid for their users until FreeDeferredBuffers releases
 * them, oldest first.
 */
#include "Application/Shell/deferred_frees.h"

#include "kit/memory/pool.h"

namespace {

LIST_ENTRY DeferredFrees = {&DeferredFrees, &DeferredFrees};

}  // namespace

VOID* FreeAtNextPrompt(VOID* Buffer) {
  if (Buffer == nullptr) return nullptr;
  auto* node = static_cast<DEFERRED_FREE_NODE*>(PoolAllocate(sizeof(DEFERRED_FREE_NODE)));
  // With no node to queue it the buffer would leak, so it is freed here and NULL is returned.
  if (node == nullptr) {
    PoolFree(Buffer);
    return nullptr;
  }
  node->Buffer = Buffer;
  InsertTailList(&DeferredFrees, &node->Link);
  return Buffer;
}

VOID FreeDeferredBuffers() {
  while (!IsListEmpty(&DeferredFrees)) {
    LIST_ENTRY* link = GetFirstNode(&DeferredFrees);
    RemoveEntryList(link);
    auto* node = RecordFromLink<DEFERRED_FREE_NODE, &DEFERRED_FREE_NODE::Link>(link);
    PoolFree(node->Buffer);
    PoolFree(node);
  }
}

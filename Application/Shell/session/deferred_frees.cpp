#include "Application/Shell/session/deferred_frees.h"

#include "Application/Shell/session/shell_app_state.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"

namespace {

// How many of the newest queued blocks a text is compared with.
constexpr UINTN SHARED_TEXT_LOOKBACK = 16;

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
  node->IsText = FALSE;
  InsertTailList(DeferredList(), &node->Link);
  return Buffer;
}

const CHAR16* FreeTextAtNextPrompt(CHAR16* Text) {
  if (Text == nullptr) return nullptr;
  LIST_ENTRY* list = DeferredList();
  UINTN looked = 0;
  for (LIST_ENTRY* link = GetPreviousNode(list, list);
       link != list && looked < SHARED_TEXT_LOOKBACK;
       link = GetPreviousNode(list, link), ++looked) {
    const auto* node = RecordFromLink<DEFERRED_FREE_NODE, &DEFERRED_FREE_NODE::Link>(link);
    if (node->IsText && WideCompare(static_cast<const CHAR16*>(node->Buffer), Text) == 0) {
      PoolFree(Text);
      return static_cast<const CHAR16*>(node->Buffer);
    }
  }
  auto* queued = static_cast<CHAR16*>(FreeAtNextPrompt(Text));
  if (queued != nullptr)
    RecordFromLink<DEFERRED_FREE_NODE, &DEFERRED_FREE_NODE::Link>(GetPreviousNode(list, list))
        ->IsText = TRUE;
  return queued;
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

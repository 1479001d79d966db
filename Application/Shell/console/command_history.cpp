#include "Application/Shell/console/command_history.h"

#include "Application/Shell/session/shell_app_state.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/pointer_list.h"

static_assert(__builtin_offsetof(HISTORY_NODE, Line) ==
                  __builtin_offsetof(POINTER_LIST_NODE, Block),
              "history nodes are freed as pointer-list nodes");

namespace {

// The head is all zero until start-up makes it a list.
LIST_ENTRY* History() {
  LIST_ENTRY* head = &ShellAppState.History;
  if (head->ForwardLink == nullptr) InitializeListHead(head);
  return head;
}

}  // namespace

VOID RememberHistoryLine(const CHAR16* Line) {
  if (Line == nullptr) return;
  auto* node = static_cast<HISTORY_NODE*>(PoolAllocateZeroed(sizeof(HISTORY_NODE)));
  if (node == nullptr) return;
  node->Line = WideDuplicate(Line);
  if (node->Line == nullptr) {
    PoolFree(node);
    return;
  }
  InsertTailList(History(), &node->Link);
}

VOID FreeHistory() { FreePointerList(History()); }

// Lists whose nodes each carry one self-contained pool block: the core's free-at-prompt and
// history lists.
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"

// The layout such a node must have: the link, then the pointer to its block.
struct POINTER_LIST_NODE {
  LIST_ENTRY Link;
  VOID* Block;  // owned; may be NULL
};

// Empties the list: unlinks each node from the front, frees its block (when not NULL) and the
// node. The head stays, empty. NULL does nothing.
VOID FreePointerList(LIST_ENTRY* Head);

// The lines entered at the prompt, oldest first, for the line editor's recall.
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"

struct HISTORY_NODE {
  LIST_ENTRY Link;  // in ShellAppState.History; new lines at the tail
  CHAR16* Line;     // owned copy
};

// Appends a copy of Line. No length limit and no duplicate check; a line that cannot be copied
// (no memory) is not remembered.
VOID RememberHistoryLine(const CHAR16* Line);
// Forgets every line (teardown).
VOID FreeHistory();

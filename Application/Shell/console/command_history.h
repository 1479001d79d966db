// The lines entered at the prompt, oldest first: kept for the line editor's recall with Up and
// Down and shown as a numbered list on F7.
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

// The head of ShellAppState.History: where a walk starts (nothing recalled yet) and what the
// walks below give for an empty history.
LIST_ENTRY* HistoryHead();
// The entry Up shows after Entry (the head or an entry of the history): the one before it, and
// from the head or the oldest entry the newest, so the walk goes round.
LIST_ENTRY* HistoryEntryBefore(LIST_ENTRY* Entry);
// The entry Down shows after Entry: the one after it, and from the head or the newest entry the
// oldest.
LIST_ENTRY* HistoryEntryAfter(LIST_ENTRY* Entry);
// The text of an entry of the history (not the head).
inline const CHAR16* HistoryLineOf(LIST_ENTRY* Entry) {
  return reinterpret_cast<HISTORY_NODE*>(Entry)->Line;
}

// Prints a line end and then every remembered line, oldest first, as "%2d. %s" numbered from 1,
// on a console of TotalColumns by TotalRows. An entry takes (its length + PrefixWidth + 1) div
// TotalColumns + 1 rows; before an entry that would fill the screen with the rows printed since
// the last stop, STR_SHELL_HISTORY_CONTINUE asks for Enter and the count starts again.
VOID ShowHistory(UINTN TotalColumns, UINTN TotalRows, UINTN PrefixWidth);

/*
 * Keeps entered lines in a circular doubly linked list headed in ShellAppState and prints them as
 * a numbered list. Everything reaches the list through HistoryHead, which sets it up on first use,
 * so no separate start call is needed.
 */
#include "Application/Shell/console/command_history.h"

#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/session/shell_strings.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/pointer_list.h"
#include "support/shell_layer/prompts.h"
#include "uefi/protocol/simple_text_output.h"

static_assert(__builtin_offsetof(HISTORY_NODE, Line) ==
                  __builtin_offsetof(POINTER_LIST_NODE, Block),
              "history nodes are freed as pointer-list nodes");

namespace {

// "%2d. " of the largest entry number a list can show, with its terminator.
constexpr UINTN NUMBER_PREFIX_CHARS = 32;

// The list is drawn on the console itself, as the line editor that shows it draws the line.
VOID ShowText(const CHAR16* Text) {
  if (HasStartOption(StartOptNoConsoleOut) || gST == nullptr || gST->ConOut == nullptr) return;
  gST->ConOut->OutputString(gST->ConOut, Text);
}

}  // namespace

LIST_ENTRY* HistoryHead() {
  // The head is all zero until start-up makes it a list.
  LIST_ENTRY* head = &ShellAppState.History;
  // An initialised empty list points at itself, so a null link can only mean the head was not set
  // up yet.
  if (head->ForwardLink == nullptr) InitializeListHead(head);
  return head;
}

VOID RememberHistoryLine(const CHAR16* Line) {
  if (Line == nullptr) return;
  auto* node = static_cast<HISTORY_NODE*>(PoolAllocateZeroed(sizeof(HISTORY_NODE)));
  if (node == nullptr) return;
  node->Line = WideDuplicate(Line);
  // A node without text is not linked in, so readers of the list need no null check on Line.
  if (node->Line == nullptr) {
    PoolFree(node);
    return;
  }
  InsertTailList(HistoryHead(), &node->Link);
}

VOID FreeHistory() { FreePointerList(HistoryHead()); }

// With entries A, B, C, going back from A meets the head and gives C. In an empty history the head
// links to itself and is returned, which the line editor takes as nothing chosen.
LIST_ENTRY* HistoryEntryBefore(LIST_ENTRY* Entry) {
  LIST_ENTRY* head = HistoryHead();
  LIST_ENTRY* before = Entry->BackLink;
  return before == head ? head->BackLink : before;
}

LIST_ENTRY* HistoryEntryAfter(LIST_ENTRY* Entry) {
  LIST_ENTRY* head = HistoryHead();
  LIST_ENTRY* after = Entry->ForwardLink;
  return after == head ? head->ForwardLink : after;
}

VOID ShowHistory(UINTN TotalColumns, UINTN TotalRows, UINTN PrefixWidth) {
  // The row count below divides by TotalColumns.
  if (TotalColumns == 0) return;
  ShowText(u"\r\n");
  LIST_ENTRY* head = HistoryHead();
  UINTN rows_shown = 0;
  UINT32 number = 1;
  for (LIST_ENTRY* entry = GetFirstNode(head); !IsListHead(head, entry);
       entry = GetNextNode(head, entry), ++number) {
    const CHAR16* line = HistoryLineOf(entry);
    const UINTN rows = (WideLength(line) + PrefixWidth + 1) / TotalColumns + 1;
    // On 25 rows, 24 one-row entries pass and the 25th asks first, since 24 + 1 reaches 25.
    if (rows_shown + rows >= TotalRows) {
      AskUserHii(ASK_ENTER, STR_SHELL_HISTORY_CONTINUE, ShellAppState.StringPackage, nullptr);
      rows_shown = 0;
    }
    CHAR16 prefix[NUMBER_PREFIX_CHARS];
    FormatWide(prefix, sizeof(prefix), u"%2d. ", number);
    // The number and the text go out separately, so the prefix buffer does not limit the line's
    // length.
    ShowText(prefix);
    ShowText(line);
    ShowText(u"\r\n");
    rows_shown += rows;
  }
}

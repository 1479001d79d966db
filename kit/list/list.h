// Intrusive doubly-linked circular lists with a head node. A record embeds a LIST_ENTRY; the
// head is a LIST_ENTRY of its own that is not part of any record. An empty list is a head whose
// links point at itself.
#pragma once
#include "kit/memory/record.h"
#include "uefi/base.h"
#include "uefi/protocol/shell.h"

// The kit's node is the UEFI list node, so that lists the shell protocol hands over
// (EFI_SHELL_FILE_INFO) are walked with the same operations and no casts.
typedef EFI_LIST_ENTRY LIST_ENTRY;

inline LIST_ENTRY* InitializeListHead(LIST_ENTRY* Head) {
  Head->ForwardLink = Head;
  Head->BackLink = Head;
  return Head;
}

inline BOOLEAN IsListEmpty(const LIST_ENTRY* Head) { return Head->ForwardLink == Head; }

// Links Entry between two neighbouring nodes.
inline void LinkListEntry(LIST_ENTRY* Before, LIST_ENTRY* Entry, LIST_ENTRY* After) {
  Entry->BackLink = Before;
  Entry->ForwardLink = After;
  Before->ForwardLink = Entry;
  After->BackLink = Entry;
}

inline LIST_ENTRY* InsertHeadList(LIST_ENTRY* Head, LIST_ENTRY* Entry) {
  LinkListEntry(Head, Entry, Head->ForwardLink);
  return Head;
}

inline LIST_ENTRY* InsertTailList(LIST_ENTRY* Head, LIST_ENTRY* Entry) {
  LinkListEntry(Head->BackLink, Entry, Head);
  return Head;
}

// Unlinks Entry and returns the node that followed it. The entry is left pointing at itself, so
// it reads as an empty list and a second removal changes nothing.
inline LIST_ENTRY* RemoveEntryList(LIST_ENTRY* Entry) {
  LIST_ENTRY* next = Entry->ForwardLink;
  next->BackLink = Entry->BackLink;
  Entry->BackLink->ForwardLink = next;
  InitializeListHead(Entry);
  return next;
}

// Walking: from GetFirstNode(head) while !IsListHead(head, node), node = GetNextNode(head, node).
inline LIST_ENTRY* GetFirstNode(const LIST_ENTRY* Head) { return Head->ForwardLink; }
inline LIST_ENTRY* GetLastNode(const LIST_ENTRY* Head) { return Head->BackLink; }
inline LIST_ENTRY* GetNextNode(const LIST_ENTRY* Head, const LIST_ENTRY* Node) {
  return Node->ForwardLink;
}
inline LIST_ENTRY* GetPreviousNode(const LIST_ENTRY* Head, const LIST_ENTRY* Node) {
  return Node->BackLink;
}
inline BOOLEAN IsListHead(const LIST_ENTRY* Head, const LIST_ENTRY* Node) { return Node == Head; }
// TRUE for the last record node of the list (not for the head itself).
inline BOOLEAN IsNodeAtEnd(const LIST_ENTRY* Head, const LIST_ENTRY* Node) {
  return Node != Head && Node->ForwardLink == Head;
}

// A direction of travel, for searches that go either way.
typedef LIST_ENTRY* (*LIST_WALKER)(const LIST_ENTRY* Head, const LIST_ENTRY* Node);
inline constexpr LIST_WALKER ListNext = GetNextNode;
inline constexpr LIST_WALKER ListPrevious = GetPreviousNode;

// The number of record nodes. The walk stops at the first link that is broken (a NULL forward
// link, or a node whose successor does not point back at it) and counts the nodes reached up to
// there, so a damaged list gives a count instead of a fault or an endless loop.
inline UINTN ListCount(const LIST_ENTRY* Head) {
  UINTN count = 0;
  for (const LIST_ENTRY* node = Head;;) {
    const LIST_ENTRY* next = node->ForwardLink;
    if (next == nullptr || next->BackLink != node || next == Head) return count;
    ++count;
    node = next;
  }
}

// The record that embeds the link: RecordFromLink<FILE_ITEM, &FILE_ITEM::Link>(node).
template <typename RECORD, auto Link>
RECORD* RecordFromLink(LIST_ENTRY* node) {
  return RecordFromMember<RECORD, Link>(node);
}
template <typename RECORD, auto Link>
const RECORD* RecordFromLink(const LIST_ENTRY* node) {
  return RecordFromMember<const RECORD, Link>(node);
}

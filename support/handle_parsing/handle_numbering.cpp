/*
 * Maps handles to numbers and back by walking one global list. Both lookups call NumberAllHandles
 * first, so whichever comes first triggers the numbering of the whole system. NextNumber is both
 * the counter and the mark that numbering has begun. ForgetHandleNumbers returns the record to its
 * unnumbered state.
 */
#include "support/handle_parsing/handle_numbering.h"

#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "uefi/boot_services.h"

// Zero-initialised: NextNumber 0 means not numbered yet; the list head is linked on first use.
HANDLE_NUMBERING HandleNumbering = {};

namespace {

HANDLE_NUMBER_ENTRY* EntryOf(LIST_ENTRY* Link) {
  return RecordFromMember<HANDLE_NUMBER_ENTRY, &HANDLE_NUMBER_ENTRY::Link>(Link);
}

// Starts an empty list with 1 as the next number; numbering is then done, whatever follows.
void StartNumbering() {
  InitializeListHead(&HandleNumbering.Entries);
  HandleNumbering.NextNumber = 1;
}

HANDLE_NUMBER_ENTRY* AppendNumber(EFI_HANDLE Handle) {
  auto* entry = static_cast<HANDLE_NUMBER_ENTRY*>(PoolAllocateZeroed(sizeof(HANDLE_NUMBER_ENTRY)));
  if (entry == nullptr) return nullptr;
  entry->Handle = Handle;
  // The counter moves only once the entry exists, so a failed allocation leaves no gap. Three
  // handles get 1, 2 and 3, and NextNumber becomes 4.
  entry->Number = HandleNumbering.NextNumber++;
  InsertTailList(&HandleNumbering.Entries, &entry->Link);
  return entry;
}

template <typename MATCH>
HANDLE_NUMBER_ENTRY* FindEntry(MATCH Match) {
  LIST_ENTRY* head = &HandleNumbering.Entries;
  for (LIST_ENTRY* node = GetFirstNode(head); !IsListHead(head, node);
       node = GetNextNode(head, node)) {
    HANDLE_NUMBER_ENTRY* entry = EntryOf(node);
    if (Match(*entry)) return entry;
  }
  return nullptr;
}

}  // namespace

EFI_STATUS NumberAllHandles() {
  if (HandleNumbering.NextNumber != 0) return EFI_SUCCESS;
  // Comes before the firmware call so that a failure still leaves a linked, empty list for
  // FindEntry to walk.
  StartNumbering();
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  EFI_STATUS status = gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles);
  // Not tried again: from here on HandleToNumber numbers handles as it meets them.
  if (EFI_ERROR(status)) return status;
  for (UINTN i = 0; i < count; ++i) {
    // Entries added before memory ran out stay; a handle left out gets its number when
    // HandleToNumber meets it.
    if (AppendNumber(handles[i]) == nullptr) {
      status = EFI_OUT_OF_RESOURCES;
      break;
    }
  }
  PoolFree(handles);
  return status;
}

UINT64 HandleToNumber(EFI_HANDLE Handle) {
  if (Handle == nullptr) return 0;
  NumberAllHandles();
  HANDLE_NUMBER_ENTRY* entry = FindEntry(
      [Handle](const HANDLE_NUMBER_ENTRY& candidate) { return candidate.Handle == Handle; });
  if (entry == nullptr) entry = AppendNumber(Handle);
  return entry != nullptr ? entry->Number : 0;
}

EFI_HANDLE NumberToHandle(UINT64 Number) {
  NumberAllHandles();
  // With NextNumber at 4, only 1 to 3 have been given, so 4 is refused without a walk.
  if (Number == 0 || Number >= HandleNumbering.NextNumber) return nullptr;
  HANDLE_NUMBER_ENTRY* entry = FindEntry(
      [Number](const HANDLE_NUMBER_ENTRY& candidate) { return candidate.Number == Number; });
  return entry != nullptr ? entry->Handle : nullptr;
}

void ForgetHandleNumbers() {
  // Before numbering, the head is zero-filled rather than linked to itself, so IsListEmpty would
  // not see it as empty.
  if (HandleNumbering.NextNumber != 0) {
    LIST_ENTRY* head = &HandleNumbering.Entries;
    while (!IsListEmpty(head)) {
      LIST_ENTRY* node = GetFirstNode(head);
      RemoveEntryList(node);
      PoolFree(EntryOf(node));
    }
  }
  HandleNumbering = {};
}

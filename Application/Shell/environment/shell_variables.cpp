/*
 * Maps shell variables onto firmware variables under EnvironmentVariableGuid, and saves or
 * replaces the whole set through linked lists of snapshot entries. Single reads and writes go
 * straight to the variable store, with SetEnv adding the name checks that StoreEnvVariable omits.
 * SnapshotVariables collects entries through the AppendSnapshotEntry visitor; listing names and
 * restoring a set both build on it. LoadVariablesFromArray builds the same kind of list from texts
 * and gives it to RestoreVariableSnapshot, which consumes it.
 */
#include "Application/Shell/environment/shell_variables.h"

#include "Application/Shell/session/deferred_frees.h"
#include "Application/Shell/environment/shell_variable_store.h"
#include "kit/memory/pool.h"
#include "kit/memory/scope_guard.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/shared_protocols.h"

namespace {

constexpr const CHAR16* READ_ONLY_VARIABLE_NAMES[] = {
    u"cwd", u"Lasterror", u"profiles", u"uefishellsupport", u"uefishellversion", u"uefiversion",
};

VARIABLE_SNAPSHOT_ENTRY* EntryOfLink(LIST_ENTRY* Link) {
  return RecordFromLink<VARIABLE_SNAPSHOT_ENTRY, &VARIABLE_SNAPSHOT_ENTRY::Link>(Link);
}

VOID FreeSnapshotEntry(VARIABLE_SNAPSHOT_ENTRY* Entry) {
  PoolFree(Entry->SavedName);
  PoolFree(Entry->SavedValue);
  PoolFree(Entry);
}

EFI_STATUS AppendSnapshotEntry(const CHAR16* Name, VOID* Context) {
  auto* list = static_cast<LIST_ENTRY*>(Context);
  auto* entry =
      static_cast<VARIABLE_SNAPSHOT_ENTRY*>(PoolAllocateZeroed(sizeof(VARIABLE_SNAPSHOT_ENTRY)));
  if (entry == nullptr) return EFI_OUT_OF_RESOURCES;
  // Covers the early returns below, including the successful one for an ignored variable. The
  // zeroed allocation leaves unset pointers NULL, so a half-filled entry can be freed.
  ScopeGuard free_entry{[entry] { FreeSnapshotEntry(entry); }};
  EFI_STATUS status = ReadStoredVariable(Name, EnvironmentVariableGuid, &entry->SavedValue,
                                         &entry->SavedValueSize, &entry->SavedAttributes);
  // Listed but not readable as a shell variable: one the shell ignores.
  if (status == EFI_NOT_FOUND) return EFI_SUCCESS;
  if (EFI_ERROR(status)) return status;
  entry->SavedName = WideDuplicate(Name);
  if (entry->SavedName == nullptr) return EFI_OUT_OF_RESOURCES;
  // From here the list owns the entry; leaving the guard armed would free memory that is still
  // linked.
  free_entry.Dismiss();
  InsertTailList(list, &entry->Link);
  return EFI_SUCCESS;
}

// A new snapshot entry of Text's name (before its first "=") and value (after it), volatile.
// NULL for a text without "=", which names no variable, or when memory runs out.
VARIABLE_SNAPSHOT_ENTRY* EntryOfEnvironmentText(const CHAR16* Text) {
  // The split is at the first "=", so "path=a=b" gives the name "path" and the value "a=b".
  const CHAR16* equals = WideFind(Text, u"=");
  if (equals == nullptr) return nullptr;
  auto* entry =
      static_cast<VARIABLE_SNAPSHOT_ENTRY*>(PoolAllocateZeroed(sizeof(VARIABLE_SNAPSHOT_ENTRY)));
  if (entry == nullptr) return nullptr;
  entry->SavedName = WideDuplicateN(Text, static_cast<UINTN>(equals - Text));
  entry->SavedValue = WideDuplicate(equals + 1);
  // SavedValueSize stays 0 from the zeroed allocation, which tells RestoreVariableSnapshot to
  // measure the text itself.
  entry->SavedAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS;
  if (entry->SavedName == nullptr || entry->SavedValue == nullptr) {
    FreeSnapshotEntry(entry);
    return nullptr;
  }
  return entry;
}

// Keeps the first failure of a sequence of steps that all run.
VOID KeepFirstFailure(EFI_STATUS* Kept, EFI_STATUS Status) {
  if (!EFI_ERROR(*Kept)) *Kept = Status;
}

}  // namespace

BOOLEAN IsReadOnlyVariableName(const CHAR16* Name) {
  for (const CHAR16* read_only : READ_ONLY_VARIABLE_NAMES)
    if (NamesMatch(Name, read_only)) return TRUE;
  return FALSE;
}

const CHAR16* EFIAPI GetEnv(const CHAR16* Name) {
  if (Name != nullptr) return FreeTextAtNextPrompt(CopyShellVariable(Name));
  return static_cast<const CHAR16*>(FreeAtNextPrompt(ListShellVariableNames()));
}

EFI_STATUS EFIAPI SetEnv(const CHAR16* Name, const CHAR16* Value, BOOLEAN Volatile) {
  if (Name == nullptr || Name[0] == u'\0') return EFI_INVALID_PARAMETER;
  if (IsReadOnlyVariableName(Name)) return EFI_INVALID_PARAMETER;
  return StoreEnvVariable(Name, Value, Volatile);
}

EFI_STATUS StoreEnvVariable(const CHAR16* Name, const CHAR16* Value, BOOLEAN Volatile) {
  if (Value == nullptr || Value[0] == u'\0')
    return DeleteStoredVariable(Name, EnvironmentVariableGuid);
  return ReplaceStoredVariable(Name, EnvironmentVariableGuid, ShellVariableAttributes(Volatile),
                               WideSizeBytes(Value), Value);
}

CHAR16* CopyShellVariable(const CHAR16* Name) {
  VOID* value = nullptr;
  if (EFI_ERROR(ReadStoredVariable(Name, EnvironmentVariableGuid, &value, nullptr, nullptr)))
    return nullptr;
  return static_cast<CHAR16*>(value);
}

CHAR16* ListShellVariableNames() {
  LIST_ENTRY snapshot;
  InitializeListHead(&snapshot);
  // Sizing and copying both use this one snapshot, so the block cannot turn out too small if the
  // store changes in between.
  if (EFI_ERROR(SnapshotVariables(&snapshot))) return nullptr;
  // Room for the two closing NULs. Names "a" and "path" need 4 + 4 + 10 = 18 bytes.
  UINTN bytes = 2 * sizeof(CHAR16);
  for (LIST_ENTRY* link = GetFirstNode(&snapshot); !IsListHead(&snapshot, link);
       link = GetNextNode(&snapshot, link))
    bytes += WideSizeBytes(EntryOfLink(link)->SavedName);
  auto* names = static_cast<CHAR16*>(PoolAllocateZeroed(bytes));
  if (names != nullptr) {
    CHAR16* next = names;
    for (LIST_ENTRY* link = GetFirstNode(&snapshot); !IsListHead(&snapshot, link);
         link = GetNextNode(&snapshot, link)) {
      const CHAR16* name = EntryOfLink(link)->SavedName;
      WideCopy(next, name);
      // Steps past the name and its NUL. The closing NULs need no write because the block was
      // allocated zeroed.
      next += WideLength(name) + 1;
    }
  }
  FreeVariableSnapshot(&snapshot);
  return names;
}

EFI_STATUS SnapshotVariables(LIST_ENTRY* List) {
  if (List == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = ForEachVariableName(EnvironmentVariableGuid, AppendSnapshotEntry, List);
  // Frees whatever the list holds, including entries present before the call, which is why it must
  // start empty.
  if (EFI_ERROR(status)) FreeVariableSnapshot(List);
  return status;
}

VOID FreeVariableSnapshot(LIST_ENTRY* List) {
  if (List == nullptr) return;
  while (!IsListEmpty(List)) {
    LIST_ENTRY* link = GetFirstNode(List);
    // The link lives inside the entry, so it must be unlinked before the entry is freed.
    RemoveEntryList(link);
    FreeSnapshotEntry(EntryOfLink(link));
  }
}

EFI_STATUS RestoreVariableSnapshot(LIST_ENTRY* List) {
  if (List == nullptr) return EFI_INVALID_PARAMETER;
  LIST_ENTRY current;
  InitializeListHead(&current);
  // The names are gathered before anything is deleted, because changing the store during the walk
  // would upset the enumeration. If this fails, current is empty and the deletion loop does
  // nothing, but the saved entries are still written and the failure is returned.
  EFI_STATUS result = SnapshotVariables(&current);
  for (LIST_ENTRY* link = GetFirstNode(&current); !IsListHead(&current, link);
       link = GetNextNode(&current, link))
    KeepFirstFailure(&result,
                     DeleteStoredVariable(EntryOfLink(link)->SavedName, EnvironmentVariableGuid));
  FreeVariableSnapshot(&current);

  for (LIST_ENTRY* link = GetFirstNode(List); !IsListHead(List, link);
       link = GetNextNode(List, link)) {
    const VARIABLE_SNAPSHOT_ENTRY* entry = EntryOfLink(link);
    // Carries over just the non-volatile bit and adds boot-service access, so the written
    // attributes are one of the shell's two sets whatever was saved.
    const UINT32 attributes =
        (entry->SavedAttributes & EFI_VARIABLE_NON_VOLATILE) | EFI_VARIABLE_BOOTSERVICE_ACCESS;
    // A text entry "a=xy" has size 0 and is written as 6 bytes, terminator included. An empty
    // value, as in "a=", is written as a 2-byte terminator, whereas StoreEnvVariable would delete
    // the variable.
    const UINTN size = entry->SavedValueSize != 0
                           ? entry->SavedValueSize
                           : WideSizeBytes(static_cast<const CHAR16*>(entry->SavedValue));
    // Entries are written in list order, so when a name occurs twice the later value replaces the
    // earlier one.
    KeepFirstFailure(&result, ReplaceStoredVariable(entry->SavedName, EnvironmentVariableGuid,
                                                    attributes, size, entry->SavedValue));
  }
  FreeVariableSnapshot(List);
  return result;
}

EFI_STATUS LoadVariablesFromArray(CHAR16** Environment) {
  if (Environment == nullptr) return EFI_INVALID_PARAMETER;
  LIST_ENTRY list;
  InitializeListHead(&list);
  for (CHAR16** text = Environment; *text != nullptr; ++text) {
    VARIABLE_SNAPSHOT_ENTRY* entry = EntryOfEnvironmentText(*text);
    if (entry != nullptr) InsertTailList(&list, &entry->Link);
  }
  // The restore frees the list whether or not its steps succeed, so nothing is left to release
  // here.
  return RestoreVariableSnapshot(&list);
}

BOOLEAN VariableIsVolatile(const CHAR16* Name) {
  VOID* value = nullptr;
  UINT32 attributes = 0;
  EFI_STATUS status =
      ReadStoredVariable(Name, EnvironmentVariableGuid, &value, nullptr, &attributes);
  if (status == EFI_NOT_FOUND) return TRUE;
  // A failed read leaves value NULL, so returning early leaks nothing.
  if (EFI_ERROR(status)) return FALSE;
  PoolFree(value);
  return (attributes & EFI_VARIABLE_NON_VOLATILE) == 0;
}

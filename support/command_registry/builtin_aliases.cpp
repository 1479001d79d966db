/*
 * Keeps pairs of command and alias texts in one module-wide linked list. AddBuiltInAlias links a
 * record only once both of its text copies exist, so walkers of the list never meet a half-filled
 * one. ResetBuiltInAliases must come before the first addition, and FreeBuiltInAliases empties the
 * list again.
 */
#include "support/command_registry/builtin_aliases.h"

#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/shared_protocols.h"

namespace {

// The head links to itself, which is the empty list, so a lookup before the reset ends at once.
LIST_ENTRY BuiltInAliasList = {&BuiltInAliasList, &BuiltInAliasList};

VOID FreeAliasRecord(BUILTIN_ALIAS_RECORD* Record) {
  PoolFree(Record->CommandText);
  PoolFree(Record->AliasText);
  PoolFree(Record);
}

}  // namespace

EFI_STATUS AddBuiltInAlias(const CHAR16* CommandText, const CHAR16* AliasText) {
  if (CommandText == nullptr || AliasText == nullptr) return EFI_INVALID_PARAMETER;
  auto* record =
      static_cast<BUILTIN_ALIAS_RECORD*>(PoolAllocateZeroed(sizeof(BUILTIN_ALIAS_RECORD)));
  if (record == nullptr) return EFI_OUT_OF_RESOURCES;
  record->CommandText = WideDuplicate(CommandText);
  record->AliasText = WideDuplicate(AliasText);
  if (record->CommandText == nullptr || record->AliasText == nullptr) {
    // The record is not linked yet, so it can be freed without touching the list.
    FreeAliasRecord(record);
    return EFI_OUT_OF_RESOURCES;
  }
  InsertTailList(&BuiltInAliasList, &record->Link);
  return EFI_SUCCESS;
}

const LIST_ENTRY* GetBuiltInAliasList() { return &BuiltInAliasList; }

BOOLEAN IsBuiltInCommandOrAlias(const CHAR16* Text) {
  for (const LIST_ENTRY* node = GetFirstNode(&BuiltInAliasList);
       !IsListHead(&BuiltInAliasList, node); node = GetNextNode(&BuiltInAliasList, node)) {
    const auto* record = RecordFromLink<BUILTIN_ALIAS_RECORD, &BUILTIN_ALIAS_RECORD::Link>(node);
    if (NamesMatch(record->CommandText, Text) || NamesMatch(record->AliasText, Text)) return TRUE;
  }
  return FALSE;
}

// Drops the links without freeing any record, so it is for a list that holds none.
VOID ResetBuiltInAliases() { InitializeListHead(&BuiltInAliasList); }

VOID FreeBuiltInAliases() {
  while (!IsListEmpty(&BuiltInAliasList)) {
    LIST_ENTRY* node = GetFirstNode(&BuiltInAliasList);
    // The link lies inside the record, so it must leave the list before the record's memory is
    // freed.
    RemoveEntryList(node);
    FreeAliasRecord(RecordFromLink<BUILTIN_ALIAS_RECORD, &BUILTIN_ALIAS_RECORD::Link>(node));
  }
}

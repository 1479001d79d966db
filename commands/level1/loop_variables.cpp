/*
 * Keeps named values on a list the caller owns. Each node owns pool copies of its name and value,
 * so callers keep their own strings, and all three public functions find a node through the same
 * exact-name lookup.
 */
#include "commands/level1/loop_variables.h"

#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"

namespace {

SCRIPT_VARIABLE* FindScriptVariable(const CHAR16* Name, LIST_ENTRY* Variables) {
  // A head whose ForwardLink is null counts as holding no variables, since the walk would
  // otherwise start from a null link.
  if (Name == nullptr || Variables == nullptr || Variables->ForwardLink == nullptr) return nullptr;
  for (LIST_ENTRY* link = GetFirstNode(Variables); !IsListHead(Variables, link);
       link = GetNextNode(Variables, link)) {
    auto* variable = RecordFromLink<SCRIPT_VARIABLE, &SCRIPT_VARIABLE::Link>(link);
    if (variable->Name != nullptr && WideCompare(variable->Name, Name) == 0) return variable;
  }
  return nullptr;
}

}  // namespace

EFI_STATUS PutScriptVariable(const CHAR16* Name, const CHAR16* Value, LIST_ENTRY* Variables) {
  if (Name == nullptr || Value == nullptr || Variables == nullptr) return EFI_INVALID_PARAMETER;
  // Copying comes before the lookup and the free, so a failed copy leaves the old value in place,
  // and Value may even point at the text being replaced.
  CHAR16* value = WideDuplicate(Value);
  if (value == nullptr) return EFI_OUT_OF_RESOURCES;
  if (SCRIPT_VARIABLE* variable = FindScriptVariable(Name, Variables)) {
    PoolFree(variable->Value);
    variable->Value = value;
    return EFI_SUCCESS;
  }
  auto* variable = static_cast<SCRIPT_VARIABLE*>(PoolAllocateZeroed(sizeof(SCRIPT_VARIABLE)));
  CHAR16* name = WideDuplicate(Name);
  if (variable == nullptr || name == nullptr) {
    PoolFree(variable);
    PoolFree(name);
    PoolFree(value);
    return EFI_OUT_OF_RESOURCES;
  }
  variable->Name = name;
  variable->Value = value;
  // The node joins the list only once both strings are set, so a walk never meets a half-filled
  // one.
  InsertTailList(Variables, &variable->Link);
  return EFI_SUCCESS;
}

BOOLEAN HasScriptVariable(const CHAR16* Name, LIST_ENTRY* Variables) {
  return FindScriptVariable(Name, Variables) != nullptr;
}

BOOLEAN DropScriptVariable(const CHAR16* Name, LIST_ENTRY* Variables) {
  SCRIPT_VARIABLE* variable = FindScriptVariable(Name, Variables);
  if (variable == nullptr) return FALSE;
  RemoveEntryList(&variable->Link);
  PoolFree(variable->Name);
  PoolFree(variable->Value);
  PoolFree(variable);
  return TRUE;
}

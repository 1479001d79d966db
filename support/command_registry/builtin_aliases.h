// The alias pairs that command sets declare ("del" for "rm", "cd.." for "cd .."). The core turns
// each into a volatile alias variable at start-up; the shell protocol's SetAlias refuses names
// that appear here, so a built-in alias cannot be redefined.
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"

struct BUILTIN_ALIAS_RECORD {
  LIST_ENTRY Link;      // in BuiltInAliasList, in order of declaration
  CHAR16* CommandText;  // own copy of what the alias stands for ("cd ..")
  CHAR16* AliasText;    // own copy of the alias ("cd..")
};

// Appends copies of both texts. There is no duplicate check. EFI_SUCCESS; EFI_INVALID_PARAMETER
// for a NULL text and EFI_OUT_OF_RESOURCES when memory runs out, both adding nothing.
EFI_STATUS AddBuiltInAlias(const CHAR16* CommandText, const CHAR16* AliasText);

// The head of the list of BUILTIN_ALIAS_RECORD, for walking; callers do not change it.
const LIST_ENTRY* GetBuiltInAliasList();

// Whether Text names (NamesMatch) the command or the alias of any pair.
BOOLEAN IsBuiltInCommandOrAlias(const CHAR16* Text);

// The library's lifetime: empty at load, every record freed at unload.
VOID ResetBuiltInAliases();
VOID FreeBuiltInAliases();

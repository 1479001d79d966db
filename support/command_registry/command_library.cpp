/*
 * Starts and ends the lifetime of the state that the registry modules share. Loading empties each
 * store before it looks for the collation, so the stores are valid even when that lookup fails and
 * its status is returned.
 */
#include "support/command_registry/command_library.h"

#include "support/command_registry/builtin_aliases.h"
#include "support/command_registry/command_registry.h"
#include "support/command_registry/mapping_list.h"
#include "support/command_registry/open_file_registry.h"
#include "support/command_registry/script_stack.h"
#include "support/command_registry/shared_protocols.h"
#include "support/command_registry/shell_state.h"

EFI_STATUS CommandLibraryOnLoad(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  InitializeListHead(&MappingList);
  ResetCommandRegistry();
  ResetBuiltInAliases();
  ResetScriptStack();
  ResetOpenFileRegistry();
  ResetShellState();
  return LocateSharedCollation();
}

EFI_STATUS CommandLibraryOnUnload(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  FreeCommandRegistry();
  FreeBuiltInAliases();
  FreeScriptStack();
  FreeAllMappings();
  FreeOpenFileRegistry();
  SharedUnicodeCollation = nullptr;
  SharedDevicePathToText = nullptr;
  // Cleared once the mappings are freed, so that it does not keep pointing at one of them.
  CurrentMapping = nullptr;
  return EFI_SUCCESS;
}

/*
 * Keeps the registered commands in a linked list and the profile names in one text delimited by
 * semicolons. RegisterCommand checks its arguments, copies the name, extends the profile text and
 * only then links the record. Running a command and fetching its manual name or help text all go
 * through FindCommand. ResetCommandRegistry has to run before the first registration, because it
 * forgets the list and the profile text without freeing them; FreeCommandRegistry releases both.
 */
#include "support/command_registry/command_registry.h"

#include "kit/hii/hii_strings.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "kit/string/characters.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/build_settings.h"
#include "support/shell_layer/growing_text.h"

namespace {

// Valid (empty) before the constructor runs, so that an early lookup finds nothing instead of
// walking null links.
LIST_ENTRY CommandList = {&CommandList, &CommandList};
CHAR16* ProfileList = nullptr;
// The size of the ProfileList buffer in bytes, not characters. It is 0 whenever ProfileList is
// NULL, and the two must change together.
UINTN ProfileListSize = 0;

COMMAND_RECORD* FindCommand(const CHAR16* Name) {
  if (Name == nullptr) return nullptr;
  for (LIST_ENTRY* node = GetFirstNode(&CommandList); !IsListHead(&CommandList, node);
       node = GetNextNode(&CommandList, node)) {
    COMMAND_RECORD* record = RecordFromLink<COMMAND_RECORD, &COMMAND_RECORD::Link>(node);
    // Every line a script runs is looked up here; most names differ in their first letter.
    const CHAR16 first = record->CommandName[0];
    // Only two ASCII first characters can rule a record out here: "ls" against "CD" is skipped,
    // "cd" against "CD" goes on. When either is outside ASCII, the decision is left to NamesMatch.
    if (first < 0x80 && Name[0] < 0x80 && ToUpperAscii(first) != ToUpperAscii(Name[0])) continue;
    if (NamesMatch(record->CommandName, Name)) return record;
  }
  return nullptr;
}

// Adds the profile to ProfileList unless it is already there as a substring. On failure the
// list is restored from the saved copy, so a failed registration leaves it as it was.
EFI_STATUS AddProfile(const CHAR16* Profile) {
  if (Profile == nullptr || Profile[0] == u'\0') return EFI_SUCCESS;
  if (ProfileList != nullptr && WideFind(ProfileList, Profile) != nullptr) return EFI_SUCCESS;

  CHAR16* saved = ProfileList != nullptr ? WideDuplicate(ProfileList) : nullptr;
  if (ProfileList != nullptr && saved == nullptr) return EFI_OUT_OF_RESOURCES;
  // Only a new list needs the leading semicolon. "Driver1" makes ";Driver1;", and a later "Debug1"
  // reuses the closing semicolon to give ";Driver1;Debug1;".
  const BOOLEAN started =
      ProfileList != nullptr || AppendGrowingText(&ProfileList, &ProfileListSize, u";", 0);
  if (started && AppendGrowingText(&ProfileList, &ProfileListSize, Profile, 0) != nullptr &&
      AppendGrowingText(&ProfileList, &ProfileListSize, u";", 0) != nullptr) {
    PoolFree(saved);
    return EFI_SUCCESS;
  }
  // A failed append leaves no text; put the old one back, in a buffer of its own size.
  PoolFree(ProfileList);
  // When this was the first profile, saved is NULL, so the list returns to NULL and its size to 0.
  ProfileList = saved;
  ProfileListSize = WideSizeBytes(saved);
  return EFI_OUT_OF_RESOURCES;
}

}  // namespace

EFI_STATUS RegisterCommand(const CHAR16* Name, COMMAND_HANDLER Handler,
                           MANUAL_NAME_CALLBACK ManualName, UINT32 RequiredLevel,
                           const CHAR16* Profile, BOOLEAN MaySetLastError, EFI_HII_HANDLE HiiHandle,
                           EFI_STRING_ID HelpStringId) {
  // The level is checked first, so a command above the build's level gives EFI_UNSUPPORTED even if
  // its name or handler is NULL.
  if (RequiredLevel > SHELL_BUILD_SETTINGS::BUILD_SUPPORT_LEVEL) return EFI_UNSUPPORTED;
  if (Name == nullptr || Handler == nullptr) return EFI_INVALID_PARAMETER;
  if (IsRegisteredCommand(Name)) return EFI_ALREADY_STARTED;

  auto* record = static_cast<COMMAND_RECORD*>(PoolAllocateZeroed(sizeof(COMMAND_RECORD)));
  CHAR16* name = WideDuplicate(Name);
  // AddProfile comes last in the condition, so the profile list is touched only when both
  // allocations have succeeded. Nothing after this point can fail, so a listed profile never has
  // to be taken back.
  if (record == nullptr || name == nullptr || EFI_ERROR(AddProfile(Profile))) {
    PoolFree(name);
    PoolFree(record);
    return EFI_OUT_OF_RESOURCES;
  }
  record->CommandName = name;
  record->ManualName = ManualName;
  record->Handler = Handler;
  record->MaySetLastError = MaySetLastError;
  record->HiiHandle = HiiHandle;
  record->HelpStringId = HelpStringId;
  InsertTailList(&CommandList, &record->Link);
  return EFI_SUCCESS;
}

BOOLEAN IsRegisteredCommand(const CHAR16* Name) { return FindCommand(Name) != nullptr; }

EFI_STATUS RunRegisteredCommand(const CHAR16* Name, UINT32* Status, BOOLEAN* MaySetLastError) {
  const COMMAND_RECORD* record = FindCommand(Name);
  if (record == nullptr) return EFI_NOT_FOUND;
  // Written before the handler runs, so the flag is already set while the command executes.
  if (MaySetLastError != nullptr) *MaySetLastError = record->MaySetLastError;
  const SHELL_STATUS result = record->Handler(nullptr, gST);
  if (Status != nullptr) *Status = result;
  return EFI_SUCCESS;
}

const CHAR16* CommandManualName(const CHAR16* Name) {
  const COMMAND_RECORD* record = FindCommand(Name);
  // A command registered without a manual-name callback gives the same NULL as an unknown name.
  if (record == nullptr || record->ManualName == nullptr) return nullptr;
  return record->ManualName();
}

CHAR16* CommandHelpText(const CHAR16* Name) {
  const COMMAND_RECORD* record = FindCommand(Name);
  if (record == nullptr) return nullptr;
  return FetchHiiString(record->HiiHandle, record->HelpStringId, nullptr);
}

const LIST_ENTRY* GetCommandList() { return &CommandList; }

const CHAR16* GetProfileList() { return ProfileList; }

VOID ResetCommandRegistry() {
  InitializeListHead(&CommandList);
  ProfileList = nullptr;
  ProfileListSize = 0;
}

VOID FreeCommandRegistry() {
  while (!IsListEmpty(&CommandList)) {
    LIST_ENTRY* node = GetFirstNode(&CommandList);
    // Unlink first: the node is part of the record freed below, and the loop goes on from the
    // head.
    RemoveEntryList(node);
    COMMAND_RECORD* record = RecordFromLink<COMMAND_RECORD, &COMMAND_RECORD::Link>(node);
    PoolFree(record->CommandName);
    PoolFree(record);
  }
  PoolFree(ProfileList);
  ProfileList = nullptr;
  ProfileListSize = 0;
}

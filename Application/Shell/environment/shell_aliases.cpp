/*
 * Turns alias operations into reads, writes and deletes of variables under AliasVariableGuid.
 * GetAlias hands a fresh pool text from ReadAliasCommand or JoinAliasNames to the deferred-free
 * queue, while SetAlias checks its arguments before passing them to StoreAliasVariable. Joining
 * walks the store with AppendAliasName as the visitor, which reads back each name it is given
 * before adding it.
 */
#include "Application/Shell/environment/shell_aliases.h"

#include "Application/Shell/session/deferred_frees.h"
#include "Application/Shell/environment/shell_variable_store.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/builtin_aliases.h"
#include "support/shell_layer/growing_text.h"

namespace {

struct JOINED_NAMES {
  CHAR16* Text;
  UINTN TrackedSize;
};

EFI_STATUS AppendAliasName(const CHAR16* Name, VOID* Context) {
  auto* joined = static_cast<JOINED_NAMES*>(Context);
  VOID* command = nullptr;
  EFI_STATUS status = ReadStoredVariable(Name, AliasVariableGuid, &command, nullptr, nullptr);
  if (status == EFI_OUT_OF_RESOURCES) return status;
  // A name that cannot be read as an alias would only answer NULL to GetAlias: leave it out.
  if (EFI_ERROR(status)) return EFI_SUCCESS;
  PoolFree(command);
  // Name and separator are appended separately, so aliases "ls" and "dir" give "ls;dir;" with a
  // trailing semicolon.
  if (AppendGrowingText(&joined->Text, &joined->TrackedSize, Name, 0) == nullptr ||
      AppendGrowingText(&joined->Text, &joined->TrackedSize, u";", 0) == nullptr)
    return EFI_OUT_OF_RESOURCES;
  return EFI_SUCCESS;
}

// In doubt an alias counts as existing, so that a failed read never lets a write replace it.
BOOLEAN AliasMayExist(const CHAR16* Alias) {
  VOID* command = nullptr;
  EFI_STATUS status = ReadStoredVariable(Alias, AliasVariableGuid, &command, nullptr, nullptr);
  // After a failed read command is NULL, so this relies on PoolFree accepting NULL.
  PoolFree(command);
  return status != EFI_NOT_FOUND;
}

}  // namespace

const CHAR16* EFIAPI GetAlias(const CHAR16* Alias, BOOLEAN* Volatile) {
  return FreeTextAtNextPrompt(Alias != nullptr ? ReadAliasCommand(Alias, Volatile)
                                               : JoinAliasNames());
}

EFI_STATUS EFIAPI SetAlias(const CHAR16* Command, const CHAR16* Alias, BOOLEAN Replace,
                           BOOLEAN Volatile) {
  // When Alias is NULL the call is a deletion, and Command carries the alias name instead of
  // command text.
  const CHAR16* concerned = Alias != nullptr ? Alias : Command;
  if (concerned == nullptr) return EFI_INVALID_PARAMETER;
  if (IsBuiltInCommandOrAlias(concerned)) return EFI_ACCESS_DENIED;
  if (Command == nullptr || Command[0] == u'\0') return EFI_INVALID_PARAMETER;
  // Deletion passes through here too, so removing an existing alias needs Replace to be TRUE.
  if (!Replace && AliasMayExist(concerned)) return EFI_ACCESS_DENIED;
  return StoreAliasVariable(Command, Alias, Volatile);
}

EFI_STATUS StoreAliasVariable(const CHAR16* Command, const CHAR16* Alias, BOOLEAN Volatile) {
  if (Command == nullptr) return EFI_INVALID_PARAMETER;
  if (Alias == nullptr) return DeleteStoredVariable(Command, AliasVariableGuid);
  return ReplaceStoredVariable(Alias, AliasVariableGuid, ShellVariableAttributes(Volatile),
                               WideSizeBytes(Command), Command);
}

CHAR16* JoinAliasNames() {
  JOINED_NAMES joined = {nullptr, 0};
  // Running out of memory discards the partial text, since a shortened list would look complete;
  // other walk errors keep it.
  if (ForEachVariableName(AliasVariableGuid, AppendAliasName, &joined) == EFI_OUT_OF_RESOURCES) {
    PoolFree(joined.Text);
    return nullptr;
  }
  return joined.Text;
}

CHAR16* ReadAliasCommand(const CHAR16* Alias, BOOLEAN* Volatile) {
  VOID* command = nullptr;
  UINT32 attributes = 0;
  if (EFI_ERROR(ReadStoredVariable(Alias, AliasVariableGuid, &command, nullptr, &attributes)))
    return nullptr;
  if (Volatile != nullptr) *Volatile = (attributes & EFI_VARIABLE_NON_VOLATILE) == 0;
  return static_cast<CHAR16*>(command);
}

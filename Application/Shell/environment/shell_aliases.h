// Aliases: UEFI variables under the alias GUID, named by the alias, whose data is the command
// text it stands for, as UCS-2 with its terminator. They are stored like shell variables
// (shell_variable_store.h): volatile or non-volatile, every write deleting first.
//
// GetAlias and SetAlias are the shell protocol's members, with its signatures; the texts GetAlias
// returns belong to the shell. The core's own callers use ReadAliasCommand and JoinAliasNames,
// whose results they free.
#pragma once
#include "uefi/base.h"

// 0053D9D6-2659-4599-A26B-EF4536E631A9
inline constexpr EFI_GUID AliasVariableGuid = {
    0x0053d9d6, 0x2659, 0x4599, {0xa2, 0x6b, 0xef, 0x45, 0x36, 0xe6, 0x31, 0xa9}};

// Alias NULL: the names of all aliases (JoinAliasNames), NULL when there are none. Otherwise the
// command text of the alias, and with Volatile given whether it is stored volatile; NULL when the
// alias does not exist or cannot be read, leaving *Volatile unchanged. Queued with
// FreeAtNextPrompt: the caller must not free it.
const CHAR16* EFIAPI GetAlias(const CHAR16* Alias, BOOLEAN* Volatile);

// Defines Alias as Command, or with Alias NULL deletes the alias named Command.
// EFI_INVALID_PARAMETER when both are NULL; EFI_ACCESS_DENIED when the alias concerned is a
// built-in command or alias (IsBuiltInCommandOrAlias); EFI_INVALID_PARAMETER for a NULL or empty
// Command; EFI_ACCESS_DENIED when the alias exists and Replace is FALSE (also when its existence
// cannot be told); otherwise StoreAliasVariable.
EFI_STATUS EFIAPI SetAlias(const CHAR16* Command, const CHAR16* Alias, BOOLEAN Replace,
                           BOOLEAN Volatile);

// Writes the alias with no checks (start-up defines the built-in aliases with it). Alias NULL
// deletes the alias named Command and answers that delete's status (EFI_NOT_FOUND when there was
// none); otherwise delete, then create Alias with Command as its data, and the create's status.
EFI_STATUS StoreAliasVariable(const CHAR16* Command, const CHAR16* Alias, BOOLEAN Volatile);

// A new text of every alias name followed by ";", in the store's order, or NULL when there is no
// alias or memory is short. A firmware error part way ends the walk with the names found so far.
// The caller frees it.
CHAR16* JoinAliasNames();

// A new pool copy of the command text of Alias, or NULL; with Volatile given, whether the alias
// is stored volatile (unchanged on failure). The caller frees it.
CHAR16* ReadAliasCommand(const CHAR16* Alias, BOOLEAN* Volatile);

#include "commands/level3/alias.h"

#include "commands/level3/level3_set.h"
#include "kit/memory/pool_holder.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/builtin_aliases.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"

namespace {

constexpr PARAMETER_TABLE_ROW AliasOptionTable[] = {
    {u"-v", PARAM_FLAG},
    {u"-d", PARAM_FLAG},
    {nullptr, PARAM_END},
};

constexpr CHAR16 NAME_END = u';';
constexpr CHAR16 VOLATILE_MARK = u'*';
constexpr CHAR16 NON_VOLATILE_MARK = u' ';

// The shell's answer to SetAlias; without a shell protocol there is no store to change.
EFI_STATUS ChangeAlias(const CHAR16* Command, const CHAR16* Alias, BOOLEAN Replace,
                       BOOLEAN Volatile) {
  if (BoundShell == nullptr) return EFI_UNSUPPORTED;
  return BoundShell->SetAlias(Command, Alias, Replace, Volatile);
}

// A refusal of the shell (a built-in alias, or one that exists) is denied; any other failure is
// the store's, and the alias may be gone then, since a write deletes before it creates.
SHELL_STATUS ReportChangeFailure(EFI_STATUS Status) {
  if (Status == EFI_ACCESS_DENIED) {
    PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_ACCESS_DENIED, InteractiveHiiHandle);
    return SHELL_ACCESS_DENIED;
  }
  PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_ERROR_STATUS, InteractiveHiiHandle, Status);
  return SHELL_DEVICE_ERROR;
}

// An existing alias is never redefined: it must be deleted first.
SHELL_STATUS DefineAlias(const CHAR16* Alias, const CHAR16* Command, BOOLEAN Volatile) {
  const EFI_STATUS status = ChangeAlias(Command, Alias, FALSE, Volatile);
  return EFI_ERROR(status) ? ReportChangeFailure(status) : SHELL_SUCCESS;
}

// Deleting a name that is no alias leaves nothing to do and succeeds quietly. A refused delete
// (a built-in alias) is reported, so that the alias still being there is no surprise, and so is
// a delete the store failed: a failed delete is never passed off as done.
SHELL_STATUS DeleteAlias(const CHAR16* Alias) {
  const EFI_STATUS status = ChangeAlias(Alias, nullptr, TRUE, FALSE);
  if (!EFI_ERROR(status) || status == EFI_NOT_FOUND) return SHELL_SUCCESS;
  return ReportChangeFailure(status);
}

VOID PrintAliasLine(const CHAR16* Alias) {
  BOOLEAN is_volatile = FALSE;
  const CHAR16* command = BoundShell->GetAlias(Alias, &is_volatile);
  // Gone since the names were read (or unreadable): there is no line to show for it.
  if (command == nullptr) return;
  // The shell stores the built-in aliases volatile each time it starts; they are not the
  // user's passing definitions, so they carry no star.
  if (IsBuiltInCommandOrAlias(Alias)) is_volatile = FALSE;
  const CHAR16 mark = is_volatile ? VOLATILE_MARK : NON_VOLATILE_MARK;
  PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_ALIAS_LINE, InteractiveHiiHandle, mark, Alias,
                  command);
}

SHELL_STATUS AliasByWords(const PARAMETER_LIST* List) {
  const UINT64 words = CountPositionalParameters(List);
  if (words <= 1) return ListAliasesWithFlags();
  if (HasParameterFlag(List, u"-d")) return DeleteAlias(GetPositionalParameter(List, 1));
  if (words == 3)
    return DefineAlias(GetPositionalParameter(List, 1), GetPositionalParameter(List, 2),
                       HasParameterFlag(List, u"-v"));
  PrintHiiMessage(-1, -1, nullptr,
                  words == 2 ? STR_INTERACTIVE_TOO_FEW_ARGUMENTS
                             : STR_INTERACTIVE_TOO_MANY_ARGUMENTS,
                  InteractiveHiiHandle);
  return SHELL_INVALID_PARAMETER;
}

}  // namespace

SHELL_STATUS ListAliasesWithFlags() {
  if (BoundShell == nullptr) return SHELL_SUCCESS;
  const CHAR16* names = BoundShell->GetAlias(nullptr, nullptr);
  if (names == nullptr) return SHELL_SUCCESS;
  // The names are cut apart in a copy: the shell's own text stays as it gave it.
  PoolHolder<CHAR16> copy(WideDuplicate(names));
  if (!copy) return SHELL_OUT_OF_RESOURCES;
  CHAR16* name = copy.Get();
  while (*name != u'\0') {
    CHAR16* end = name;
    while (*end != u'\0' && *end != NAME_END) ++end;
    const BOOLEAN last = *end == u'\0';
    *end = u'\0';
    if (end != name) PrintAliasLine(name);
    if (last) break;
    name = end + 1;
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS AliasCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseInteractiveCommandLine(AliasOptionTable, FALSE, &list, &result)) return result;
  result = AliasByWords(list);
  FreeParameterList(list);
  return result;
}

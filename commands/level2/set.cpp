/*
 * Lists, shows, stores or deletes shell variables, depending on which words were given. The
 * handler parses the line and SetAsAsked checks the words and picks one helper. Listing asks
 * BoundShell directly, while the other helpers go through ReadShellVariable and
 * WriteShellVariable. The helpers print their own messages, and the parsed list is freed only
 * after the chosen one has returned.
 */
#include "commands/level2/set.h"

#include "commands/level2/level2_set.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"
#include "support/shell_layer/shell_services.h"

namespace {

constexpr PARAMETER_TABLE_ROW SetOptionTable[] = {
    {u"-d", PARAM_VALUE},
    {u"-v", PARAM_FLAG},
    {nullptr, PARAM_END},
};

// The shell gives every name and value as texts of its own, freed at the next prompt.
VOID ListVariables() {
  if (BoundShell == nullptr) return;
  const CHAR16* names = BoundShell->GetEnv(nullptr);
  if (names == nullptr) return;
  // The names lie back to back, each with its terminator, and an empty name ends them. For "a" and
  // "bc" the pointer moves on by 2, then by 3, and stops at the zero there.
  for (const CHAR16* name = names; *name != 0; name += WideLength(name) + 1)
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_VARIABLE_LINE, BasicHiiHandle, name,
                    BoundShell->GetEnv(name));
}

SHELL_STATUS DeleteVariable(const CHAR16* Name, BOOLEAN Volatile) {
  // A null Name means "-d" came without a value, so nothing is written.
  if (Name == nullptr) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_ARGUMENT_NEEDS_VALUE, BasicHiiHandle, u"-d");
    return SHELL_INVALID_PARAMETER;
  }
  // An empty value deletes the variable.
  const EFI_STATUS status = WriteShellVariable(Name, u"", Volatile);
  if (EFI_ERROR(status)) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_VARIABLE_NOT_DELETED, BasicHiiHandle, Name, status);
    return SHELL_DEVICE_ERROR;
  }
  return SHELL_SUCCESS;
}

// A store the shell refuses (a name of its own, such as cwd) is denied; any other failure is the
// store's. Either is reported: the variable may be gone, since a store replaces the old value
// only after deleting it.
SHELL_STATUS StoreVariable(const CHAR16* Name, const CHAR16* Value, BOOLEAN Volatile) {
  const EFI_STATUS status = WriteShellVariable(Name, Value, Volatile);
  if (!EFI_ERROR(status)) return SHELL_SUCCESS;
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_ERROR_STATUS, BasicHiiHandle, status);
  return status == EFI_INVALID_PARAMETER || status == EFI_ACCESS_DENIED ? SHELL_ACCESS_DENIED
                                                                        : SHELL_DEVICE_ERROR;
}

// An undefined name gets a message but no failure: SetAsAsked answers SHELL_SUCCESS either way.
VOID ShowVariable(const CHAR16* Name) {
  const CHAR16* value = ReadShellVariable(Name);
  if (value == nullptr) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_VARIABLE_NOT_DEFINED, BasicHiiHandle, Name);
    return;
  }
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_VARIABLE_LINE, BasicHiiHandle, Name, value);
}

SHELL_STATUS SetAsAsked(const PARAMETER_LIST* List) {
  const UINT64 count = CountPositionalParameters(List);
  // The count includes the command's name. The guard keeps a count of 0 from wrapping to a huge
  // number, which would be refused as too many words.
  const UINT64 words = count > 0 ? count - 1 : 0;
  const BOOLEAN deleting = HasParameterFlag(List, u"-d");
  // With "-d" the name is the option's value, not a positional word, so "set -d a b" leaves words
  // at 1 and is refused. Without it two words are the limit.
  if (words > 2 || (deleting && words > 0)) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_MANY_ARGUMENTS, BasicHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  const BOOLEAN volatile_store = HasParameterFlag(List, u"-v");
  if (deleting) return DeleteVariable(GetParameterValue(List, u"-d"), volatile_store);
  // No word lists everything, one shows that variable, two store the second under the first. "-v"
  // matters only to a store or a deletion.
  const CHAR16* name = GetPositionalParameter(List, 1);
  if (name == nullptr) {
    ListVariables();
    return SHELL_SUCCESS;
  }
  const CHAR16* value = GetPositionalParameter(List, 2);
  if (value != nullptr) return StoreVariable(name, value, volatile_store);
  ShowVariable(name);
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS SetCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseBasicCommandLine(SetOptionTable, FALSE, &list, &result)) return result;
  result = SetAsAsked(list);
  FreeParameterList(list);
  return result;
}

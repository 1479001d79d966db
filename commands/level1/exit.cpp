/*
 * Turns the command line into one exit request: parse the options, choose between script and
 * shell, read the code, then pass both to ToggleExitRequest. A word that is no number is reported
 * instead, and no exit is requested.
 */
#include "commands/level1/exit.h"

#include "commands/level1/level1_set.h"
#include "support/command_registry/shared_protocols.h"
#include "support/command_registry/shell_state.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/number_parsing.h"

namespace {

constexpr PARAMETER_TABLE_ROW ExitOptionTable[] = {{u"/b", PARAM_FLAG}, {nullptr, PARAM_END}};

}  // namespace

SHELL_STATUS ExitCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!ParseScriptingCommand(ExitOptionTable, &list, &status)) return status;

  // Outside a script "/b" has nothing of its own to end, so the shell ends.
  const BOOLEAN in_script = BoundShell != nullptr && BoundShell->BatchIsActive();
  const BOOLEAN script_only = in_script && HasParameterFlag(list, u"/b");
  // Stays 0 when no code is given, so a plain exit requests code 0.
  UINT64 code = 0;
  const CHAR16* word = GetPositionalParameter(list, 1);
  if (word != nullptr && EFI_ERROR(TextToU64(word, &code, FALSE, FALSE))) {
    PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_BAD_ARGUMENT, ScriptingHiiHandle, word);
    status = SHELL_INVALID_PARAMETER;
  } else {
    ToggleExitRequest(script_only, code);
  }
  // Both branches come through here; word was taken from the list, so the list must outlive the
  // message above.
  FreeParameterList(list);
  return status;
}

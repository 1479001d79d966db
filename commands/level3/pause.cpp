#include "commands/level3/pause.h"

#include "commands/level3/level3_set.h"
#include "kit/memory/pool_holder.h"
#include "support/command_registry/shared_protocols.h"
#include "support/command_registry/shell_state.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"
#include "support/shell_layer/prompts.h"

namespace {

constexpr PARAMETER_TABLE_ROW PauseOptionTable[] = {
    {u"-q", PARAM_FLAG},
    {nullptr, PARAM_END},
};

// Without a shell protocol there is no script to pause.
BOOLEAN ScriptIsRunning() { return BoundShell != nullptr && BoundShell->BatchIsActive(); }

SHELL_STATUS AskToGoOn(BOOLEAN Quiet) {
  PoolHolder<VOID> answer;
  const EFI_STATUS status = Quiet ? AskUser(ASK_QUIT_CONTINUE, nullptr, answer.Receive())
                                  : AskUserHii(ASK_QUIT_CONTINUE, STR_INTERACTIVE_PAUSE_PROMPT,
                                               InteractiveHiiHandle, answer.Receive());
  // A question that could not be asked ends the script too: it must not run on unattended.
  const BOOLEAN quit =
      EFI_ERROR(status) || !answer || *static_cast<const ASK_ANSWER*>(answer.Get()) == ANSWER_QUIT;
  if (quit) {
    ToggleExitRequest(TRUE, 0);
    return SHELL_ABORTED;
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS PauseCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  // Before the words are looked at, so that any form of the command outside a script gets the
  // same answer.
  if (!ScriptIsRunning()) {
    PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_ONLY_IN_SCRIPTS, InteractiveHiiHandle);
    return SHELL_UNSUPPORTED;
  }
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseInteractiveCommandLine(PauseOptionTable, FALSE, &list, &result)) return result;
  if (HasParameterFlag(list, u"-?")) {
    result = SHELL_SUCCESS;
  } else if (CountPositionalParameters(list) > 1) {
    PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_TOO_MANY_ARGUMENTS, InteractiveHiiHandle);
    result = SHELL_INVALID_PARAMETER;
  } else {
    result = AskToGoOn(HasParameterFlag(list, u"-q"));
  }
  FreeParameterList(list);
  return result;
}

#include "commands/level3/echo.h"

#include "commands/level3/level3_set.h"
#include "support/command_registry/shell_state.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"

namespace {

constexpr PARAMETER_TABLE_ROW EchoOptionTable[] = {
    {u"-on", PARAM_FLAG},
    {u"-off", PARAM_FLAG},
    {nullptr, PARAM_END},
};

// The words after the command name, one blank between them. They go through the colour-marker
// printer, so a marker inside a word changes the colour rather than being printed.
VOID PrintWords(const PARAMETER_LIST* List) {
  const UINT64 count = CountPositionalParameters(List);
  for (UINT64 position = 1; position < count; ++position) {
    const CHAR16* word = GetPositionalParameter(List, position);
    if (position + 1 < count)
      PrintFormatAt(-1, -1, u"%s ", word);
    else
      PrintFormatAt(-1, -1, u"%s", word);
  }
  PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_LINE_END, InteractiveHiiHandle);
}

}  // namespace

SHELL_STATUS EchoCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  // Numbers are words here, so "echo -5" prints -5 instead of refusing an option.
  if (!ParseInteractiveCommandLine(EchoOptionTable, TRUE, &list, &result)) return result;
  if (HasParameterFlag(list, u"-on")) {
    SetEchoState(TRUE);
  } else if (HasParameterFlag(list, u"-off")) {
    SetEchoState(FALSE);
  } else if (CountPositionalParameters(list) <= 1) {
    PrintHiiMessage(-1, -1, nullptr,
                    GetEchoState() ? STR_INTERACTIVE_ECHO_IS_ON : STR_INTERACTIVE_ECHO_IS_OFF,
                    InteractiveHiiHandle);
  } else {
    PrintWords(list);
  }
  FreeParameterList(list);
  return SHELL_SUCCESS;
}

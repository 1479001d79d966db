#include "commands/level3/echo.h"

#include "commands/level3/level3_set.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/string/wide_string.h"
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

// The words after the command name, one blank between them. Unlike a message's arguments they
// are echo's own text, so a marker inside a word changes the colour rather than being printed:
// scripts colour their output so.
VOID PrintWords(const PARAMETER_LIST* List) {
  const UINT64 count = CountPositionalParameters(List);
  UINTN length = 0;
  for (UINT64 position = 1; position < count; ++position)
    length += WideLength(GetPositionalParameter(List, position)) + 1;
  // One text for the whole line, so that the console sees one print rather than one per word.
  PoolHolder<CHAR16> line(static_cast<CHAR16*>(PoolAllocateZeroed((length + 1) * sizeof(CHAR16))));
  if (line) {
    CHAR16* out = line.Get();
    for (UINT64 position = 1; position < count; ++position) {
      if (position > 1) *out++ = u' ';
      for (const CHAR16* at = GetPositionalParameter(List, position); *at != 0; ++at) *out++ = *at;
    }
    PrintMarkedText(-1, -1, line.Get());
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

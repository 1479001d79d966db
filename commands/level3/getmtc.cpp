/*
 * Accepts a line with no words after the command name, asks boot services for the next monotonic
 * count and prints it; PrintNextCount maps the firmware's status to the shell status the handler
 * returns once the parsed list is freed.
 */
#include "commands/level3/getmtc.h"

#include "commands/level3/level3_set.h"
#include "kit/platform_globals.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"

namespace {

SHELL_STATUS PrintNextCount() {
  UINT64 count = 0;
  const EFI_STATUS status = gBS->GetNextMonotonicCount(&count);
  // Tested before the general error check, which would otherwise turn this status into
  // SHELL_DEVICE_ERROR.
  if (status == EFI_SECURITY_VIOLATION) return SHELL_SECURITY_VIOLATION;
  if (EFI_ERROR(status)) return SHELL_DEVICE_ERROR;
  PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_MONOTONIC_COUNT, InteractiveHiiHandle, count);
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS GetmtcCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseInteractiveCommandLine(NoOptionTable, FALSE, &list, &result)) return result;
  if (HasParameterFlag(list, u"-?")) {
    result = SHELL_SUCCESS;
  } else if (CountPositionalParameters(list) > 1) {
    // Position 0 is the command name, so "getmtc 5" counts 2 and is refused.
    PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_TOO_MANY_ARGUMENTS, InteractiveHiiHandle);
    result = SHELL_INVALID_PARAMETER;
  } else {
    result = PrintNextCount();
  }
  FreeParameterList(list);
  return result;
}

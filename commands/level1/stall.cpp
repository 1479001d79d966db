/*
 * Waits for the time given on the command line by calling the firmware's Stall in slices.
 * Arguments are checked first, each failure printing its own message; past the parsing step, every
 * outcome leaves through the one FreeParameterList at the end.
 */
#include "commands/level1/stall.h"

#include "commands/level1/level1_set.h"
#include "kit/platform_globals.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/number_parsing.h"
#include "support/shell_layer/shell_services.h"

namespace {

// Stall takes a UINTN, 32 bits on IA32, so a long wait goes in slices; between them Ctrl+C can
// end it.
constexpr UINT64 SLICE_MICROSECONDS = 100000;

}  // namespace

SHELL_STATUS StallCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!ParseScriptingCommand(NoOptionTable, &list, &status)) return status;

  // The count includes the command's own name at position 0, so exactly 2 means one argument was
  // given.
  const UINT64 words = CountPositionalParameters(list);
  UINT64 microseconds = 0;
  const CHAR16* word = GetPositionalParameter(list, 1);
  if (words > 2) {
    PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_TOO_MANY_ARGUMENTS, ScriptingHiiHandle);
    status = SHELL_INVALID_PARAMETER;
  } else if (words < 2) {
    PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_TOO_FEW_ARGUMENTS, ScriptingHiiHandle);
    status = SHELL_INVALID_PARAMETER;
  } else if (EFI_ERROR(TextToU64(word, &microseconds, FALSE, FALSE))) {
    PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_BAD_VALUE, ScriptingHiiHandle, word);
    status = SHELL_INVALID_PARAMETER;
  } else {
    // A wait of 250000 runs as 100000, 100000 and 50000; zero skips the loop and succeeds.
    while (microseconds != 0 && status == SHELL_SUCCESS) {
      const UINT64 slice = microseconds < SLICE_MICROSECONDS ? microseconds : SLICE_MICROSECONDS;
      const EFI_STATUS stalled = gBS->Stall(static_cast<UINTN>(slice));
      microseconds -= slice;
      if (EFI_ERROR(stalled)) {
        PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_STALL_FAILED, ScriptingHiiHandle, stalled);
        status = SHELL_DEVICE_ERROR;
      } else if (microseconds != 0 && IsBreakRequested()) {
        status = SHELL_ABORTED;
      }
    }
  }
  FreeParameterList(list);
  return status;
}

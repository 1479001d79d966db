/*
 * Drops the first argument of the running script and moves the rest down in place, within the
 * script record's own argument array.
 */
#include "commands/level1/shift.h"

#include "commands/level1/level1_set.h"
#include "kit/memory/pool.h"
#include "support/command_registry/script_stack.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"

SHELL_STATUS ShiftCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  if (!ScriptIsRunning()) {
    ReportOutsideScript(u"Shift");
    return SHELL_UNSUPPORTED;
  }
  SCRIPT_RECORD* script = GetCurrentScript();
  // A single remaining argument is not shifted out; it gets the same message as none.
  if (script == nullptr || script->ScriptArgv == nullptr || script->ScriptArgc <= 1) {
    PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_TOO_FEW_ARGUMENTS, ScriptingHiiHandle);
    return SHELL_UNSUPPORTED;
  }
  // The record keeps every argument of its line, so the one past "%9" moves into it.
  CHAR16** argv = script->ScriptArgv;
  PoolFree(argv[0]);
  for (UINTN i = 0; i + 1 < script->ScriptArgc; ++i) argv[i] = argv[i + 1];
  // With three arguments a, b, c the array becomes b, c, null and the count 2. Without the null, c
  // would be held by two slots.
  argv[script->ScriptArgc - 1] = nullptr;
  --script->ScriptArgc;
  return SHELL_SUCCESS;
}

/*
 * Holds the echo flag and the exit request in file-wide variables that other files reach through
 * the functions below.
 */
#include "support/command_registry/shell_state.h"

namespace {

BOOLEAN EchoOn = TRUE;
UINT64 EchoChanges = 0;
BOOLEAN ExitRequestOn = FALSE;
BOOLEAN ExitOnlyScript = FALSE;
UINT64 ExitCode = 0;

}  // namespace

BOOLEAN GetEchoState() { return EchoOn; }
VOID SetEchoState(BOOLEAN On) {
  EchoOn = On;
  ++EchoChanges;
}
UINT64 EchoStateChanges() { return EchoChanges; }

VOID ToggleExitRequest(BOOLEAN ScriptOnly, UINT64 Code) {
  ExitRequestOn = ExitRequestOn ? FALSE : TRUE;
  // Reads the flag just inverted: from off, (TRUE, 5) gives on, script-only, code 5; then (TRUE,
  // 0) gives off, FALSE, code 0.
  ExitOnlyScript = ExitRequestOn ? ScriptOnly : FALSE;
  ExitCode = Code;
}

BOOLEAN ExitRequested() { return ExitRequestOn; }
UINT64 GetExitCode() { return ExitCode; }
BOOLEAN ExitScriptOnly() { return ExitOnlyScript; }

VOID ResetShellState() {
  EchoOn = TRUE;
  ExitRequestOn = FALSE;
  ExitOnlyScript = FALSE;
}

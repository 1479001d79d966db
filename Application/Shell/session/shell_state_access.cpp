/*
 * Keeps the start-option bits in ShellAppState.
 */
#include "Application/Shell/session/shell_state_access.h"

#include "Application/Shell/session/shell_app_state.h"

BOOLEAN HasStartOption(SHELL_START_OPTIONS Options) {
  // Without the first test an empty mask would match, since 0 equals 0.
  return Options != 0 && (ShellAppState.StartupOptions & Options) == Options;
}

VOID SetStartOptions(SHELL_START_OPTIONS Options) { ShellAppState.StartupOptions = Options; }

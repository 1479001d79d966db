#include "Application/Shell/session/shell_app_state.h"

// Zero-initialized: nothing is installed, no list exists yet.
SHELL_APP_STATE ShellAppState = {};

#include "Application/Shell/shell_state_access.h"

namespace {
// All clear when the image is loaded: no option given.
SHELL_START_OPTIONS RecordedStartOptions = 0;
}  // namespace

BOOLEAN HasStartOption(SHELL_START_OPTIONS Options) {
  return (RecordedStartOptions & Options) == Options;
}

VOID SetStartOptions(SHELL_START_OPTIONS Options) { RecordedStartOptions = Options; }

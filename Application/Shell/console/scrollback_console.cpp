#include "Application/Shell/console/scrollback_console.h"

// filled in when the scroll-back console is built: until then the console stays as it is
EFI_STATUS InstallScrollbackConsole(UINT64, SCROLLBACK_CONSOLE** Console) {
  if (Console == nullptr) return EFI_INVALID_PARAMETER;
  *Console = nullptr;
  return EFI_SUCCESS;
}

// filled in when the scroll-back console is built
EFI_STATUS RemoveScrollbackConsole(SCROLLBACK_CONSOLE*) { return EFI_SUCCESS; }

// filled in when the scroll-back console is built
VOID ResumeScrollbackConsole(SCROLLBACK_CONSOLE*) {}

// filled in when the scroll-back console is built: nothing is kept, so nothing moves
EFI_STATUS ScrollbackPage(BOOLEAN, UINTN, SCROLLBACK_CONSOLE*) { return EFI_SUCCESS; }

// filled in when the scroll-back console is built: the view is always live
EFI_STATUS ScrollbackToLive(SCROLLBACK_CONSOLE*) { return EFI_SUCCESS; }

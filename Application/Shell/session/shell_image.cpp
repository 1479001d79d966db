// The shell image's library table and main function.
//
// The entry glue (kit/image/image_entry.cpp) sets the platform holders first, then runs these
// constructors in table order, the main function, and the destructors in reverse.
#include "Application/Shell/session/shell_libraries.h"
#include "Application/Shell/session/shell_session.h"
#include "kit/image/image_entry.h"

const IMAGE_LIBRARY ImageLibraries[] = {SHELL_IMAGE_LIBRARY_ROWS};
const UINTN ImageLibraryCount = sizeof(ImageLibraries) / sizeof(ImageLibraries[0]);

EFI_STATUS ImageMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  return RunShellSession(ImageHandle, SystemTable);
}

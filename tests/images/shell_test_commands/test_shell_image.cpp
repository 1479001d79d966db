// ShellTest.efi: the shell with a small command set of its own on top of the product's, so that
// scenarios can drive the runner with commands (pipes between two commands, "Lasterror", the
// words a command sees) before any product command set exists. Never shipped.
#include "Application/Shell/session/shell_libraries.h"
#include "Application/Shell/session/shell_session.h"
#include "kit/image/image_entry.h"
#include "tests/images/shell_test_commands/test_commands.h"

const IMAGE_LIBRARY ImageLibraries[] = {
    SHELL_IMAGE_LIBRARY_ROWS,
    {"test commands", TestCommandsOnLoad, TestCommandsOnUnload},
};
const UINTN ImageLibraryCount = sizeof(ImageLibraries) / sizeof(ImageLibraries[0]);

EFI_STATUS ImageMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  return RunShellSession(ImageHandle, SystemTable);
}

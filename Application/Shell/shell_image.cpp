// The shell image's library table and main function.
//
// The entry glue (kit/image/image_entry.cpp) sets the platform holders first, then runs these
// constructors in table order, the main function, and the destructors in reverse. The library
// layer binds commands to the shell; the command library holds the registry that the command
// sets, which come after it, register into.
#include "Application/Shell/shell_session.h"
#include "kit/image/image_entry.h"
#include "support/command_registry/command_library.h"
#include "support/shell_layer/library_binding.h"

const IMAGE_LIBRARY ImageLibraries[] = {
    {"library layer", ShellLayerOnLoad, ShellLayerOnUnload},
    {"command library", CommandLibraryOnLoad, CommandLibraryOnUnload},
};
const UINTN ImageLibraryCount = sizeof(ImageLibraries) / sizeof(ImageLibraries[0]);

EFI_STATUS ImageMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  return RunShellSession(ImageHandle, SystemTable);
}

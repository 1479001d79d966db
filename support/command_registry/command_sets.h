// The command sets' constructors and destructors, as the shell image's library table names them.
//
// The sets live above the shell core, which must not include them; the core reaches them only
// through these declarations, and each set defines its pair in its own registration file
// (commands/<set>/<set>_set.cpp). Rows are in registration order: level 2, level 1, level 3,
// then the optional sets. A set that is not built yet has no row.
#pragma once
#include "uefi/uefi.h"

// The level-2 ("Basic") set: commands/level2/level2_set.cpp.
EFI_STATUS BasicCommandsOnLoad(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
EFI_STATUS BasicCommandsOnUnload(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// The level-1 ("Scripting") set: commands/level1/level1_set.cpp.
EFI_STATUS ScriptingCommandsOnLoad(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
EFI_STATUS ScriptingCommandsOnUnload(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// The level-3 ("Interactive") set: commands/level3/level3_set.cpp.
EFI_STATUS InteractiveCommandsOnLoad(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
EFI_STATUS InteractiveCommandsOnUnload(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Each row is ", {name, constructor, destructor}" of IMAGE_LIBRARY (kit/image/image_entry.h),
// comma first, so that the list follows the core's rows; a set adds its declarations above.
#define COMMAND_SET_LIBRARY_ROWS \
  , {"level-2 commands", BasicCommandsOnLoad, BasicCommandsOnUnload}, \
      {"level-1 commands", ScriptingCommandsOnLoad, ScriptingCommandsOnUnload}, { \
    "level-3 commands", InteractiveCommandsOnLoad, InteractiveCommandsOnUnload \
  }

// Services of the running shell that commands reach through the library layer's binding: the
// break test, shell variables, the current directory and page break. Each asks the bound shell
// protocol, else the earlier shell's environment, else answers "nothing" (FALSE, NULL,
// EFI_UNSUPPORTED, no effect).
#pragma once
#include "uefi/base.h"

// TRUE once per Ctrl+C: the break event is reset by the test that finds it signalled. Long
// loops call it and stop when it answers TRUE.
BOOLEAN IsBreakRequested();

// The value of a shell variable, or NULL. It belongs to the shell (or the earlier environment):
// the caller never frees it.
const CHAR16* ReadShellVariable(const CHAR16* Name);

// Sets a shell variable through the shell protocol's SetEnv; EFI_UNSUPPORTED without one.
EFI_STATUS WriteShellVariable(const CHAR16* Name, const CHAR16* Value, BOOLEAN Volatile);

// The current directory of MappingName (NULL: the current mapping), or NULL. It belongs to the
// shell; the caller never frees it.
const CHAR16* QueryCurrentDirectory(const CHAR16* MappingName);

// Turns the console's page break on or off.
VOID SwitchPageBreak(BOOLEAN On);

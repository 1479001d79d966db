// The shell's own shell parameters instance: installed on the image handle at start-up (over a
// parent shell's instance, for a nested shell), lent to each command line for the time it runs,
// and taken down at teardown.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell_parameters.h"

// Installs a new instance whose vector is the image's load options split into words, or, when
// the image has none, the content of the volatile variable "ShellOpt". A root shell (no instance
// was on the image handle) gets the console file objects as its streams; a nested shell its
// parent's, and its instance replaces the parent's until RemoveShellParameters. *Parameters
// receives the instance (also when the installation fails, so that teardown frees it), *IsRoot
// is set TRUE for a root shell. The status of the installation; EFI_OUT_OF_RESOURCES leaves
// *Parameters NULL.
EFI_STATUS InstallShellParameters(EFI_SHELL_PARAMETERS_PROTOCOL** Parameters, BOOLEAN* IsRoot);

// Gives the image handle back its parent's instance (or uninstalls Parameters), frees the vector
// and the record, and the command line kept for ShellCommandLineAsTyped. The status of the
// reinstallation or uninstallation; NULL gives EFI_INVALID_PARAMETER.
EFI_STATUS RemoveShellParameters(EFI_SHELL_PARAMETERS_PROTOCOL* Parameters);

// The shell's own command line as it came (load options or "ShellOpt"), before splitting, or
// NULL when it had none. Kept from InstallShellParameters to RemoveShellParameters.
const CHAR16* ShellCommandLineAsTyped();

// Saves the record's vector through SavedArgv and SavedArgc (both given, or both NULL: then the
// vector is not saved) and splits Line into the record. On failure the record's vector is NULL
// with Argc 0, and the saved one is still there for SwapBackArgv.
EFI_STATUS SwapInArgv(EFI_SHELL_PARAMETERS_PROTOCOL* Parameters, const CHAR16* Line,
                      CHAR16*** SavedArgv, UINTN* SavedArgc);
// Frees the record's vector and puts the saved one back; the saved values become NULL and 0.
VOID SwapBackArgv(EFI_SHELL_PARAMETERS_PROTOCOL* Parameters, CHAR16*** SavedArgv, UINTN* SavedArgc);

// The shell protocols the library layer is bound to: module-level state, NULL until a binding
// sets them (library_binding.h). Every operation of the layer picks its path by these pointers:
// the parameter parser and the standard-output writer look at BoundParameters (and fall back to
// OlderInterface), the services on variables, directories, files and breaks at BoundShell (and
// fall back to OlderEnvironment).
//
// After a successful binding at least one pair is complete: BoundShell with BoundParameters, or
// OlderEnvironment with OlderInterface. A pointer of the other pair may be set as well.
#pragma once
#include "support/shell_layer/older_shell_protocols.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/shell_parameters.h"

// The shell protocol found by the last binding, or NULL.
extern EFI_SHELL_PROTOCOL* BoundShell;
// The running command's parameters instance (on the shell's image handle), or NULL.
extern EFI_SHELL_PARAMETERS_PROTOCOL* BoundParameters;
// The earlier shell's environment: variables, current directory, file lists, page break and the
// break test when there is no shell protocol. NULL when not found or not extended.
extern OLDER_SHELL_ENVIRONMENT* OlderEnvironment;
// The earlier shell's interface on the image handle: argument vector and standard output.
extern OLDER_SHELL_INTERFACE* OlderInterface;
// The handle OlderEnvironment was found on when that was not the image handle, else NULL; the
// unload closes the environment there.
extern EFI_HANDLE OlderEnvironmentHandle;

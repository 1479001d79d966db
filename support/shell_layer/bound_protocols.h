// The shell protocols the library layer is bound to: module-level state, NULL until a binding
// sets them. Every operation of the layer picks its path by these pointers: the parameter parser
// and the standard-output writer look at BoundParameters, the services on variables,
// directories, files and breaks at BoundShell.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/protocol/shell_parameters.h"

// The shell protocol found by the last binding, or NULL.
extern EFI_SHELL_PROTOCOL* BoundShell;
// The running command's parameters instance (on the shell's image handle), or NULL.
extern EFI_SHELL_PARAMETERS_PROTOCOL* BoundParameters;

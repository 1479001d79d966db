/*
 * Defines the layer's shared protocol pointers, all NULL until a binding fills them.
 */
#include "support/shell_layer/bound_protocols.h"

EFI_SHELL_PROTOCOL* BoundShell = nullptr;
EFI_SHELL_PARAMETERS_PROTOCOL* BoundParameters = nullptr;
OLDER_SHELL_ENVIRONMENT* OlderEnvironment = nullptr;
OLDER_SHELL_INTERFACE* OlderInterface = nullptr;
EFI_HANDLE OlderEnvironmentHandle = nullptr;

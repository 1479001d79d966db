#include "support/shell_layer/bound_protocols.h"

EFI_SHELL_PROTOCOL* BoundShell = nullptr;
EFI_SHELL_PARAMETERS_PROTOCOL* BoundParameters = nullptr;

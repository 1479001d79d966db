#include "support/command_registry/default_mappings.h"

// filled in when the default mappings are built: until then no device gets a name
EFI_STATUS BuildDefaultMappings() { return EFI_NOT_FOUND; }

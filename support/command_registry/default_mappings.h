// The default mappings: one "FS%d:" name for every file system and one "BLK%d:" name for every
// block device, built at start-up and by `map -r`, together with the "path" they imply.
#pragma once
#include "uefi/base.h"

// Rebuilds MappingList from the devices found. EFI_NOT_FOUND only when neither kind of device
// exists; a mapping that cannot be made is left out.
EFI_STATUS BuildDefaultMappings();

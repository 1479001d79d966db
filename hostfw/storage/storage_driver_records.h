// What storage_drivers.cpp and component_names.cpp share about the storage drivers; nothing
// else should include this.
#pragma once

#include <utility>
#include <vector>

#include "hostfw/storage/storage_drivers.h"

namespace hostfw::storage_drivers {

struct MANAGED_CONTROLLER {
  EFI_HANDLE controller;
  const CHAR16* name;  // its name asked without a child; nullptr when the driver names none
  std::vector<std::pair<EFI_HANDLE, const CHAR16*>> children;  // with their names
};

// nullptr unless `driver` manages `controller`.
const MANAGED_CONTROLLER* ManagedBy(STORAGE_DRIVER driver, EFI_HANDLE controller);
const CHAR16* DriverName(STORAGE_DRIVER driver);
// Which driver a component name protocol belongs to; STORAGE_DRIVER_COUNT for one that is not
// theirs.
STORAGE_DRIVER DriverOfNames(const EFI_COMPONENT_NAME2_PROTOCOL* names);

// A component name 2 protocol of the storage drivers, in firmware memory; nullptr when that is
// exhausted (component_names.cpp).
EFI_COMPONENT_NAME2_PROTOCOL* NewComponentName();

}  // namespace hostfw::storage_drivers

// The storage area's own hooks beyond firmware.h (storage_devices.cpp).
#pragma once

namespace hostfw {

// Forgets every volume, disk, open file and pending overlay, and the boot volume (InstallStorage
// starts from here; tests between cases).
void ResetStorage();

}  // namespace hostfw

// The storage area's drivers, as firmware has one per kind of device: a controller driver per bus
// (SATA, USB mass storage, NVMe), the partition driver and the FAT file-system driver. Each is a
// handle with a driver binding, a component name 2 and a loaded image protocol.
//
// The devices are all started while the storage area installs them, so the drivers only record
// what they would have done: the opens of the driver model (BY_DRIVER on what a driver manages,
// BY_CHILD_CONTROLLER for each child it made) and the names it gives. OpenProtocolInformation,
// ConnectController and the component names then answer as on real firmware.
#pragma once

#include <cstdint>
#include <vector>

#include "uefi/uefi.h"

namespace hostfw {

enum DEVICE_BUS { BUS_SATA, BUS_USB, BUS_NVME };

enum STORAGE_DRIVER {
  SATA_DRIVER,
  USB_DRIVER,
  NVME_DRIVER,
  PARTITION_DRIVER,
  FAT_DRIVER,
  STORAGE_DRIVER_COUNT
};

// Installs the driver handles anew, forgetting what earlier ones managed (InstallStorage calls
// it first).
void InstallStorageDrivers();
// nullptr before InstallStorageDrivers.
EFI_HANDLE StorageDriverHandle(STORAGE_DRIVER driver);

// The bus's controller handle, made with `path` (end node included) and taken over by the bus's
// driver the first time the bus is asked for.
EFI_HANDLE BusController(DEVICE_BUS bus, const std::vector<uint8_t>& path);
// The bus driver made `disk` on its controller; `number` (the port or namespace) goes into its
// name ("Host SATA Disk 0").
void AddDiskChild(DEVICE_BUS bus, EFI_HANDLE disk, UINT32 number);
// The partition driver made `partition` (numbered as its HD() node) on `disk`, which it manages
// from its first partition on.
void AddPartitionChild(EFI_HANDLE disk, EFI_HANDLE partition, UINT32 number);
// The FAT driver manages the partition whose simple file system it serves.
void MountFileSystem(EFI_HANDLE partition);

}  // namespace hostfw

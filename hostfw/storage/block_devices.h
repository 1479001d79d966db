// Block devices: the block I/O and disk I/O protocols over a store of bytes (an image file, or
// memory for the disks the firmware makes up around folder volumes), for whole disks and for
// their partitions.
#pragma once

#include <memory>
#include <string>

#include "uefi/uefi.h"

namespace hostfw {

// The bytes behind a disk.
class BLOCK_STORE {
 public:
  virtual ~BLOCK_STORE() = default;
  virtual bool Read(UINT64 offset, void* buffer, size_t size) = 0;
  virtual bool Write(UINT64 offset, const void* buffer, size_t size) = 0;
  virtual bool Flush() { return true; }
};

// An image file, opened for writing unless `read_only`; its size in *size. nullptr, with the
// reason in *error, when it cannot be opened.
std::shared_ptr<BLOCK_STORE> OpenImageStore(const std::string& file, bool read_only, UINT64* size,
                                            std::string* error);
// Bytes in memory, zero until written.
std::shared_ptr<BLOCK_STORE> NewMemoryStore();

struct BLOCK_MEDIA_SETTINGS {
  UINT32 block_size = 512;
  EFI_LBA last_block = 0;
  bool read_only = false;
  bool removable = false;
  UINT32 io_align = 0;  // buffers must be aligned to this when it is above 1
};

struct BLOCK_DEVICE;

// A whole disk over `store`; nullptr when firmware memory is exhausted.
BLOCK_DEVICE* CreateBlockDevice(std::shared_ptr<BLOCK_STORE> store,
                                const BLOCK_MEDIA_SETTINGS& settings);
// A partition of `disk`: its blocks [start, start + blocks), as a logical partition with the
// disk's media id and block size, write-protected when the disk is or `read_only` is set.
BLOCK_DEVICE* CreatePartitionDevice(BLOCK_DEVICE* disk, EFI_LBA start, UINT64 blocks,
                                    bool read_only = false);

EFI_BLOCK_IO_PROTOCOL* BlockIoOf(BLOCK_DEVICE* device);
EFI_DISK_IO_PROTOCOL* DiskIoOf(BLOCK_DEVICE* device);
// Reads one block without the protocol's checks (partition scanning).
bool ReadDeviceBlock(BLOCK_DEVICE* device, EFI_LBA lba, uint8_t* block);
// Writes whole blocks without the protocol's checks (laying out made-up disks).
bool WriteDeviceBlocks(BLOCK_DEVICE* device, EFI_LBA lba, const void* bytes, size_t size);

// Forgets every device (InstallStorage starts with it; tests between cases).
void ResetBlockDevices();

}  // namespace hostfw

/*
 * Gives images block and byte access to devices whose contents lie in a host file or in sparse
 * memory. A device joins a shared store, a starting block and protocol records allocated from the
 * arena; a partition is a further device on its disk's store, moved up by its start. A call looks
 * its protocol pointer up in the list of devices, checks the arguments against the media record,
 * and turns the block or byte position into a store offset. Disks must exist before their
 * partitions, and a reset drops all devices together.
 */
#include "hostfw/storage/block_devices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "hostfw/firmware.h"
#include "hostfw/machine.h"
#include "hostfw/storage/host_folder.h"
#include "hostfw/memory/memory.h"
#include "hostfw/protocol_record.h"

namespace hostfw {

// Owned by the Devices list. The three raw pointers lead to arena records, and a disk and its
// partitions hold the same store, so a write through one is seen through the others.
struct BLOCK_DEVICE {
  std::shared_ptr<BLOCK_STORE> store;
  EFI_LBA first_block = 0;  // where the device starts in the store
  EFI_BLOCK_IO_MEDIA* media = nullptr;
  EFI_BLOCK_IO_PROTOCOL* block_io = nullptr;
  EFI_DISK_IO_PROTOCOL* disk_io = nullptr;
};

namespace {

// ---- Stores ------------------------------------------------------------------------------------

class IMAGE_STORE : public BLOCK_STORE {
 public:
  explicit IMAGE_STORE(UNIQUE_FD fd) : fd(std::move(fd)) {}
  // One pread may deliver less than was asked, so the loop goes on from where it stopped; a call
  // interrupted by a signal is simply repeated.
  bool Read(UINT64 offset, void* buffer, size_t size) override {
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (size > 0) {
      ssize_t got = pread(fd.Get(), bytes, size, off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      // Only what is still missing is cleared. With a 1000-byte image and 512-byte blocks, reading
      // block 1 gets 488 bytes, then 0, and the last 24 are zeroed.
      if (got == 0) {  // an image shorter than its last block reads as zeros there
        std::memset(bytes, 0, size);
        return true;
      }
      bytes += got, offset += UINT64(got), size -= size_t(got);
    }
    return true;
  }
  bool Write(UINT64 offset, const void* buffer, size_t size) override {
    auto* bytes = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
      ssize_t put = pwrite(fd.Get(), bytes, size, off_t(offset));
      if (put < 0 && errno == EINTR) continue;
      // A result of 0 counts as failure too, since the loop would otherwise repeat without
      // progress. Bytes put down by earlier rounds stay written.
      if (put <= 0) return false;
      bytes += put, offset += UINT64(put), size -= size_t(put);
    }
    return true;
  }
  bool Flush() override { return fdatasync(fd.Get()) == 0; }

 private:
  UNIQUE_FD fd;
};

// Keeps only chunks that were written, keyed by offset / CHUNK, so a large empty disk costs almost
// no memory. A chunk that is absent reads as zeros.
class MEMORY_STORE : public BLOCK_STORE {
 public:
  bool Read(UINT64 offset, void* buffer, size_t size) override {
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (size > 0) {
      // Each round stops at a chunk border. Offset 5000 with size 10000 takes 3192 bytes from
      // chunk 1 (starting at 904), 4096 from chunk 2 and 2712 from chunk 3.
      size_t within = size_t(offset % CHUNK), count = std::min(size, size_t(CHUNK) - within);
      // Looked up with find, because indexing the map would add an entry for every chunk merely
      // read.
      auto chunk = chunks.find(offset / CHUNK);
      if (chunk == chunks.end())
        std::memset(bytes, 0, count);
      else
        std::memcpy(bytes, chunk->second.data() + within, count);
      bytes += count, offset += count, size -= count;
    }
    return true;
  }
  bool Write(UINT64 offset, const void* buffer, size_t size) override {
    auto* bytes = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
      size_t within = size_t(offset % CHUNK), count = std::min(size, size_t(CHUNK) - within);
      std::vector<uint8_t>& chunk = chunks[offset / CHUNK];
      // Indexing has just created an empty vector if the chunk was new. It is filled with zeros
      // first, so the bytes around a partial write still read as zeros.
      if (chunk.empty()) chunk.assign(CHUNK, 0);
      std::memcpy(chunk.data() + within, bytes, count);
      bytes += count, offset += count, size -= count;
    }
    return true;
  }

 private:
  static constexpr UINT64 CHUNK = 4096;
  std::map<uint64_t, std::vector<uint8_t>> chunks;
};

// ---- Protocol records
// ----------------------------------------------------------------------------

struct BLOCK_IO_RECORD {
  // Images hold the address of this member; RecordFromProtocol leads from it back to the record
  // and so to the device.
  EFI_BLOCK_IO_PROTOCOL Protocol;
  BLOCK_DEVICE* device;
};
struct DISK_IO_RECORD {
  EFI_DISK_IO_PROTOCOL Protocol;
  BLOCK_DEVICE* device;
};

std::vector<std::unique_ptr<BLOCK_DEVICE>> Devices;

// Compares addresses only, so the pointer is not followed before it is found in the list.
BLOCK_DEVICE* KnownDevice(BLOCK_DEVICE* device) {
  for (const auto& known : Devices)
    if (known.get() == device) return device;
  return nullptr;
}
// The device behind a protocol an image passed; nullptr for anything this area did not make.
BLOCK_DEVICE* DeviceOf(EFI_BLOCK_IO_PROTOCOL* protocol) {
  // The match comes before the step back to the record: a pointer that is not in the list is never
  // dereferenced.
  for (const auto& known : Devices)
    if (known->block_io == protocol) return RecordFromProtocol<BLOCK_IO_RECORD>(protocol)->device;
  return nullptr;
}
BLOCK_DEVICE* DeviceOf(EFI_DISK_IO_PROTOCOL* protocol) {
  for (const auto& known : Devices)
    if (known->disk_io == protocol) return RecordFromProtocol<DISK_IO_RECORD>(protocol)->device;
  return nullptr;
}

// LastBlock is inclusive, hence the 1 added: a LastBlock of 2047 with 512-byte blocks gives
// 1048576 bytes.
UINT64 DeviceBytes(const EFI_BLOCK_IO_MEDIA& media) {
  return (media.LastBlock + 1) * UINT64(media.BlockSize);
}

// The checks every block transfer passes, in the order firmware drivers make them.
EFI_STATUS CheckTransfer(const BLOCK_DEVICE& device, UINT32 media_id, EFI_LBA lba, UINTN size,
                         const void* buffer, bool write) {
  const EFI_BLOCK_IO_MEDIA& media = *device.media;
  if (media_id != media.MediaId) return EFI_MEDIA_CHANGED;
  if (!media.MediaPresent) return EFI_NO_MEDIA;
  if (write && media.ReadOnly) return EFI_WRITE_PROTECTED;
  // A null buffer is refused here even for a size of 0, unlike in CheckByteRange.
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  // An empty transfer succeeds whatever its lba. Leaving here also keeps the block count minus 1
  // below from wrapping.
  if (size == 0) return EFI_SUCCESS;
  if (size % media.BlockSize != 0) return EFI_BAD_BUFFER_SIZE;
  // Written with subtractions so that a huge lba cannot overflow a sum. With LastBlock 99, lba 98
  // and 512-byte blocks, 1024 bytes pass (1 > 1 is false) and 1536 are refused (2 > 1).
  if (lba > media.LastBlock || (size / media.BlockSize) - 1 > media.LastBlock - lba)
    return EFI_INVALID_PARAMETER;
  // An IoAlign of 0 or 1 asks for no alignment; testing that first also avoids a division by 0.
  if (media.IoAlign > 1 && reinterpret_cast<uintptr_t>(buffer) % media.IoAlign != 0)
    return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

// Device blocks become store bytes here. With first_block 2048 and 512-byte blocks, lba 1 lies at
// 2049 * 512 = 1049088.
UINT64 StoreOffset(const BLOCK_DEVICE& device, EFI_LBA lba) {
  return (device.first_block + lba) * UINT64(device.media->BlockSize);
}

// There is no device state to reset, so only the protocol pointer is checked.
EFI_STATUS EFIAPI BlockReset(EFI_BLOCK_IO_PROTOCOL* This, BOOLEAN) {
  return DeviceOf(This) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI BlockRead(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                            UINTN BufferSize, VOID* Buffer) {
  BLOCK_DEVICE* device = DeviceOf(This);
  if (device == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = CheckTransfer(*device, MediaId, Lba, BufferSize, Buffer, false);
  if (EFI_ERROR(status) || BufferSize == 0) return status;
  return device->store->Read(StoreOffset(*device, Lba), Buffer, BufferSize) ? EFI_SUCCESS
                                                                            : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI BlockWrite(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                             UINTN BufferSize, const VOID* Buffer) {
  BLOCK_DEVICE* device = DeviceOf(This);
  if (device == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = CheckTransfer(*device, MediaId, Lba, BufferSize, Buffer, true);
  if (EFI_ERROR(status) || BufferSize == 0) return status;
  return device->store->Write(StoreOffset(*device, Lba), Buffer, BufferSize) ? EFI_SUCCESS
                                                                             : EFI_DEVICE_ERROR;
}

// Flushes the whole store, so a flush on a partition also covers writes made through its disk.
EFI_STATUS EFIAPI BlockFlush(EFI_BLOCK_IO_PROTOCOL* This) {
  BLOCK_DEVICE* device = DeviceOf(This);
  if (device == nullptr) return EFI_INVALID_PARAMETER;
  if (!device->media->MediaPresent) return EFI_NO_MEDIA;
  return device->store->Flush() ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

// Byte ranges: anywhere inside the device, of any length.
EFI_STATUS CheckByteRange(const BLOCK_DEVICE& device, UINT32 media_id, UINT64 offset, UINTN size,
                          const void* buffer, bool write) {
  const EFI_BLOCK_IO_MEDIA& media = *device.media;
  if (media_id != media.MediaId) return EFI_MEDIA_CHANGED;
  if (!media.MediaPresent) return EFI_NO_MEDIA;
  if (write && media.ReadOnly) return EFI_WRITE_PROTECTED;
  if (size != 0 && buffer == nullptr) return EFI_INVALID_PARAMETER;
  UINT64 bytes = DeviceBytes(media);
  // The first test keeps the subtraction from wrapping. An offset equal to the device's size
  // passes only with a size of 0.
  if (offset > bytes || size > bytes - offset) return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DiskRead(EFI_DISK_IO_PROTOCOL* This, UINT32 MediaId, UINT64 Offset,
                           UINTN BufferSize, VOID* Buffer) {
  BLOCK_DEVICE* device = DeviceOf(This);
  if (device == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = CheckByteRange(*device, MediaId, Offset, BufferSize, Buffer, false);
  if (EFI_ERROR(status) || BufferSize == 0) return status;
  // Block 0 gives the device's first byte in the store. Stores accept any offset and length, so a
  // range that cuts through blocks needs no rounding.
  return device->store->Read(StoreOffset(*device, 0) + Offset, Buffer, BufferSize)
             ? EFI_SUCCESS
             : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI DiskWrite(EFI_DISK_IO_PROTOCOL* This, UINT32 MediaId, UINT64 Offset,
                            UINTN BufferSize, const VOID* Buffer) {
  BLOCK_DEVICE* device = DeviceOf(This);
  if (device == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = CheckByteRange(*device, MediaId, Offset, BufferSize, Buffer, true);
  if (EFI_ERROR(status) || BufferSize == 0) return status;
  return device->store->Write(StoreOffset(*device, 0) + Offset, Buffer, BufferSize)
             ? EFI_SUCCESS
             : EFI_DEVICE_ERROR;
}

BLOCK_DEVICE* NewDevice(std::shared_ptr<BLOCK_STORE> store, EFI_LBA first_block,
                        const EFI_BLOCK_IO_MEDIA& media) {
  auto* media_record = static_cast<EFI_BLOCK_IO_MEDIA*>(ArenaAllocateZeroed(sizeof media));
  auto* block_io = static_cast<BLOCK_IO_RECORD*>(ArenaAllocateZeroed(sizeof(BLOCK_IO_RECORD)));
  auto* disk_io = static_cast<DISK_IO_RECORD*>(ArenaAllocateZeroed(sizeof(DISK_IO_RECORD)));
  // Nothing has been registered yet, so a failed allocation leaves the Devices list unchanged.
  if (media_record == nullptr || block_io == nullptr || disk_io == nullptr) return nullptr;
  auto device = std::make_unique<BLOCK_DEVICE>();
  *media_record = media;
  block_io->Protocol = {
      EFI_BLOCK_IO_PROTOCOL_REVISION3, media_record, BlockReset, BlockRead, BlockWrite, BlockFlush};
  block_io->device = device.get();
  disk_io->Protocol = {EFI_DISK_IO_PROTOCOL_REVISION, DiskRead, DiskWrite};
  disk_io->device = device.get();
  device->store = std::move(store);
  device->first_block = first_block;
  device->media = media_record;
  device->block_io = &block_io->Protocol;
  device->disk_io = &disk_io->Protocol;
  // The list holds pointers, so its growth does not move the devices, and the addresses kept in
  // the records stay valid until ResetBlockDevices.
  Devices.push_back(std::move(device));
  return Devices.back().get();
}

}  // namespace

std::shared_ptr<BLOCK_STORE> OpenImageStore(const std::string& file, bool read_only, UINT64* size,
                                            std::string* error) {
  // Looked at before it is opened, and opened without waiting: opening a pipe for reading waits
  // for a writer, and a device may act on being opened.
  struct stat status;
  auto refuse = [&](const std::string& problem) {
    *error = FileMessage("image", file, problem);
    return nullptr;
  };
  auto kind_problem = [](const struct stat& info) {
    return S_ISDIR(info.st_mode) ? "is a folder" : "is not a regular file";
  };
  if (stat(file.c_str(), &status) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return refuse(kind_problem(status));
  UNIQUE_FD fd(
      open(file.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // This second look goes through the descriptor, not the path, so the kind and the size belong to
  // the file that was really opened.
  if (!fd.Valid() || fstat(fd.Get(), &status) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return refuse(kind_problem(status));  // replaced meanwhile
  // Reads and writes of a regular file never wait anyway; the flag is dropped to keep it plain.
  fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  *size = UINT64(status.st_size);
  return std::make_shared<IMAGE_STORE>(std::move(fd));
}

std::shared_ptr<BLOCK_STORE> NewMemoryStore() { return std::make_shared<MEMORY_STORE>(); }

// Makes a whole disk, starting at block 0 of its store. The block size must not be 0, because
// CheckTransfer divides by it.
BLOCK_DEVICE* CreateBlockDevice(std::shared_ptr<BLOCK_STORE> store,
                                const BLOCK_MEDIA_SETTINGS& settings) {
  EFI_BLOCK_IO_MEDIA media{};
  media.MediaId = 0;
  media.RemovableMedia = settings.removable;
  media.MediaPresent = TRUE;
  media.LogicalPartition = FALSE;
  media.ReadOnly = settings.read_only;
  media.WriteCaching = FALSE;
  media.BlockSize = settings.block_size;
  media.IoAlign = settings.io_align;
  media.LastBlock = settings.last_block;
  media.LowestAlignedLba = 0;
  media.LogicalBlocksPerPhysicalBlock = 1;
  media.OptimalTransferLengthGranularity = 0;
  return NewDevice(std::move(store), 0, media);
}

// Returns nullptr for an unlisted disk, an empty partition or a failed allocation. Whether the
// range fits the disk is not tested, so the caller must see to that.
BLOCK_DEVICE* CreatePartitionDevice(BLOCK_DEVICE* disk, EFI_LBA start, UINT64 blocks,
                                    bool read_only) {
  if (KnownDevice(disk) == nullptr || blocks == 0) return nullptr;
  EFI_BLOCK_IO_MEDIA media = *disk->media;
  media.LogicalPartition = TRUE;
  // A partition can add write protection but not lift its disk's.
  media.ReadOnly = media.ReadOnly || read_only;
  media.LastBlock = blocks - 1;
  // Starts add up, so partitions can nest: start 34 inside a partition at block 2048 gives
  // first_block 2082.
  return NewDevice(disk->store, disk->first_block + start, media);
}

EFI_BLOCK_IO_PROTOCOL* BlockIoOf(BLOCK_DEVICE* device) { return device->block_io; }
EFI_DISK_IO_PROTOCOL* DiskIoOf(BLOCK_DEVICE* device) { return device->disk_io; }

// Reads one block for host code without the media checks; the buffer must hold BlockSize bytes.
bool ReadDeviceBlock(BLOCK_DEVICE* device, EFI_LBA lba, uint8_t* block) {
  if (lba > device->media->LastBlock) return false;
  return device->store->Read(StoreOffset(*device, lba), block, device->media->BlockSize);
}

// Goes straight to the store, past the range and ReadOnly checks of BlockWrite, so the caller must
// give a range inside the device.
bool WriteDeviceBlocks(BLOCK_DEVICE* device, EFI_LBA lba, const void* bytes, size_t size) {
  return device->store->Write(StoreOffset(*device, lba), bytes, size);
}

// Device pointers handed out earlier are dead after this. An old protocol is no longer found by
// DeviceOf, so its calls return EFI_INVALID_PARAMETER.
void ResetBlockDevices() { Devices.clear(); }

}  // namespace hostfw

// Block I/O and disk I/O: media fields, range checks, write protection and partition children.
#include <cstring>

#include "hostfw/storage/block_devices.h"
#include "storage_fixture.h"

namespace hostfw::testing_support {
namespace {

// Drives block devices, backed by memory or by an image file, through the function tables of Block
// I/O and Disk I/O. Disk() gives most tests a whole disk of 16 blocks, and some lay a partition
// device over it to compare the two views. Statuses come from rows of requests or single calls,
// and data is checked by writing through one path and reading it back, once from the host file
// itself. The tests share the fixture's aligned buffer, so a test that compares data fills it
// first.
constexpr UINT32 BLOCK = 512;
// LAST is the number of the last block, not a count: blocks 0 to 15 exist, 8192 bytes in all.
constexpr EFI_LBA LAST = 15;

class StorageBlockDevices : public StorageTest {
 protected:
  BLOCK_DEVICE* Disk(bool read_only = false, UINT32 io_align = 0) {
    BLOCK_MEDIA_SETTINGS media;
    media.block_size = BLOCK;
    media.last_block = LAST;
    media.read_only = read_only;
    media.io_align = io_align;
    return CreateBlockDevice(NewMemoryStore(), media);
  }
  // The 16-byte alignment makes the misalignment of a row the only one there is. Four blocks also
  // hold the longest request made with it, the refused read of three blocks.
  alignas(16) uint8_t buffer[BLOCK * 4] = {};
};

struct TRANSFER_ROW {
  const char* what;
  UINT32 media_id;
  EFI_LBA lba;
  UINTN size;
  // Bytes added to the aligned buffer's address; it has no effect when null_buffer is set.
  size_t misalign;
  bool null_buffer;
  EFI_STATUS expected;
};

// Each failing row breaks one rule only, so its status can come from no other check. In the huge
// LBA row, ~0 plus one block wraps to 0, which a plain "start + count" comparison would take for a
// request inside the disk.
TEST_F(StorageBlockDevices, ReadAndWriteRangeChecks) {
  const TRANSFER_ROW rows[] = {
      {"one block", 0, 0, BLOCK, 0, false, EFI_SUCCESS},
      {"the last block", 0, LAST, BLOCK, 0, false, EFI_SUCCESS},
      {"nothing", 0, 3, 0, 0, false, EFI_SUCCESS},
      {"another media id", 1, 0, BLOCK, 0, false, EFI_MEDIA_CHANGED},
      {"not whole blocks", 0, 0, 100, 0, false, EFI_BAD_BUFFER_SIZE},
      {"past the last block", 0, LAST + 1, BLOCK, 0, false, EFI_INVALID_PARAMETER},
      {"running past the end", 0, LAST, 2 * BLOCK, 0, false, EFI_INVALID_PARAMETER},
      {"a huge LBA", 0, ~EFI_LBA(0), BLOCK, 0, false, EFI_INVALID_PARAMETER},
      {"no buffer", 0, 0, BLOCK, 0, true, EFI_INVALID_PARAMETER},
      {"a buffer off the alignment", 0, 0, BLOCK, 2, false, EFI_INVALID_PARAMETER},
  };
  // With an alignment of 4, the buffer itself passes and buffer + 2 does not.
  BLOCK_DEVICE* disk = Disk(false, 4);
  EFI_BLOCK_IO_PROTOCOL* io = BlockIoOf(disk);
  for (const TRANSFER_ROW& row : rows) {
    void* at = row.null_buffer ? nullptr : buffer + row.misalign;
    EXPECT_EQ(io->ReadBlocks(io, row.media_id, row.lba, row.size, at), row.expected) << row.what;
    EXPECT_EQ(io->WriteBlocks(io, row.media_id, row.lba, row.size, at), row.expected) << row.what;
  }
}

TEST_F(StorageBlockDevices, MediaOfADiskAndItsPartition) {
  BLOCK_DEVICE* disk = Disk(true);
  // The partition starts at block 4 and has 8 blocks, so it covers disk blocks 4 to 11 and its own
  // last block is 7.
  BLOCK_DEVICE* partition = CreatePartitionDevice(disk, 4, 8);
  const EFI_BLOCK_IO_MEDIA& disk_media = *BlockIoOf(disk)->Media;
  const EFI_BLOCK_IO_MEDIA& media = *BlockIoOf(partition)->Media;
  EXPECT_EQ(BlockIoOf(disk)->Revision, EFI_BLOCK_IO_PROTOCOL_REVISION3);
  EXPECT_TRUE(disk_media.MediaPresent);
  EXPECT_FALSE(disk_media.LogicalPartition);
  EXPECT_TRUE(disk_media.ReadOnly);
  EXPECT_EQ(disk_media.LastBlock, LAST);
  EXPECT_EQ(disk_media.LogicalBlocksPerPhysicalBlock, 1u);
  EXPECT_TRUE(media.LogicalPartition);
  EXPECT_TRUE(media.ReadOnly);
  EXPECT_EQ(media.BlockSize, BLOCK);
  EXPECT_EQ(media.LastBlock, 7u);
  EXPECT_EQ(media.MediaId, disk_media.MediaId);
  EFI_BLOCK_IO_PROTOCOL* io = BlockIoOf(partition);
  // The request is in range and whole blocks, which leaves write protection, taken over from the
  // disk, as the only reason to refuse it.
  EXPECT_EQ(io->WriteBlocks(io, 0, 0, BLOCK, buffer), EFI_WRITE_PROTECTED);
  EFI_DISK_IO_PROTOCOL* disk_io = DiskIoOf(partition);
  EXPECT_EQ(disk_io->WriteDisk(disk_io, 0, 0, 1, buffer), EFI_WRITE_PROTECTED);
  EXPECT_EQ(io->FlushBlocks(io), EFI_SUCCESS);
  EXPECT_EQ(io->Reset(io, FALSE), EFI_SUCCESS);
}

TEST_F(StorageBlockDevices, PartitionsTranslateAndBoundTheirBlocks) {
  BLOCK_DEVICE* disk = Disk();
  BLOCK_DEVICE* partition = CreatePartitionDevice(disk, 4, 8);
  EFI_BLOCK_IO_PROTOCOL* part_io = BlockIoOf(partition);
  EFI_BLOCK_IO_PROTOCOL* disk_io = BlockIoOf(disk);
  std::memset(buffer, 0xA5, BLOCK);
  // Block 1 of the partition is block 4 + 1 = 5 of the disk, where the next read looks for it.
  ASSERT_EQ(part_io->WriteBlocks(part_io, 0, 1, BLOCK, buffer), EFI_SUCCESS);
  uint8_t read_back[BLOCK] = {};
  ASSERT_EQ(disk_io->ReadBlocks(disk_io, 0, 5, BLOCK, read_back), EFI_SUCCESS);
  EXPECT_EQ(read_back[0], 0xA5);
  EXPECT_EQ(read_back[BLOCK - 1], 0xA5);
  EXPECT_EQ(part_io->ReadBlocks(part_io, 0, 7, BLOCK, read_back), EFI_SUCCESS);
  // Block 8 would be disk block 12, which exists but lies outside the partition, so the
  // partition's own bound must refuse it.
  EXPECT_EQ(part_io->ReadBlocks(part_io, 0, 8, BLOCK, read_back), EFI_INVALID_PARAMETER);
  // Starts inside but needs blocks 6, 7 and 8. It uses the big buffer because read_back holds a
  // single block.
  EXPECT_EQ(part_io->ReadBlocks(part_io, 0, 6, 3 * BLOCK, buffer), EFI_INVALID_PARAMETER);
}

struct BYTES_ROW {
  const char* what;
  UINT64 offset;
  UINTN size;
  EFI_STATUS expected;
};

TEST_F(StorageBlockDevices, DiskIoReadsAndWritesAnyByteRangeInside) {
  BLOCK_DEVICE* disk = Disk();
  EFI_DISK_IO_PROTOCOL* io = DiskIoOf(disk);
  const UINT64 end = (LAST + 1) * BLOCK;
  // With end at 8192, the first row covers bytes 509 to 515, and 8187 + 5 just reaches the end
  // where 8187 + 6 passes it. In the last row the sum wraps round to 2, so a check on the bare sum
  // would accept it.
  const BYTES_ROW rows[] = {
      {"across a block boundary", BLOCK - 3, 7, EFI_SUCCESS},
      {"up to the end", end - 5, 5, EFI_SUCCESS},
      {"nothing at the end", end, 0, EFI_SUCCESS},
      {"one byte past the end", end - 5, 6, EFI_INVALID_PARAMETER},
      {"far past the end", ~UINT64(0) - 2, 5, EFI_INVALID_PARAMETER},
  };
  for (const BYTES_ROW& row : rows) {
    std::memcpy(buffer, "abcdefg", 7);
    EXPECT_EQ(io->WriteDisk(io, 0, row.offset, row.size, buffer), row.expected) << row.what;
    uint8_t back[8] = {};
    EXPECT_EQ(io->ReadDisk(io, 0, row.offset, row.size, back), row.expected) << row.what;
    // Refused rows moved no data worth comparing. The row of size 0 compares nothing and so rests
    // on its status alone.
    if (row.expected == EFI_SUCCESS) {
      EXPECT_EQ(std::memcmp(back, buffer, row.size), 0) << row.what;
    }
  }
  EXPECT_EQ(io->ReadDisk(io, 7, 0, 1, buffer), EFI_MEDIA_CHANGED);
}

TEST_F(StorageBlockDevices, ImageFilesAreReadAndWrittenInPlace) {
  folder.WriteFile("disk.img", std::string(BLOCK * 4, 'x'));
  UINT64 size = 0;
  std::string error;
  auto store = OpenImageStore(folder.HostPath("disk.img"), false, &size, &error);
  ASSERT_TRUE(store) << error;
  EXPECT_EQ(size, BLOCK * 4u);
  BLOCK_MEDIA_SETTINGS media;
  // The file's four blocks end at block 3. The block size keeps its default, which must be 512 for
  // the write below to land at byte 1024.
  media.last_block = 3;
  BLOCK_DEVICE* disk = CreateBlockDevice(store, media);
  EFI_BLOCK_IO_PROTOCOL* io = BlockIoOf(disk);
  std::memset(buffer, 'y', BLOCK);
  ASSERT_EQ(io->WriteBlocks(io, 0, 2, BLOCK, buffer), EFI_SUCCESS);
  // The file is read while the device still has it open and without a flush, so a write has to
  // reach it at once.
  EXPECT_EQ(folder.ReadFile("disk.img"),
            std::string(BLOCK * 2, 'x') + std::string(BLOCK, 'y') + std::string(BLOCK, 'x'));
  EXPECT_FALSE(OpenImageStore(folder.HostPath("missing.img"), true, &size, &error));
  EXPECT_NE(error.find("missing.img"), std::string::npos);
}

TEST_F(StorageBlockDevices, ForeignProtocolsAreRefused) {
  BLOCK_DEVICE* disk = Disk();
  // The copy has the same function pointers and media but another address, so a table must be
  // recognised by where it is, not by what it holds.
  EFI_BLOCK_IO_PROTOCOL fake = *BlockIoOf(disk);
  EXPECT_EQ(fake.ReadBlocks(&fake, 0, 0, BLOCK, buffer), EFI_INVALID_PARAMETER);
  EFI_DISK_IO_PROTOCOL fake_disk = *DiskIoOf(disk);
  EXPECT_EQ(fake_disk.ReadDisk(&fake_disk, 0, 0, 1, buffer), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace hostfw::testing_support

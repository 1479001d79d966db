// Partition tables: MBR (primary and logical), GPT (primary, backup, damage) and disks without a
// table, read from small images built here.
#include <cstring>

#include "hostfw/device_path/device_path_text.h"
#include "hostfw/storage/partitions.h"
#include "storage_fixture.h"

namespace hostfw::testing_support {
namespace {

// Builds small disk images in memory and checks the partitions that ReadPartitionTable finds in
// them. IMAGE holds the bytes and offers a block reader; a test writes MBR entries with Entry, or
// a whole GPT from BuildGptBlocks with Lay, and then calls Partitions. Results are mostly compared
// through the text of their hard drive nodes, which covers number, signature, start and length at
// once. The damage tests change a few bytes of an image and check which partitions are still
// found.
constexpr UINT32 BLOCK = 512;

struct IMAGE {
  explicit IMAGE(UINT64 blocks) : bytes(blocks * BLOCK, 0) {}
  EFI_LBA LastBlock() const { return bytes.size() / BLOCK - 1; }
  uint8_t* Block(EFI_LBA lba) { return &bytes[lba * BLOCK]; }
  // Writes the value with its low byte first, as both table formats store numbers: 0x12345678 in 4
  // bytes becomes 78 56 34 12.
  void Put(size_t offset, uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i, value >>= 8) bytes[offset + i] = uint8_t(value);
  }
  // An MBR-style entry (in the MBR or an extended boot record at `lba`).
  void Entry(EFI_LBA lba, int index, UINT8 type, UINT32 start, UINT32 count, UINT8 boot = 0) {
    // The four 16-byte entries start at byte 446 of the block, so index 1 starts at 462. Type,
    // start and count sit at offsets 4, 8 and 12 in an entry. The 55 AA signature is set each
    // time, so one call is enough to make the block a valid record.
    size_t entry = lba * BLOCK + 446 + index * 16;
    bytes[entry] = boot;
    bytes[entry + 4] = type;
    Put(entry + 8, start, 4);
    Put(entry + 12, count, 4);
    bytes[lba * BLOCK + 510] = 0x55;
    bytes[lba * BLOCK + 511] = 0xAA;
  }
  std::vector<DISK_PARTITION> Partitions() {
    BLOCK_READER read = [this](uint64_t lba, uint8_t* block) {
      // A read past the end fails as on a real disk, so a table that points too far cannot make
      // the copy run out of the buffer.
      if (lba > LastBlock()) return false;
      std::memcpy(block, Block(lba), BLOCK);
      return true;
    };
    return ReadPartitionTable(read, BLOCK, LastBlock());
  }
  void Lay(const std::vector<DISK_BLOCKS>& runs) {
    for (const DISK_BLOCKS& run : runs)
      std::memcpy(Block(run.lba), run.bytes.data(), run.bytes.size());
  }
  std::vector<uint8_t> bytes;
};

std::string Text(const std::vector<uint8_t>& node) {
  return Ucs2ToUtf8(
      NodeToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.data()), false));
}

// Logical partitions are numbered from 5, and the extended entry itself is not listed. The first
// starts at 3000 + 63 = 3063 (0xBF7), counted from its own record. The link to the next record
// counts from the start of the extended partition, 3000 + 200 = 3200, so the second starts at 3200
// + 63 = 3263 (0xCBF).
TEST(StoragePartitions, MbrPrimaryAndLogicalPartitions) {
  IMAGE image(4096);
  image.Put(440, 0x12345678, 4);
  image.Entry(0, 0, 0x0C, 2048, 512, 0x80);
  image.Entry(0, 1, 0x83, 2560, 256);
  image.Entry(0, 2, 0x05, 3000, 1000);  // extended: two logical partitions
  image.Entry(3000, 0, 0x07, 63, 100);
  image.Entry(3000, 1, 0x05, 200, 300);
  image.Entry(3200, 0, 0x83, 63, 200);
  std::vector<DISK_PARTITION> partitions = image.Partitions();
  ASSERT_EQ(partitions.size(), 4u);
  const char* expected[] = {
      "HD(1,MBR,0x12345678,0x800,0x200)",
      "HD(2,MBR,0x12345678,0xA00,0x100)",
      "HD(5,MBR,0x12345678,0xBF7,0x64)",
      "HD(6,MBR,0x12345678,0xCBF,0xC8)",
  };
  for (size_t i = 0; i < partitions.size(); ++i) {
    EXPECT_FALSE(partitions[i].gpt);
    EXPECT_EQ(Text(HardDriveNodeOf(partitions[i])), expected[i]);
  }
  EXPECT_EQ(partitions[0].mbr_type, 0x0C);
}

struct DAMAGED_MBR_ROW {
  const char* what;
  std::function<void(IMAGE&)> make;
};

TEST(StoragePartitions, DisksWithoutASaneTableHaveNoPartitions) {
  const DAMAGED_MBR_ROW rows[] = {
      {"blank disk", [](IMAGE&) {}},
      {"boot signature, no entries", [](IMAGE& i) { i.Entry(0, 0, 0, 0, 0); }},
      {"FAT boot code where entries would be",
       [](IMAGE& i) {
         // A FAT volume without a table also ends its first block in 55 AA, so the entries must be
         // checked too. The boot byte 0xE8 is neither 0 nor 0x80, which rules them out. Entry is
         // called here for the signature.
         std::memset(i.Block(0) + 446, 0xE8, 64);
         i.Entry(0, 3, 0xE8, 0xE8E8E8E8, 0xE8E8E8E8, 0xE8);
       }},
      {"entry past the end of the disk", [](IMAGE& i) { i.Entry(0, 0, 0x0C, 2048, 4096); }},
      {"overlapping entries",
       [](IMAGE& i) {
         // The first covers blocks 100 to 299 and the second starts at 250. Neither is listed: one
         // bad pair discards the whole table.
         i.Entry(0, 0, 0x0C, 100, 200);
         i.Entry(0, 1, 0x0C, 250, 100);
       }},
      {"protective MBR without a GPT", [](IMAGE& i) { i.Entry(0, 0, 0xEE, 1, 4095); }},
  };
  for (const DAMAGED_MBR_ROW& row : rows) {
    IMAGE image(4096);
    row.make(image);
    EXPECT_TRUE(image.Partitions().empty()) << row.what;
  }
}

TEST(StoragePartitions, LogicalChainsThatLoopStop) {
  IMAGE image(4096);
  image.Entry(0, 0, 0x05, 1000, 2000);
  image.Entry(1000, 0, 0x83, 10, 10);
  image.Entry(1000, 1, 0x05, 0x100, 100);
  image.Entry(1256, 0, 0x83, 10, 10);
  // Links count from the extended partition's start, and 1000 + 0x100 is 1256 again. The count
  // below is only an upper bound; the point is that reading comes to an end.
  image.Entry(1256, 1, 0x05, 0x100, 100);  // points back at itself
  EXPECT_LE(image.Partitions().size(), 130u);
}

const EFI_GUID DISK_GUID = {
    0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
const EFI_GUID FIRST_GUID = {
    0xAAAA0001, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x01}};
const EFI_GUID SECOND_GUID = {
    0xAAAA0002, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x02}};

// The partition bounds are first and last block, both included, so 2048 to 2559 is 512 blocks
// (0x200).
IMAGE GptImage() {
  IMAGE image(4096);
  image.Lay(BuildGptBlocks(BLOCK, image.LastBlock(), DISK_GUID,
                           {{EFI_SYSTEM_PARTITION_TYPE, FIRST_GUID, 2048, 2559, u"esp"},
                            {BASIC_DATA_PARTITION_TYPE, SECOND_GUID, 2560, 4000, u"data"}}));
  return image;
}

TEST(StoragePartitions, GptWrittenWhereTheFormatPutsIt) {
  IMAGE image = GptImage();
  // Byte 450 is the type of the first MBR entry, 446 + 4; 0xEE marks the disk as GPT for tools
  // that know only MBR.
  EXPECT_EQ(image.Block(0)[450], 0xEE);
  EXPECT_EQ(std::memcmp(image.Block(1), "EFI PART", 8), 0);
  EXPECT_EQ(std::memcmp(image.Block(image.LastBlock()), "EFI PART", 8), 0);
  uint64_t my_lba = 0, alternate = 0, first = 0;
  // In a header, bytes 24 to 31 hold its own LBA and bytes 32 to 39 the LBA of the other copy.
  // Here both must name the last block.
  std::memcpy(&my_lba, image.Block(image.LastBlock()) + 24, 8);
  std::memcpy(&alternate, image.Block(1) + 32, 8);
  std::memcpy(&first, image.Block(2) + 32, 8);  // the first entry's starting LBA
  EXPECT_EQ(my_lba, image.LastBlock());
  EXPECT_EQ(alternate, image.LastBlock());
  EXPECT_EQ(first, 2048u);
}

struct GPT_ROW {
  const char* what;
  std::function<void(IMAGE&)> damage;
  size_t partitions;
};

TEST(StoragePartitions, GptPrimaryThenBackup) {
  // Byte 40 of a header is covered by the header's CRC, and the entries by a CRC of their own, so
  // one flipped bit makes that copy invalid. The backup entries take 128 × 128 bytes, which is 32
  // blocks, just before the last block. One sound copy gives both partitions; with none, the
  // protective MBR must not be listed instead.
  const GPT_ROW rows[] = {
      {"intact", [](IMAGE&) {}, 2},
      {"primary header damaged", [](IMAGE& i) { i.Block(1)[40] ^= 1; }, 2},
      {"primary entries damaged", [](IMAGE& i) { i.Block(2)[0] ^= 1; }, 2},
      {"both headers damaged",
       [](IMAGE& i) {
         i.Block(1)[40] ^= 1;
         i.Block(i.LastBlock())[40] ^= 1;
       },
       0},
      {"both entry arrays damaged",
       [](IMAGE& i) {
         i.Block(2)[0] ^= 1;
         i.Block(i.LastBlock() - 32)[0] ^= 1;
       },
       0},
  };
  for (const GPT_ROW& row : rows) {
    IMAGE image = GptImage();
    row.damage(image);
    std::vector<DISK_PARTITION> partitions = image.Partitions();
    ASSERT_EQ(partitions.size(), row.partitions) << row.what;
    if (partitions.empty()) continue;
    EXPECT_TRUE(partitions[0].gpt);
    EXPECT_EQ(partitions[0].type_guid, EFI_SYSTEM_PARTITION_TYPE);
    EXPECT_EQ(Text(HardDriveNodeOf(partitions[0])),
              "HD(1,GPT,AAAA0001-BBBB-CCCC-DDDD-EEEEEEEEEE01,0x800,0x200)")
        << row.what;
    EXPECT_EQ(partitions[1].number, 2u);
    EXPECT_EQ(partitions[1].start, 2560u);
    EXPECT_EQ(partitions[1].blocks, 4000u - 2560u + 1);
    EXPECT_EQ(partitions[1].unique_guid, SECOND_GUID);
  }
}

}  // namespace
}  // namespace hostfw::testing_support

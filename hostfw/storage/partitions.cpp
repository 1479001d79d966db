/*
 * Turns raw disk blocks into a list of partitions, and a list of wanted partitions into the blocks
 * of a GPT disk. For reading, ReadPartitionTable looks at block 0 and hands over to the GPT or the
 * MBR path; both fetch further blocks through the caller's reader and answer a table that does not
 * check out with an empty list, not an error. BuildGptBlocks goes the other way and stores nothing
 * itself: the caller writes the runs it returns. Both directions rely on the same byte offsets, so
 * a layout change has to be made on both sides. No state is kept between calls.
 */
#include "hostfw/storage/partitions.h"

#include <algorithm>
#include <cstring>

#include "hostfw/device_path/device_path_nodes.h"
#include "hostfw/firmware.h"

namespace hostfw {
namespace {

// ---- MBR -------------------------------------------------------------------------------------
constexpr size_t MBR_SIGNATURE_OFFSET = 440;
constexpr size_t MBR_ENTRIES_OFFSET = 446;
constexpr size_t MBR_ENTRY_SIZE = 16;
constexpr UINT8 MBR_TYPE_GPT_PROTECTIVE = 0xEE;
// Partitions of these types are containers: ReadMbr follows the chain inside them and does not
// list them themselves.
constexpr UINT8 MBR_EXTENDED_TYPES[] = {0x05, 0x0F, 0x85};
// A chain of logical partitions longer than this is taken as a loop.
constexpr int LOGICAL_PARTITION_LIMIT = 128;

// What `start` counts from depends on where the entry was found: the disk's first block in block
// 0, the record or the extended partition in an extended boot record.
struct MBR_ENTRY {
  UINT8 boot_indicator;
  UINT8 type;
  UINT32 start;
  UINT32 blocks;
};

// The block must hold at least 512 bytes and `index` be 0 to 3. Index 2, for example, begins at
// byte 446 + 2 * 16 = 478, so its type is byte 482 and its start is at 486.
MBR_ENTRY MbrEntry(const uint8_t* block, int index) {
  const uint8_t* entry = block + MBR_ENTRIES_OFFSET + index * MBR_ENTRY_SIZE;
  return {entry[0], entry[4], UINT32(ReadLe(entry + 8, 4)), UINT32(ReadLe(entry + 12, 4))};
}

// The signature sits at bytes 510 and 511 even when blocks are 4096 bytes long, not at the block's
// end.
bool HasBootSignature(const uint8_t* block) { return block[510] == 0x55 && block[511] == 0xAA; }

bool IsExtended(UINT8 type) {
  return std::find(std::begin(MBR_EXTENDED_TYPES), std::end(MBR_EXTENDED_TYPES), type) !=
         std::end(MBR_EXTENDED_TYPES);
}

DISK_PARTITION MbrPartition(UINT32 number, UINT64 start, UINT64 blocks, UINT8 type,
                            UINT32 signature) {
  DISK_PARTITION partition;
  partition.number = number;
  partition.start = start;
  partition.blocks = blocks;
  partition.mbr_type = type;
  partition.mbr_signature = signature;
  return partition;
}

// The logical partitions of the extended partition at [first, first + blocks): each extended
// boot record holds one logical partition (relative to itself) and the link to the next record
// (relative to the extended partition).
void ReadLogicalPartitions(const BLOCK_READER& read, UINT32 block_size, UINT64 first, UINT64 blocks,
                           UINT32 signature, std::vector<DISK_PARTITION>* found) {
  // Numbers 1 to 4 belong to the four slots of block 0, used or not, so logical partitions begin
  // at 5.
  UINT32 number = 5;
  std::vector<uint8_t> block(block_size);
  UINT64 record = first;
  for (int step = 0; step < LOGICAL_PARTITION_LIMIT; ++step) {
    // A broken chain ends the walk but keeps the partitions found so far.
    if (!read(record, block.data()) || !HasBootSignature(block.data())) return;
    MBR_ENTRY logical = MbrEntry(block.data(), 0);
    MBR_ENTRY next = MbrEntry(block.data(), 1);
    // With the extended partition at 2048, a link of 4096 puts the record at 6144, and a logical
    // start of 63 there gives block 6207.
    UINT64 start = record + logical.start;
    // An empty or overlong entry is passed over without using up a number, and the link after it
    // is still followed.
    if (logical.type != 0 && logical.blocks != 0 && start + logical.blocks <= first + blocks)
      found->push_back(MbrPartition(number++, start, logical.blocks, logical.type, signature));
    // A zero link would lead back to the first record, and one of `blocks` or more would leave the
    // extended partition.
    if (!IsExtended(next.type) || next.start == 0 || next.start >= blocks) return;
    record = first + next.start;
  }
}

std::vector<DISK_PARTITION> ReadMbr(const BLOCK_READER& read, const uint8_t* block0,
                                    UINT32 block_size, EFI_LBA last_block) {
  MBR_ENTRY entries[4];
  for (int i = 0; i < 4; ++i) {
    entries[i] = MbrEntry(block0, i);
    const MBR_ENTRY& entry = entries[i];
    if (entry.type == 0) continue;
    // Boot code in a bare file system's first sector does not pass for a partition table.
    if ((entry.boot_indicator != 0 && entry.boot_indicator != 0x80) || entry.blocks == 0 ||
        entry.start == 0 || UINT64(entry.start) + entry.blocks > last_block + 1)
      return {};
    // Two ranges overlap when each starts before the other ends; 2048 + 2048 blocks and a start of
    // 4096 only touch, which is fine. One overlap rejects the whole table.
    for (int j = 0; j < i; ++j) {
      const MBR_ENTRY& other = entries[j];
      if (other.type != 0 && entry.start < UINT64(other.start) + other.blocks &&
          other.start < UINT64(entry.start) + entry.blocks)
        return {};
    }
  }
  UINT32 signature = UINT32(ReadLe(block0 + MBR_SIGNATURE_OFFSET, 4));
  std::vector<DISK_PARTITION> found;
  for (int i = 0; i < 4; ++i)
    if (entries[i].type != 0 && !IsExtended(entries[i].type))
      found.push_back(MbrPartition(UINT32(i + 1), entries[i].start, entries[i].blocks,
                                   entries[i].type, signature));
  // Logical partitions come after all primary ones in the result, wherever the extended entry's
  // slot is.
  for (int i = 0; i < 4; ++i)
    if (IsExtended(entries[i].type))
      ReadLogicalPartitions(read, block_size, entries[i].start, entries[i].blocks, signature,
                            &found);
  return found;
}

// ---- GPT -------------------------------------------------------------------------------------
constexpr char GPT_SIGNATURE[8] = {'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T'};
constexpr UINT32 GPT_REVISION = 0x00010000;
constexpr UINT32 GPT_HEADER_SIZE = 92;
constexpr size_t GPT_HEADER_CRC_OFFSET = 16;
// Entry arrays larger than this are taken as damage.
constexpr UINT64 GPT_ENTRY_ARRAY_LIMIT = 1u << 20;

// ReadGptHeader and BuildGptBlocks fill this by position, so reordering the fields would silently
// swap values.
struct GPT_HEADER {
  EFI_LBA my_lba, alternate_lba, first_usable, last_usable, entries_lba;
  UINT32 entry_count, entry_size, entries_crc;
};

void PutGuid(uint8_t* bytes, const EFI_GUID& guid) { std::memcpy(bytes, &guid, sizeof guid); }
EFI_GUID GetGuid(const uint8_t* bytes) {
  EFI_GUID guid;
  std::memcpy(&guid, bytes, sizeof guid);
  return guid;
}

// Rounds up to whole blocks: 16384 bytes take 32 blocks of 512 or 4 of 4096, and one byte more
// takes another block.
UINT64 EntryArrayBlocks(UINT64 bytes, UINT32 block_size) {
  return (bytes + block_size - 1) / block_size;
}

// The header at `lba` and its entry array, when both check out.
bool ReadGptHeader(const BLOCK_READER& read, UINT32 block_size, EFI_LBA last_block, EFI_LBA lba,
                   GPT_HEADER* header, std::vector<uint8_t>* entries) {
  std::vector<uint8_t> block(block_size);
  if (!read(lba, block.data()) || std::memcmp(block.data(), GPT_SIGNATURE, 8) != 0) return false;
  UINT32 header_size = UINT32(ReadLe(&block[12], 4));
  // Checked before the CRC runs over header_size bytes: a larger value would read past the buffer,
  // a smaller one would leave fields used below outside the CRC.
  if (header_size < GPT_HEADER_SIZE || header_size > block_size) return false;
  UINT32 crc = UINT32(ReadLe(&block[GPT_HEADER_CRC_OFFSET], 4));
  // The header's CRC is computed with its own field as zero, so the stored value is saved first
  // and then cleared.
  WriteLe(&block[GPT_HEADER_CRC_OFFSET], 0, 4);
  if (Crc32(block.data(), header_size) != crc) return false;
  *header = {ReadLe(&block[24], 8),         ReadLe(&block[32], 8),
             ReadLe(&block[40], 8),         ReadLe(&block[48], 8),
             ReadLe(&block[72], 8),         UINT32(ReadLe(&block[80], 4)),
             UINT32(ReadLe(&block[84], 4)), UINT32(ReadLe(&block[88], 4))};
  // Widened first, since the product of two 32-bit values can exceed 32 bits and slip under the
  // limit.
  UINT64 array_bytes = UINT64(header->entry_count) * header->entry_size;
  if (header->my_lba != lba || header->entry_size < GPT_ENTRY_SIZE || header->entry_size % 8 != 0 ||
      array_bytes > GPT_ENTRY_ARRAY_LIMIT || header->first_usable > header->last_usable ||
      header->last_usable > last_block)
    return false;
  UINT64 array_blocks = EntryArrayBlocks(array_bytes, block_size);
  // The order matters: the subtraction cannot wrap once entries_lba is known to be at most
  // last_block.
  if (header->entries_lba == 0 || header->entries_lba > last_block ||
      array_blocks > last_block - header->entries_lba + 1)
    return false;
  entries->assign(array_blocks * block_size, 0);
  for (UINT64 i = 0; i < array_blocks; ++i)
    if (!read(header->entries_lba + i, entries->data() + i * block_size)) return false;
  // Whole blocks were read, but the CRC covers only the entries' own bytes.
  entries->resize(array_bytes);
  return Crc32(entries->data(), entries->size()) == header->entries_crc;
}

std::vector<DISK_PARTITION> ReadGpt(const BLOCK_READER& read, UINT32 block_size,
                                    EFI_LBA last_block) {
  GPT_HEADER header;
  std::vector<uint8_t> entries;
  // The backup is looked for in the disk's last block, not where the primary says it is. It is
  // read only when the primary fails, and overwrites whatever that attempt left in `header` and
  // `entries`.
  if (!ReadGptHeader(read, block_size, last_block, 1, &header, &entries) &&
      !ReadGptHeader(read, block_size, last_block, last_block, &header, &entries))
    return {};
  std::vector<DISK_PARTITION> found;
  for (UINT32 i = 0; i < header.entry_count; ++i) {
    const uint8_t* entry = entries.data() + UINT64(i) * header.entry_size;
    EFI_GUID type = GetGuid(entry);
    // An all-zero type marks an unused entry. Numbers come from the entry's index, so skipped
    // entries leave gaps.
    if (type == EFI_GUID{}) continue;
    EFI_LBA first = ReadLe(entry + 32, 8), last = ReadLe(entry + 40, 8);
    // Unlike a bad MBR entry, a bad GPT entry is dropped alone and the others stay.
    if (first > last || first < header.first_usable || last > header.last_usable) continue;
    DISK_PARTITION partition;
    partition.number = i + 1;
    partition.start = first;
    partition.blocks = last - first + 1;
    partition.gpt = true;
    partition.type_guid = type;
    partition.unique_guid = GetGuid(entry + 16);
    found.push_back(partition);
  }
  return found;
}

std::vector<uint8_t> GptHeaderBlock(UINT32 block_size, const GPT_HEADER& header,
                                    const EFI_GUID& disk_guid) {
  std::vector<uint8_t> block(block_size, 0);
  std::memcpy(block.data(), GPT_SIGNATURE, 8);
  WriteLe(&block[8], GPT_REVISION, 4);
  WriteLe(&block[12], GPT_HEADER_SIZE, 4);
  WriteLe(&block[24], header.my_lba, 8);
  WriteLe(&block[32], header.alternate_lba, 8);
  WriteLe(&block[40], header.first_usable, 8);
  WriteLe(&block[48], header.last_usable, 8);
  PutGuid(&block[56], disk_guid);
  WriteLe(&block[72], header.entries_lba, 8);
  WriteLe(&block[80], header.entry_count, 4);
  WriteLe(&block[84], header.entry_size, 4);
  WriteLe(&block[88], header.entries_crc, 4);
  // Has to be the last write: the CRC covers the fields above, with its own field still zero from
  // the block's creation.
  WriteLe(&block[GPT_HEADER_CRC_OFFSET], Crc32(block.data(), GPT_HEADER_SIZE), 4);
  return block;
}

}  // namespace

std::vector<uint8_t> HardDriveNodeOf(const DISK_PARTITION& partition) {
  return partition.gpt ? HardDriveGptNode(partition.number, partition.start, partition.blocks,
                                          partition.unique_guid)
                       : HardDriveMbrNode(partition.number, partition.start, partition.blocks,
                                          partition.mbr_signature);
}

std::vector<DISK_PARTITION> ReadPartitionTable(const BLOCK_READER& read, UINT32 block_size,
                                               EFI_LBA last_block) {
  if (block_size < 512 || last_block < 2) return {};
  std::vector<uint8_t> block0(block_size);
  if (!read(0, block0.data()) || !HasBootSignature(block0.data())) return {};
  // One protective entry in any slot settles it: if neither GPT header checks out, the result is
  // empty, with no fallback to the MBR's entries.
  for (int i = 0; i < 4; ++i)
    if (MbrEntry(block0.data(), i).type == MBR_TYPE_GPT_PROTECTIVE)
      return ReadGpt(read, block_size, last_block);
  return ReadMbr(read, block0.data(), block_size, last_block);
}

std::vector<DISK_BLOCKS> BuildGptBlocks(UINT32 block_size, EFI_LBA last_block,
                                        const EFI_GUID& disk_guid,
                                        const std::vector<GPT_PARTITION_SPEC>& partitions) {
  if (block_size < 512) return {};
  std::vector<uint8_t> protective(block_size, 0);
  uint8_t* entry = &protective[MBR_ENTRIES_OFFSET];
  WriteLe(entry + 1, 0x000200, 3);  // CHS of LBA 1
  entry[4] = MBR_TYPE_GPT_PROTECTIVE;
  WriteLe(entry + 5, 0xFFFFFF, 3);
  WriteLe(entry + 8, 1, 4);
  // The entry starts at block 1, so its length equals last_block; larger disks are capped at what
  // 32 bits hold.
  WriteLe(entry + 12, std::min<UINT64>(last_block, 0xFFFFFFFF), 4);
  protective[510] = 0x55;
  protective[511] = 0xAA;

  UINT64 array_bytes = UINT64(GPT_ENTRY_COUNT) * GPT_ENTRY_SIZE;
  UINT64 array_blocks = EntryArrayBlocks(array_bytes, block_size);
  std::vector<uint8_t> array(array_blocks * block_size, 0);
  // Partitions past the 128th are left out, and names are cut at 36 units, which fill the slot
  // exactly: 56 + 2 * 36 = 128.
  for (size_t i = 0; i < partitions.size() && i < GPT_ENTRY_COUNT; ++i) {
    const GPT_PARTITION_SPEC& spec = partitions[i];
    uint8_t* slot = &array[i * GPT_ENTRY_SIZE];
    PutGuid(slot, spec.type_guid);
    PutGuid(slot + 16, spec.unique_guid);
    WriteLe(slot + 32, spec.first, 8);
    WriteLe(slot + 40, spec.last, 8);
    for (size_t c = 0; c < spec.name.size() && c < 36; ++c)
      WriteLe(slot + 56 + 2 * c, spec.name[c], 2);
  }
  // The disk must have room for both entry arrays. With 512-byte blocks and last_block 9999,
  // usable blocks run from 34 to 9966, the backup array takes 9967 to 9998 and its header 9999.
  GPT_HEADER primary{1, last_block,      2 + array_blocks, last_block - array_blocks - 1,
                     2, GPT_ENTRY_COUNT, GPT_ENTRY_SIZE,   Crc32(array.data(), array_bytes)};
  // Both arrays are identical, so entries_crc carries over; the header CRCs differ, and
  // GptHeaderBlock computes each.
  GPT_HEADER backup = primary;
  backup.my_lba = last_block;
  backup.alternate_lba = 1;
  backup.entries_lba = last_block - array_blocks;
  return {{0, protective},
          {1, GptHeaderBlock(block_size, primary, disk_guid)},
          {2, array},
          {backup.entries_lba, array},
          {last_block, GptHeaderBlock(block_size, backup, disk_guid)}};
}

}  // namespace hostfw

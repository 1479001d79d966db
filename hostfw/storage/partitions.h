// Partition tables on block devices: reading MBR (primary and logical partitions) and GPT
// (primary header, or the backup when the primary is damaged), and writing a GPT for the disks
// the firmware makes up around folder volumes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "uefi/uefi.h"

namespace hostfw {

struct DISK_PARTITION {
  UINT32 number = 0;  // as HD() shows it: MBR 1-4 primary, 5... logical; GPT entry index + 1
  EFI_LBA start = 0;
  UINT64 blocks = 0;
  bool gpt = false;
  UINT32 mbr_signature = 0;  // MBR: the disk signature
  UINT8 mbr_type = 0;        // MBR: the partition type byte
  EFI_GUID type_guid{};      // GPT
  EFI_GUID unique_guid{};    // GPT
};

// The HD() node that names the partition.
std::vector<uint8_t> HardDriveNodeOf(const DISK_PARTITION& partition);

// Reads one block into `block` (block_size bytes); false on a read failure.
using BLOCK_READER = std::function<bool(uint64_t lba, uint8_t* block)>;

// The partitions of a disk of last_block + 1 blocks: a GPT when block 0 is a protective MBR and a
// GPT header (primary or backup) checks out, else the MBR's partitions when its entries are
// sane; none for a disk without a table (a bare FAT file system, say).
std::vector<DISK_PARTITION> ReadPartitionTable(const BLOCK_READER& read, UINT32 block_size,
                                               EFI_LBA last_block);

inline constexpr EFI_GUID EFI_SYSTEM_PARTITION_TYPE = {
    0xC12A7328, 0xF81F, 0x11D2, {0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B}};
inline constexpr EFI_GUID BASIC_DATA_PARTITION_TYPE = {
    0xEBD0A0A2, 0xB9E5, 0x4433, {0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7}};

struct GPT_PARTITION_SPEC {
  EFI_GUID type_guid;
  EFI_GUID unique_guid;
  EFI_LBA first;
  EFI_LBA last;  // inclusive
  std::u16string name;
};

struct DISK_BLOCKS {
  EFI_LBA lba;                 // the first block
  std::vector<uint8_t> bytes;  // whole blocks
};

inline constexpr UINT32 GPT_ENTRY_COUNT = 128;
inline constexpr UINT32 GPT_ENTRY_SIZE = 128;

// The blocks of a GPT disk of last_block + 1 blocks holding `partitions` (in entry order):
// protective MBR, primary header and entries, backup entries and header.
std::vector<DISK_BLOCKS> BuildGptBlocks(UINT32 block_size, EFI_LBA last_block,
                                        const EFI_GUID& disk_guid,
                                        const std::vector<GPT_PARTITION_SPEC>& partitions);

}  // namespace hostfw

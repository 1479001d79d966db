// Block I/O: whole-block access to a device or partition, and the media record it describes.
#pragma once

#include "uefi/base.h"

// Lays out the table through which a caller reaches a block device: function pointers plus a
// pointer to a record describing the media. Revision tells how much of that record may be read. A
// caller takes MediaId and BlockSize from Media and passes MediaId back with each read or write.
// The assertions fix the layout because firmware and caller may be built separately.
inline constexpr EFI_GUID EFI_BLOCK_IO_PROTOCOL_GUID = {
    0x964e5b21, 0x6459, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};

inline constexpr UINT64 EFI_BLOCK_IO_PROTOCOL_REVISION = 0x00010000;
inline constexpr UINT64 EFI_BLOCK_IO_PROTOCOL_REVISION2 = 0x00020001;
// Major version in the high half, minor in the low: this is 0x0002001f, greater than REVISION2, so
// a >= test works for checking which fields are present.
inline constexpr UINT64 EFI_BLOCK_IO_PROTOCOL_REVISION3 = (2 << 16) | 31;

struct EFI_BLOCK_IO_MEDIA {
  UINT32 MediaId;
  BOOLEAN RemovableMedia;
  BOOLEAN MediaPresent;
  BOOLEAN LogicalPartition;
  BOOLEAN ReadOnly;
  BOOLEAN WriteCaching;
  UINT32 BlockSize;
  UINT32 IoAlign;
  // Address of the last block, not a count: a medium of 1000 blocks stores 999.
  EFI_LBA LastBlock;
  // Present from EFI_BLOCK_IO_PROTOCOL_REVISION2
  EFI_LBA LowestAlignedLba;
  UINT32 LogicalBlocksPerPhysicalBlock;
  // Present from EFI_BLOCK_IO_PROTOCOL_REVISION3
  UINT32 OptimalTransferLengthGranularity;
};

struct EFI_BLOCK_IO_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_BLOCK_RESET)(EFI_BLOCK_IO_PROTOCOL* This,
                                            BOOLEAN ExtendedVerification);
typedef EFI_STATUS(EFIAPI* EFI_BLOCK_READ)(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                                           UINTN BufferSize, VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_BLOCK_WRITE)(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId,
                                            EFI_LBA Lba, UINTN BufferSize, const VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_BLOCK_FLUSH)(EFI_BLOCK_IO_PROTOCOL* This);

struct EFI_BLOCK_IO_PROTOCOL {
  UINT64 Revision;
  EFI_BLOCK_IO_MEDIA* Media;
  EFI_BLOCK_RESET Reset;
  EFI_BLOCK_READ ReadBlocks;
  EFI_BLOCK_WRITE WriteBlocks;
  EFI_BLOCK_FLUSH FlushBlocks;
};

static_assert(sizeof(EFI_BLOCK_IO_MEDIA) == 48, "EFI_BLOCK_IO_MEDIA size");
static_assert(__builtin_offsetof(EFI_BLOCK_IO_MEDIA, WriteCaching) == 8, "WriteCaching");
static_assert(__builtin_offsetof(EFI_BLOCK_IO_MEDIA, BlockSize) == 12, "BlockSize");
static_assert(__builtin_offsetof(EFI_BLOCK_IO_MEDIA, LastBlock) == 24, "LastBlock");
static_assert(__builtin_offsetof(EFI_BLOCK_IO_MEDIA, LowestAlignedLba) == 32, "LowestAlignedLba");
static_assert(__builtin_offsetof(EFI_BLOCK_IO_MEDIA, OptimalTransferLengthGranularity) == 44,
              "OptimalTransferLengthGranularity");
// Revision and five pointers take 48 bytes on 64-bit; on 32-bit, 8 + 5 * 4 = 28 is rounded up to
// 32 by the alignment of Revision.
static_assert(sizeof(EFI_BLOCK_IO_PROTOCOL) == (sizeof(void*) == 8 ? 48 : 32),
              "EFI_BLOCK_IO_PROTOCOL size");
static_assert(__builtin_offsetof(EFI_BLOCK_IO_PROTOCOL, Media) == 8, "EFI_BLOCK_IO_PROTOCOL.Media");
static_assert(__builtin_offsetof(EFI_BLOCK_IO_PROTOCOL, ReadBlocks) ==
                  (sizeof(void*) == 8 ? 24 : 16),
              "EFI_BLOCK_IO_PROTOCOL.ReadBlocks");

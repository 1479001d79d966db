// Disk I/O: byte-granular access to a device, layered on block I/O.
#pragma once

#include "uefi/base.h"

// Lets a caller read or write any byte range of a device without rounding to whole blocks. The
// caller finds the interface by its GUID and passes it back as This, with the media id and a byte
// offset.
inline constexpr EFI_GUID EFI_DISK_IO_PROTOCOL_GUID = {
    0xce345171, 0xba0b, 0x11d2, {0x8e, 0x4f, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};

inline constexpr UINT64 EFI_DISK_IO_PROTOCOL_REVISION = 0x00010000;

struct EFI_DISK_IO_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_DISK_READ)(EFI_DISK_IO_PROTOCOL* This, UINT32 MediaId, UINT64 Offset,
                                          UINTN BufferSize, VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_DISK_WRITE)(EFI_DISK_IO_PROTOCOL* This, UINT32 MediaId,
                                           UINT64 Offset, UINTN BufferSize, const VOID* Buffer);

struct EFI_DISK_IO_PROTOCOL {
  UINT64 Revision;
  EFI_DISK_READ ReadDisk;
  EFI_DISK_WRITE WriteDisk;
};

// The 64-bit Revision plus two pointers gives 8 + 16 = 24 bytes, or 8 + 8 = 16 with 4-byte
// pointers.
static_assert(sizeof(EFI_DISK_IO_PROTOCOL) == (sizeof(void*) == 8 ? 24 : 16),
              "EFI_DISK_IO_PROTOCOL size");
static_assert(__builtin_offsetof(EFI_DISK_IO_PROTOCOL, ReadDisk) == 8,
              "EFI_DISK_IO_PROTOCOL.ReadDisk");

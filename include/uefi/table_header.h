// The header that opens every UEFI service table (system, boot services, runtime services).
#pragma once

#include "uefi/base.h"

struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};

static_assert(sizeof(EFI_TABLE_HEADER) == 24, "EFI_TABLE_HEADER size");
static_assert(__builtin_offsetof(EFI_TABLE_HEADER, Revision) == 8, "EFI_TABLE_HEADER.Revision");
static_assert(__builtin_offsetof(EFI_TABLE_HEADER, CRC32) == 16, "EFI_TABLE_HEADER.CRC32");

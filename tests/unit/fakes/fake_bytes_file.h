// BYTES_FILE: a file over a byte string behind EFI_FILE_PROTOCOL, for the readers of text files
// (lines, manual pages). Reads deliver what is left; a read can be made to fail from a given
// position on, or the next read only; its information can be made unreadable (then its end is
// never known). A reader that keeps reading nothing at the end fails the test instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/memory/record.h"
#include "uefi/protocol/simple_file_system.h"

struct BYTES_FILE {
  EFI_FILE_PROTOCOL Protocol;
  std::string bytes;
  UINT64 position = 0;
  UINT64 fail_reads_from = ~0ull;
  bool fail_next_read = false;
  bool info_unreadable = false;
  int reads_at_end = 0;

  explicit BYTES_FILE(std::string content) : Protocol{}, bytes(std::move(content)) {
    Protocol.Read = Read;
    Protocol.GetPosition = GetPosition;
    Protocol.SetPosition = SetPosition;
    Protocol.GetInfo = GetInfo;
  }
  static BYTES_FILE* Of(EFI_FILE_PROTOCOL* This) { return RecordFromProtocol<BYTES_FILE>(This); }
  static EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL* This, UINTN* Size, VOID* Buffer) {
    BYTES_FILE* file = Of(This);
    if (file->position >= file->fail_reads_from) return EFI_DEVICE_ERROR;
    if (file->fail_next_read) {
      file->fail_next_read = false;
      return EFI_DEVICE_ERROR;
    }
    const UINT64 left =
        file->position < file->bytes.size() ? file->bytes.size() - file->position : 0;
    if (left == 0 && ++file->reads_at_end > 100) {
      ADD_FAILURE() << "reading on and on at the end of the file";
      return EFI_DEVICE_ERROR;
    }
    if (*Size > left) *Size = static_cast<UINTN>(left);
    std::memcpy(Buffer, file->bytes.data() + file->position, *Size);
    file->position += *Size;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetPosition(EFI_FILE_PROTOCOL* This, UINT64* Position) {
    *Position = Of(This)->position;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI SetPosition(EFI_FILE_PROTOCOL* This, UINT64 Position) {
    Of(This)->position = Position;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID*, UINTN* Size,
                                   VOID* Buffer) {
    BYTES_FILE* file = Of(This);
    if (file->info_unreadable) return EFI_UNSUPPORTED;
    if (*Size < SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16)) {
      *Size = SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16);
      return EFI_BUFFER_TOO_SMALL;
    }
    auto* info = static_cast<EFI_FILE_INFO*>(Buffer);
    std::memset(info, 0, *Size);
    info->Size = *Size;
    info->FileSize = file->bytes.size();
    return EFI_SUCCESS;
  }
};

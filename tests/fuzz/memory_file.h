// One file held in memory, read through the file members of a shell protocol of the target's
// own, for the targets whose code reads a file by shell file handle (scripts, manual pages,
// standard-format records). A chosen read can fail, and the file's information can be made
// unreadable. Header-only, beside shell_fuzz_firmware.h.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/memory/pool.h"
#include "tests/fuzz/shell_fuzz_firmware.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/simple_file_system.h"

namespace shell_fuzz {

struct MEMORY_FILE {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t position = 0;
  long reads_left = -1;       // reads before one fails; negative: none fails
  bool keep_failing = false;  // every read after the failed one fails too
  bool info_unreadable = false;
};
inline MEMORY_FILE File;
inline SHELL_FILE_HANDLE const FILE_HANDLE = reinterpret_cast<SHELL_FILE_HANDLE>(&File);

// The file again from its start, holding Size bytes at Bytes, with no failure chosen.
inline void OpenMemoryFile(const uint8_t* Bytes, size_t Size) { File = {Bytes, Size}; }

inline void CheckHandle(SHELL_FILE_HANDLE Handle) {
  if (Handle != FILE_HANDLE) Finding("a call for another file than the one in memory");
}

inline EFI_STATUS EFIAPI ReadMemoryFile(SHELL_FILE_HANDLE Handle, UINTN* Size, VOID* Buffer) {
  CheckHandle(Handle);
  if (File.reads_left == 0) {
    if (!File.keep_failing) File.reads_left = -1;
    *Size = 0;
    return EFI_DEVICE_ERROR;
  }
  if (File.reads_left > 0) --File.reads_left;
  const size_t left = File.position < File.size ? File.size - File.position : 0;
  const size_t taken = *Size < left ? *Size : left;
  if (taken != 0) std::memcpy(Buffer, File.bytes + File.position, taken);
  File.position += taken;
  *Size = taken;
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI GetMemoryFilePosition(SHELL_FILE_HANDLE Handle, UINT64* Position) {
  CheckHandle(Handle);
  *Position = File.position;
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI SetMemoryFilePosition(SHELL_FILE_HANDLE Handle, UINT64 Position) {
  CheckHandle(Handle);
  if (Position > File.size) Finding("a position past the file's end");
  File.position = static_cast<size_t>(Position);
  return EFI_SUCCESS;
}

inline EFI_FILE_INFO* EFIAPI GetMemoryFileInfo(SHELL_FILE_HANDLE Handle) {
  CheckHandle(Handle);
  if (File.info_unreadable) return nullptr;
  auto* info = static_cast<EFI_FILE_INFO*>(PoolAllocateZeroed(sizeof(EFI_FILE_INFO)));
  if (info == nullptr) return nullptr;
  info->Size = sizeof(EFI_FILE_INFO);
  info->FileSize = File.size;
  return info;
}

// Points Shell's file members at the file in memory.
inline void ServeMemoryFile(EFI_SHELL_PROTOCOL* Shell) {
  Shell->ReadFile = ReadMemoryFile;
  Shell->GetFilePosition = GetMemoryFilePosition;
  Shell->SetFilePosition = SetMemoryFilePosition;
  Shell->GetFileInfo = GetMemoryFileInfo;
}

// The plain reading the targets check against: the file's characters (UCS-2 after the mark FF FE,
// a byte a character otherwise; a last odd byte of a UCS-2 file is no character) ...
inline std::u16string CharactersOf(const uint8_t* Data, size_t Size) {
  std::u16string characters;
  if (Size >= 2 && Data[0] == 0xFF && Data[1] == 0xFE) {
    for (size_t i = 2; i + 1 < Size; i += 2)
      characters += static_cast<char16_t>(Data[i] | (Data[i + 1] << 8));
  } else {
    for (size_t i = 0; i < Size; ++i) characters += static_cast<char16_t>(Data[i]);
  }
  return characters;
}

// ... and the pieces between their line feeds, the last one kept even when empty.
inline std::vector<std::u16string> SplitAtLineFeeds(const std::u16string& Characters) {
  std::vector<std::u16string> pieces(1);
  for (char16_t c : Characters) {
    if (c == u'\n')
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  return pieces;
}

}  // namespace shell_fuzz

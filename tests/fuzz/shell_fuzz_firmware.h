// The little firmware a fuzz target of shell code runs on: pool memory from malloc (so the
// sanitizers see every block), optionally failing from the Nth allocation on, and no protocols
// to locate (names then compare with ASCII folding, as the shell does without a collation).
// Header-only: each target includes it once.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/platform_globals.h"

namespace shell_fuzz {

inline EFI_BOOT_SERVICES BootServices{};
inline EFI_SYSTEM_TABLE SystemTable{};
// Allocations left before they fail; negative: none fail.
inline long AllocationsLeft = -1;

inline EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE, UINTN Size, VOID** Buffer) {
  if (AllocationsLeft == 0) return EFI_OUT_OF_RESOURCES;
  if (AllocationsLeft > 0) --AllocationsLeft;
  *Buffer = std::malloc(Size != 0 ? Size : 1);
  return *Buffer != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

inline EFI_STATUS EFIAPI FreePool(VOID* Buffer) {
  std::free(Buffer);
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID*, VOID*, VOID** Interface) {
  *Interface = nullptr;
  return EFI_NOT_FOUND;
}

inline void Start() {
  if (gBS == nullptr) {
    BootServices.AllocatePool = AllocatePool;
    BootServices.FreePool = FreePool;
    BootServices.LocateProtocol = LocateProtocol;
    SystemTable.BootServices = &BootServices;
    SetPlatformHolders(reinterpret_cast<EFI_HANDLE>(1), &SystemTable);
  }
  AllocationsLeft = -1;
}

// The input as characters: each byte one character (so seeds are plain text), a byte 0x1F a
// blank inside a word. Words are split at blanks, as the runner gives them.
inline std::vector<std::u16string> WordsOf(const uint8_t* Data, size_t Size) {
  std::vector<std::u16string> words;
  std::u16string word;
  for (size_t i = 0; i <= Size; ++i) {
    const char16_t c = i < Size ? static_cast<char16_t>(Data[i]) : u' ';
    if (c == u' ' || c == 0) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c == 0x1F ? u' ' : c;
    }
  }
  return words;
}

// An input that begins with Marker and one more byte asks for a failure at the count that byte
// gives (of allocations, or of whatever the target counts): the two bytes are taken off the
// input and the count returned; otherwise -1 (nothing fails).
inline long TakeFailurePrefix(const uint8_t** data, size_t* size, uint8_t marker = 0xFF) {
  if (*size < 2 || (*data)[0] != marker) return -1;
  const long count = (*data)[1];
  *data += 2;
  *size -= 2;
  return count;
}

[[noreturn]] inline void Finding(const char* What) {
  std::fprintf(stderr, "finding: %s\n", What);
  std::abort();
}

}  // namespace shell_fuzz

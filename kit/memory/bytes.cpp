#include "kit/memory/bytes.h"

// The builtins become the image's own memmove/memset (kit/image/memory_functions.cpp) in EFI
// images and the C library's natively.
VOID* CopyBytes(VOID* Destination, const VOID* Source, UINTN Count) {
  if (Count != 0) __builtin_memmove(Destination, Source, Count);
  return Destination;
}

VOID* FillBytes(VOID* Buffer, UINTN Count, UINT8 Value) {
  if (Count != 0) __builtin_memset(Buffer, Value, Count);
  return Buffer;
}

INTN CompareBytes(const VOID* A, const VOID* B, UINTN Count) {
  auto* a = static_cast<const UINT8*>(A);
  auto* b = static_cast<const UINT8*>(B);
  for (UINTN i = 0; i < Count; ++i)
    if (a[i] != b[i]) return static_cast<INTN>(a[i]) - static_cast<INTN>(b[i]);
  return 0;
}

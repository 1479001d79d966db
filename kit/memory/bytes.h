// Memory copy, fill and comparison, and GUID comparison.
#pragma once
#include "uefi/base.h"

// Copies Count bytes; the ranges may overlap. Returns Destination.
VOID* CopyBytes(VOID* Destination, const VOID* Source, UINTN Count);
VOID* FillBytes(VOID* Buffer, UINTN Count, UINT8 Value);
inline VOID* ZeroBytes(VOID* Buffer, UINTN Count) { return FillBytes(Buffer, Count, 0); }
// The difference of the first two bytes that differ (as unsigned values); 0 when equal.
INTN CompareBytes(const VOID* A, const VOID* B, UINTN Count);

inline BOOLEAN CompareGuid(const EFI_GUID* A, const EFI_GUID* B) {
  return A != nullptr && B != nullptr && *A == *B;
}

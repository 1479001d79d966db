/*
 * Wraps the boot services' pool calls and turns a failure into NULL. The other allocating
 * functions go through PoolAllocate, so its checks cover them too.
 */
#include "kit/memory/pool.h"

#include "kit/memory/bytes.h"
#include "kit/platform_globals.h"

VOID* PoolAllocate(UINTN Size) {
  if (gBS == nullptr) return nullptr;
  VOID* buffer = nullptr;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, Size, &buffer))) return nullptr;
  return buffer;
}

VOID* PoolAllocateZeroed(UINTN Size) {
  VOID* buffer = PoolAllocate(Size);
  return buffer ? ZeroBytes(buffer, Size) : nullptr;
}

VOID* PoolDuplicate(const VOID* Source, UINTN Size) {
  if (Source == nullptr) return nullptr;
  VOID* copy = PoolAllocate(Size);
  return copy ? CopyBytes(copy, Source, Size) : nullptr;
}

VOID PoolFree(VOID* Buffer) {
  if (Buffer != nullptr && gBS != nullptr) gBS->FreePool(Buffer);
}

VOID* PoolResize(VOID* OldBuffer, UINTN OldSize, UINTN NewSize) {
  auto* buffer = static_cast<UINT8*>(PoolAllocate(NewSize));
  if (buffer == nullptr) return nullptr;
  // Growing 40 bytes to 100 keeps 40 and zeroes 60; shrinking 100 to 40 keeps 40 and zeroes none.
  // A NULL OldBuffer keeps 0, so CopyBytes never reads it.
  UINTN kept = OldBuffer == nullptr ? 0 : (OldSize < NewSize ? OldSize : NewSize);
  CopyBytes(buffer, OldBuffer, kept);
  ZeroBytes(buffer + kept, NewSize - kept);
  PoolFree(OldBuffer);
  return buffer;
}

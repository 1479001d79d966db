/*
 * Supplies the stock answers that BuildStreamFileTable puts in slots a stream leaves unnamed, and
 * the narrowing that MemoryFileWrite applies before it stores ASCII text. The stock functions
 * ignore the object they are called on, so static and pool objects can share them.
 */
#include "Application/Shell/streams/stream_files.h"

#include "kit/memory/pool.h"
#include "kit/string/text_conversion.h"
#include "kit/string/wide_string.h"

EFI_STATUS EFIAPI RefuseOpen(EFI_FILE_PROTOCOL*, EFI_FILE_PROTOCOL** NewHandle, const CHAR16*,
                             UINT64, UINT64) {
  if (NewHandle != nullptr) *NewHandle = nullptr;
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI SucceedWithoutAction(EFI_FILE_PROTOCOL*) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI RefuseRead(EFI_FILE_PROTOCOL*, UINTN*, VOID*) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI RefuseWrite(EFI_FILE_PROTOCOL*, UINTN*, const VOID*) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI RefuseGetPosition(EFI_FILE_PROTOCOL*, UINT64*) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI RefuseSetPosition(EFI_FILE_PROTOCOL*, UINT64) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI RefuseGetInfo(EFI_FILE_PROTOCOL*, const EFI_GUID*, UINTN*, VOID*) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI RefuseSetInfo(EFI_FILE_PROTOCOL*, const EFI_GUID*, UINTN, const VOID*) {
  return EFI_UNSUPPORTED;
}

CHAR8* NarrowStreamText(const VOID* Buffer, UINTN ByteCount, UINTN* Length) {
  // Halving drops an odd last byte: 7 bytes give a limit of 3. A NULL Buffer gives 0 whatever
  // ByteCount says.
  const UINTN limit = Buffer == nullptr ? 0 : ByteCount / sizeof(CHAR16);
  auto* narrowed = static_cast<CHAR8*>(PoolAllocate(limit + 1));
  if (narrowed == nullptr) return nullptr;
  CopyWideToAscii(narrowed, static_cast<const CHAR16*>(Buffer), limit);
  // Stops at the first NUL, so it can be below limit.
  if (Length != nullptr) *Length = WideLengthN(static_cast<const CHAR16*>(Buffer), limit);
  return narrowed;
}

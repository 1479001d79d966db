/*
 * Fills two global protocol pointers on demand and compares names through one of them. Both
 * locating functions share LocateIfMissing, which leaves a filled slot alone. NamesMatch locates
 * nothing itself and works with whatever the collation slot holds at the time.
 */
#include "support/command_registry/shared_protocols.h"

#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"

EFI_UNICODE_COLLATION_PROTOCOL* SharedUnicodeCollation = nullptr;
EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* SharedDevicePathToText = nullptr;

namespace {

template <typename PROTOCOL>
EFI_STATUS LocateIfMissing(const EFI_GUID& Guid, PROTOCOL** Slot) {
  if (*Slot != nullptr) return EFI_SUCCESS;
  if (gBS == nullptr || gBS->LocateProtocol == nullptr) return EFI_DEVICE_ERROR;
  VOID* found = nullptr;
  // Success with a NULL interface counts as failure too. The slot is written only after both
  // checks, so a failed attempt leaves it NULL and the next call tries again.
  if (EFI_ERROR(gBS->LocateProtocol(&Guid, nullptr, &found)) || found == nullptr)
    return EFI_DEVICE_ERROR;
  *Slot = static_cast<PROTOCOL*>(found);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS PrepareCommandServices() {
  if (LocateIfMissing(EFI_UNICODE_COLLATION_PROTOCOL2_GUID, &SharedUnicodeCollation) != EFI_SUCCESS)
    return EFI_DEVICE_ERROR;
  return LocateIfMissing(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, &SharedDevicePathToText);
}

EFI_STATUS LocateSharedCollation() {
  return LocateIfMissing(EFI_UNICODE_COLLATION_PROTOCOL2_GUID, &SharedUnicodeCollation);
}

BOOLEAN NamesMatch(const CHAR16* First, const CHAR16* Second) {
  if (First == nullptr || Second == nullptr) return FALSE;
  // Every line a script runs looks its command up among all the registered names.
  BOOLEAN equal = FALSE;
  // A true result means the answer is already in equal, and the collation call is skipped.
  if (AsciiDecidesEquality(First, Second, &equal)) return equal;
  if (SharedUnicodeCollation != nullptr)
    return SharedUnicodeCollation->StriColl(SharedUnicodeCollation, First, Second) == 0;
  return WideCompareNoCase(First, Second) == 0;
}

#include "support/shell_layer/sorting.h"

#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "uefi/protocol/unicode_collation.h"

namespace {

// The sort library keeps its own pointer, independent of the command library's shared one.
EFI_UNICODE_COLLATION_PROTOCOL* SortCollation = nullptr;

EFI_UNICODE_COLLATION_PROTOCOL* LocateSortCollation() {
  if (SortCollation != nullptr || gBS == nullptr || gBS->LocateProtocol == nullptr)
    return SortCollation;
  VOID* found = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(&EFI_UNICODE_COLLATION_PROTOCOL2_GUID, nullptr, &found)))
    SortCollation = static_cast<EFI_UNICODE_COLLATION_PROTOCOL*>(found);
  return SortCollation;
}

const CHAR16* TextOfElement(const VOID* Element) {
  const CHAR16* text = *static_cast<const CHAR16* const*>(Element);
  return text != nullptr ? text : u"";
}

}  // namespace

INT64 CompareTextNoCase(const VOID* First, const VOID* Second) {
  const CHAR16* first = TextOfElement(First);
  const CHAR16* second = TextOfElement(Second);
  EFI_UNICODE_COLLATION_PROTOCOL* collation = LocateSortCollation();
  if (collation != nullptr) return collation->StriColl(collation, first, second);
  return WideCompareNoCase(first, second);
}

VOID ForgetSortCollation() { SortCollation = nullptr; }

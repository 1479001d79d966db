#include "support/shell_layer/sorting.h"

#include "kit/device_path/path_nodes.h"
#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "uefi/protocol/device_path_to_text.h"
#include "uefi/protocol/unicode_collation.h"

namespace {

// The sort library keeps its own pointers, independent of the command library's shared ones.
EFI_UNICODE_COLLATION_PROTOCOL* SortCollation = nullptr;
EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* SortPathToText = nullptr;

VOID* LocateOnce(const EFI_GUID& Guid, VOID* Known) {
  if (Known != nullptr || gBS == nullptr || gBS->LocateProtocol == nullptr) return Known;
  VOID* found = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&Guid, nullptr, &found))) return nullptr;
  return found;
}

EFI_UNICODE_COLLATION_PROTOCOL* LocateSortCollation() {
  SortCollation = static_cast<EFI_UNICODE_COLLATION_PROTOCOL*>(
      LocateOnce(EFI_UNICODE_COLLATION_PROTOCOL2_GUID, SortCollation));
  return SortCollation;
}

EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* LocateSortPathToText() {
  SortPathToText = static_cast<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL*>(
      LocateOnce(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, SortPathToText));
  return SortPathToText;
}

const CHAR16* TextOfElement(const VOID* Element) {
  const CHAR16* text = *static_cast<const CHAR16* const*>(Element);
  return text != nullptr ? text : u"";
}

INT64 CompareNoCase(const CHAR16* First, const CHAR16* Second) {
  EFI_UNICODE_COLLATION_PROTOCOL* collation = LocateSortCollation();
  if (collation != nullptr) return collation->StriColl(collation, First, Second);
  return WideCompareNoCase(First, Second);
}

// Without a text converter the paths still need a total order, so the sort stays sound: their
// bytes, then their sizes (a malformed path has size 0 and sorts first).
INT64 CompareDevicePathBytes(const EFI_DEVICE_PATH_PROTOCOL* First,
                             const EFI_DEVICE_PATH_PROTOCOL* Second) {
  const UINTN first_size = PathByteSize(First);
  const UINTN second_size = PathByteSize(Second);
  const INTN bytes =
      CompareBytes(First, Second, first_size < second_size ? first_size : second_size);
  if (bytes != 0) return bytes;
  if (first_size == second_size) return 0;
  return first_size < second_size ? -1 : 1;
}

VOID SwapElements(UINT8* First, UINT8* Second, UINTN ElementSize, UINT8* Scratch) {
  CopyBytes(Scratch, First, ElementSize);
  CopyBytes(First, Second, ElementSize);
  CopyBytes(Second, Scratch, ElementSize);
}

// Partitions around the last element, which ends in its final place, and sorts both sides. The
// smaller side is sorted by recursion and the larger by the loop, so the depth stays logarithmic
// even on runs that are already sorted (the last element is a poor pivot there); the two sides
// are disjoint, so the order in which they are sorted does not change the result.
VOID QuickSortRange(UINT8* Array, UINT64 Count, UINTN ElementSize, ELEMENT_COMPARATOR Compare,
                    UINT8* Scratch) {
  while (Count >= 2 && ElementSize != 0) {
    UINT8* pivot = Array + static_cast<UINTN>(Count - 1) * ElementSize;
    UINT64 store = 0;
    for (UINT64 index = 0; index + 1 < Count; ++index) {
      UINT8* element = Array + static_cast<UINTN>(index) * ElementSize;
      if (Compare(element, pivot) <= 0) {
        SwapElements(element, Array + static_cast<UINTN>(store) * ElementSize, ElementSize,
                     Scratch);
        ++store;
      }
    }
    UINT8* final_place = Array + static_cast<UINTN>(store) * ElementSize;
    SwapElements(pivot, final_place, ElementSize, Scratch);

    const UINT64 before = store;
    const UINT64 after = Count - store - 1;
    UINT8* after_start = final_place + ElementSize;
    if (before <= after) {
      if (before > 1) QuickSortRange(Array, before, ElementSize, Compare, Scratch);
      Array = after_start;
      Count = after;
    } else {
      if (after > 1) QuickSortRange(after_start, after, ElementSize, Compare, Scratch);
      Count = before;
    }
  }
}

// Sorts by merging runs of doubling width between Array and Other (as large as Array), so the
// cost is n log n comparisons whatever the order the elements come in (a directory's listing is
// often sorted already). The result ends in Array.
VOID MergeSortElements(UINT8* Array, UINT8* Other, UINT64 Count, UINTN ElementSize,
                       ELEMENT_COMPARATOR Compare) {
  UINT8* from = Array;
  UINT8* to = Other;
  for (UINT64 width = 1; width < Count; width *= 2) {
    for (UINT64 start = 0; start < Count; start += 2 * width) {
      const UINT64 middle = start + width < Count ? start + width : Count;
      const UINT64 end = start + 2 * width < Count ? start + 2 * width : Count;
      UINT64 left = start, right = middle, out = start;
      while (left < middle || right < end) {
        const BOOLEAN take_left =
            right == end ||
            (left < middle && Compare(from + static_cast<UINTN>(left) * ElementSize,
                                      from + static_cast<UINTN>(right) * ElementSize) <= 0);
        const UINT64 taken = take_left ? left++ : right++;
        CopyBytes(to + static_cast<UINTN>(out++) * ElementSize,
                  from + static_cast<UINTN>(taken) * ElementSize, ElementSize);
      }
    }
    UINT8* swap = from;
    from = to;
    to = swap;
  }
  if (from != Array) CopyBytes(Array, from, static_cast<UINTN>(Count) * ElementSize);
}

}  // namespace

VOID SortElements(VOID* Buffer, UINT64 Count, UINTN ElementSize, ELEMENT_COMPARATOR Compare) {
  if (Buffer == nullptr || Compare == nullptr || Count < 2 || ElementSize == 0) return;
  // The merge needs room for a second copy of the array; without it the sort goes in place.
  const UINT64 bytes = Count * ElementSize;
  auto* other = bytes / ElementSize == Count && bytes <= static_cast<UINTN>(-1)
                    ? static_cast<UINT8*>(PoolAllocate(static_cast<UINTN>(bytes)))
                    : nullptr;
  if (other != nullptr) {
    MergeSortElements(static_cast<UINT8*>(Buffer), other, Count, ElementSize, Compare);
    PoolFree(other);
    return;
  }
  auto* scratch = static_cast<UINT8*>(PoolAllocateZeroed(ElementSize));
  if (scratch == nullptr) return;
  QuickSortRange(static_cast<UINT8*>(Buffer), Count, ElementSize, Compare, scratch);
  PoolFree(scratch);
}

INT64 CompareDevicePathsAsText(const VOID* First, const VOID* Second) {
  const auto* first = *static_cast<const EFI_DEVICE_PATH_PROTOCOL* const*>(First);
  const auto* second = *static_cast<const EFI_DEVICE_PATH_PROTOCOL* const*>(Second);
  if (first == nullptr && second == nullptr) return 0;
  if (first == nullptr) return -1;
  if (second == nullptr) return 1;

  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* to_text = LocateSortPathToText();
  if (to_text == nullptr) return CompareDevicePathBytes(first, second);
  CHAR16* first_text = to_text->ConvertDevicePathToText(first, FALSE, FALSE);
  CHAR16* second_text = to_text->ConvertDevicePathToText(second, FALSE, FALSE);
  INT64 result;
  if (first_text == nullptr)
    result = -1;
  else if (second_text == nullptr)
    result = 1;
  else
    result = CompareNoCase(first_text, second_text);
  PoolFree(first_text);
  PoolFree(second_text);
  return result;
}

INT64 CompareTextNoCase(const VOID* First, const VOID* Second) {
  return CompareNoCase(TextOfElement(First), TextOfElement(Second));
}

INT64 CompareTextExact(const VOID* First, const VOID* Second) {
  return WideCompare(TextOfElement(First), TextOfElement(Second));
}

VOID ForgetSortCollation() {
  SortCollation = nullptr;
  SortPathToText = nullptr;
}

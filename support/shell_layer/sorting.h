// Comparison of array elements, for sorting and for direct use. A comparator gets pointers to
// two elements (for an array of texts, pointers to text pointers) and answers negative, 0 or
// positive as the first sorts before, with or after the second.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"

typedef INT64 (*ELEMENT_COMPARATOR)(const VOID* First, const VOID* Second);

// Sorts Count elements of ElementSize bytes in place, ascending by Compare, in n log n
// comparisons; equal elements keep their order while a second copy of the array can be
// allocated (else the sort goes in place and need not keep it). Nothing happens for fewer than
// two elements, an element size of 0, or when not even one scratch element can be allocated.
VOID SortElements(VOID* Buffer, UINT64 Count, UINTN ElementSize, ELEMENT_COMPARATOR Compare);
// Device paths (pointers to device-path pointers) compared by their text (not display-only, no
// shortcuts), without regard to case; NULL sorts first, and a path the firmware cannot convert
// sorts before one it can. Without a device-path-to-text protocol the paths' bytes decide, so
// the order stays total.
INT64 CompareDevicePathsAsText(const VOID* First, const VOID* Second);
// Texts compared exactly: the difference of the first unequal characters. A NULL text reads as
// the empty text.
INT64 CompareTextExact(const VOID* First, const VOID* Second);

// Texts compared without regard to case by the firmware's Unicode collation (StriColl), located
// on the first call and kept for the rest of the run. A NULL text reads as the empty text. While
// no collation can be located, ASCII letters are folded instead.
INT64 CompareTextNoCase(const VOID* First, const VOID* Second);

// Drops the remembered collation and device-path-to-text protocol, so the next comparison
// locates them again: for a firmware that changed under the image (native tests install a new
// one for every case).
VOID ForgetSortCollation();

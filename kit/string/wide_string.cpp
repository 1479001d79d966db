/*
 * Makes pool copies of wide text: WideDuplicateN measures at most Limit characters, allocates one
 * more for the terminator and copies, and WideDuplicate delegates to it without a bound.
 */
#include "kit/string/wide_string.h"

#include "kit/memory/pool.h"

CHAR16* WideDuplicate(const CHAR16* Text) {
  return WideDuplicateN(Text, text_algorithms::UNBOUNDED_LENGTH);
}

CHAR16* WideDuplicateN(const CHAR16* Text, UINTN Limit) {
  if (Text == nullptr) return nullptr;
  UINTN length = WideLengthN(Text, Limit);
  auto* copy = static_cast<CHAR16*>(PoolAllocate((length + 1) * sizeof(CHAR16)));
  return WideCopyN(copy, Text, length);
}

/*
 * Copies ASCII text into pool memory, measuring it first; when allocation yields NULL, AsciiCopyN
 * passes that NULL on.
 */
#include "kit/string/ascii_string.h"

#include "kit/memory/pool.h"

CHAR8* AsciiDuplicate(const CHAR8* Text) {
  return AsciiDuplicateN(Text, text_algorithms::UNBOUNDED_LENGTH);
}

CHAR8* AsciiDuplicateN(const CHAR8* Text, UINTN Limit) {
  if (Text == nullptr) return nullptr;
  UINTN length = AsciiLengthN(Text, Limit);
  auto* copy = static_cast<CHAR8*>(PoolAllocate(length + 1));
  return AsciiCopyN(copy, Text, length);
}

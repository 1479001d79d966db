/*
 * Converts text between 8-bit and 16-bit characters through one template, ConvertN, which takes
 * the per-character rule as a parameter. The Copy functions write to a caller's buffer, and the
 * Duplicate functions measure the text, allocate room for it and its terminator, and then copy.
 */
#include "kit/string/text_conversion.h"

#include "kit/memory/pool.h"
#include "kit/string/ascii_string.h"
#include "kit/string/wide_string.h"

namespace {

// The step through UINT8 prevents sign extension where CHAR8 is signed: byte 0xE9 becomes 0x00E9,
// not 0xFFE9.
CHAR16 WideOf(CHAR8 c) { return static_cast<CHAR16>(static_cast<UINT8>(c)); }
CHAR8 AsciiOf(CHAR16 c) { return c < 0x80 ? static_cast<CHAR8>(c) : NON_ASCII_REPLACEMENT; }

template <typename TO, typename FROM, typename CONVERT>
TO* ConvertN(TO* destination, const FROM* source, UINTN limit, CONVERT convert) {
  // The Duplicate functions pass their allocation straight in, so this check turns a failed
  // allocation into their NULL result.
  if (destination == nullptr) return nullptr;
  UINTN i = 0;
  if (source != nullptr)
    for (; i < limit && source[i] != 0; ++i) destination[i] = convert(source[i]);
  destination[i] = 0;
  return destination;
}

}  // namespace

CHAR16* CopyAsciiToWide(CHAR16* Destination, const CHAR8* Source, UINTN Limit) {
  return ConvertN(Destination, Source, Limit, WideOf);
}

CHAR8* CopyWideToAscii(CHAR8* Destination, const CHAR16* Source, UINTN Limit) {
  return ConvertN(Destination, Source, Limit, AsciiOf);
}

CHAR16* DuplicateAsciiAsWide(const CHAR8* Text) {
  if (Text == nullptr) return nullptr;
  UINTN length = AsciiLength(Text);
  return CopyAsciiToWide(static_cast<CHAR16*>(PoolAllocate((length + 1) * sizeof(CHAR16))), Text,
                         length);
}

CHAR8* DuplicateWideAsAscii(const CHAR16* Text) {
  if (Text == nullptr) return nullptr;
  UINTN length = WideLength(Text);
  return CopyWideToAscii(static_cast<CHAR8*>(PoolAllocate(length + 1)), Text, length);
}

// ASCII (CHAR8) text helpers, the same set and rules as the wide ones in wide_string.h.
#pragma once
#include "kit/string/text_algorithms.h"
#include "uefi/base.h"

inline UINTN AsciiLength(const CHAR8* Text) { return text_algorithms::Length(Text); }
// Reads no further than Limit, so Text needs no terminator within that range.
inline UINTN AsciiLengthN(const CHAR8* Text, UINTN Limit) {
  return text_algorithms::LengthN(Text, Limit);
}
// The byte size including the terminator; 0 for NULL.
inline UINTN AsciiSizeBytes(const CHAR8* Text) {
  // An empty text still gives 1, for its terminator.
  return Text == nullptr ? 0 : AsciiLength(Text) + 1;
}

inline INTN AsciiCompare(const CHAR8* A, const CHAR8* B) {
  return text_algorithms::Compare(A, B, text_algorithms::UNBOUNDED_LENGTH, false);
}
inline INTN AsciiCompareN(const CHAR8* A, const CHAR8* B, UINTN Limit) {
  return text_algorithms::Compare(A, B, Limit, false);
}
inline INTN AsciiCompareNoCase(const CHAR8* A, const CHAR8* B) {
  return text_algorithms::Compare(A, B, text_algorithms::UNBOUNDED_LENGTH, true);
}
// With Limit 3, "abcX" and "ABCY" compare equal; Limit 0 gives 0 for any texts.
inline INTN AsciiCompareNoCaseN(const CHAR8* A, const CHAR8* B, UINTN Limit) {
  return text_algorithms::Compare(A, B, Limit, true);
}

// An empty Pattern matches at the start of Text; a null Text or Pattern gives null.
inline const CHAR8* AsciiFind(const CHAR8* Text, const CHAR8* Pattern) {
  return text_algorithms::Find(Text, Pattern);
}
inline CHAR8* AsciiFind(CHAR8* Text, const CHAR8* Pattern) {
  // The result points into Text, which the caller passed as writable, so the cast restores that
  // access.
  return const_cast<CHAR8*>(text_algorithms::Find<CHAR8>(Text, Pattern));
}

// Destination needs room for Source and its terminator, as nothing here checks its size.
inline CHAR8* AsciiCopy(CHAR8* Destination, const CHAR8* Source) {
  return text_algorithms::CopyN(Destination, Source, text_algorithms::UNBOUNDED_LENGTH);
}
inline CHAR8* AsciiCopyN(CHAR8* Destination, const CHAR8* Source, UINTN Limit) {
  return text_algorithms::CopyN(Destination, Source, Limit);
}
// Destination must already be terminated, because its end is found by scanning.
inline CHAR8* AsciiAppend(CHAR8* Destination, const CHAR8* Source) {
  return text_algorithms::AppendN(Destination, Source, text_algorithms::UNBOUNDED_LENGTH);
}
// Limit bounds what is taken from Source, not the total: "ab" plus "cdef" with Limit 2 gives
// "abcd", five bytes.
inline CHAR8* AsciiAppendN(CHAR8* Destination, const CHAR8* Source, UINTN Limit) {
  return text_algorithms::AppendN(Destination, Source, Limit);
}

// Pool copies (the caller frees them with PoolFree); NULL for NULL or no memory.
CHAR8* AsciiDuplicate(const CHAR8* Text);
CHAR8* AsciiDuplicateN(const CHAR8* Text, UINTN Limit);

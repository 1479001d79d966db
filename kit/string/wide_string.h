// UCS-2 text helpers. NULL reads as the empty text; lengths count characters, sizes bytes.
#pragma once
#include "kit/string/characters.h"
#include "kit/string/text_algorithms.h"
#include "uefi/base.h"

inline UINTN WideLength(const CHAR16* Text) { return text_algorithms::Length(Text); }
// The length, but never counting past Limit characters (for text in outside buffers).
inline UINTN WideLengthN(const CHAR16* Text, UINTN Limit) {
  return text_algorithms::LengthN(Text, Limit);
}
// The byte size including the terminator; 0 for NULL.
inline UINTN WideSizeBytes(const CHAR16* Text) {
  return Text == nullptr ? 0 : (WideLength(Text) + 1) * sizeof(CHAR16);
}

// Ordinal comparison: the difference of the first characters that differ, 0 for equal texts.
inline INTN WideCompare(const CHAR16* A, const CHAR16* B) {
  return text_algorithms::Compare(A, B, text_algorithms::UNBOUNDED_LENGTH, false);
}
inline INTN WideCompareN(const CHAR16* A, const CHAR16* B, UINTN Limit) {
  return text_algorithms::Compare(A, B, Limit, false);
}
// As WideCompare with ASCII letters folded to upper case.
inline INTN WideCompareNoCase(const CHAR16* A, const CHAR16* B) {
  return text_algorithms::Compare(A, B, text_algorithms::UNBOUNDED_LENGTH, true);
}
inline INTN WideCompareNoCaseN(const CHAR16* A, const CHAR16* B, UINTN Limit) {
  return text_algorithms::Compare(A, B, Limit, true);
}

// Whether plain ASCII decides if A and B are equal without regard to case: TRUE, with the verdict
// in *Equal, when the texts are equal with ASCII letters folded or differ in two ASCII
// characters before any character above 0x7F; FALSE when such a character comes first, which
// only the firmware's collation can judge. Every collation folds ASCII letters alike, so a name
// lookup asks the firmware only for the rare name outside ASCII. NULL reads as the empty text.
inline BOOLEAN AsciiDecidesEquality(const CHAR16* A, const CHAR16* B, BOOLEAN* Equal) {
  if (A == nullptr) A = u"";
  if (B == nullptr) B = u"";
  for (;; ++A, ++B) {
    if (*A > 0x7F || *B > 0x7F) return FALSE;
    if (ToUpperAscii(*A) != ToUpperAscii(*B)) {
      *Equal = FALSE;
      return TRUE;
    }
    if (*A == 0) {
      *Equal = TRUE;
      return TRUE;
    }
  }
}

// The first occurrence of Pattern in Text; an empty pattern is found at the start; NULL when
// either is NULL or there is no occurrence.
inline const CHAR16* WideFind(const CHAR16* Text, const CHAR16* Pattern) {
  return text_algorithms::Find(Text, Pattern);
}
inline CHAR16* WideFind(CHAR16* Text, const CHAR16* Pattern) {
  return const_cast<CHAR16*>(text_algorithms::Find<CHAR16>(Text, Pattern));
}

// Copies and appends return Destination and always terminate it. The "N" forms take at most
// Limit characters of Source, so Destination needs room for Limit + 1 more characters.
inline CHAR16* WideCopy(CHAR16* Destination, const CHAR16* Source) {
  return text_algorithms::CopyN(Destination, Source, text_algorithms::UNBOUNDED_LENGTH);
}
inline CHAR16* WideCopyN(CHAR16* Destination, const CHAR16* Source, UINTN Limit) {
  return text_algorithms::CopyN(Destination, Source, Limit);
}
inline CHAR16* WideAppend(CHAR16* Destination, const CHAR16* Source) {
  return text_algorithms::AppendN(Destination, Source, text_algorithms::UNBOUNDED_LENGTH);
}
inline CHAR16* WideAppendN(CHAR16* Destination, const CHAR16* Source, UINTN Limit) {
  return text_algorithms::AppendN(Destination, Source, Limit);
}

// A pool copy of Text (the caller frees it with PoolFree); NULL for NULL or no memory.
CHAR16* WideDuplicate(const CHAR16* Text);
// A pool copy of at most Limit characters of Text, terminated.
CHAR16* WideDuplicateN(const CHAR16* Text, UINTN Limit);

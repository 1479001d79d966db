// The text routines behind the wide (CHAR16) and ASCII (CHAR8) helpers, written once for both
// widths. Include wide_string.h or ascii_string.h instead; this header is their shared core.
//
// Common rules: a NULL text reads as the empty text wherever a text is only read; the bounded
// forms ("...N") never look at more than N characters of their source; every copy ends with a
// terminator.
#pragma once
#include "kit/base/type_traits.h"
#include "kit/string/characters.h"
#include "uefi/base.h"

namespace text_algorithms {

template <typename CHAR>
inline constexpr CHAR EMPTY_TEXT[1] = {};

template <typename CHAR>
constexpr UINTN Length(const CHAR* text) {
  UINTN length = 0;
  if (text != nullptr)
    while (text[length] != 0) ++length;
  return length;
}

template <typename CHAR>
constexpr UINTN LengthN(const CHAR* text, UINTN limit) {
  UINTN length = 0;
  if (text != nullptr)
    while (length < limit && text[length] != 0) ++length;
  return length;
}

// Compares at most `limit` characters; the result is the difference of the first two characters
// that differ (as unsigned values), folded to upper case first when `fold` is set.
template <typename CHAR>
constexpr INTN Compare(const CHAR* a, const CHAR* b, UINTN limit, bool fold) {
  using UNSIGNED = typename type_traits::UNSIGNED_OF<CHAR>::TYPE;
  if (a == nullptr) a = EMPTY_TEXT<CHAR>;
  if (b == nullptr) b = EMPTY_TEXT<CHAR>;
  for (UINTN i = 0; i < limit; ++i) {
    UNSIGNED x = static_cast<UNSIGNED>(fold ? ToUpperAscii(a[i]) : a[i]);
    UNSIGNED y = static_cast<UNSIGNED>(fold ? ToUpperAscii(b[i]) : b[i]);
    if (x != y) return static_cast<INTN>(x) - static_cast<INTN>(y);
    if (x == 0) break;
  }
  return 0;
}

template <typename CHAR>
constexpr const CHAR* Find(const CHAR* text, const CHAR* pattern) {
  if (text == nullptr || pattern == nullptr) return nullptr;
  for (;; ++text) {
    UINTN i = 0;
    while (pattern[i] != 0 && text[i] == pattern[i]) ++i;
    if (pattern[i] == 0) return text;
    if (*text == 0) return nullptr;
  }
}

// Copies at most `limit` characters of `source` to `destination` and terminates it, so the
// destination must hold limit + 1 characters.
template <typename CHAR>
constexpr CHAR* CopyN(CHAR* destination, const CHAR* source, UINTN limit) {
  if (destination == nullptr) return nullptr;
  UINTN i = 0;
  if (source != nullptr)
    for (; i < limit && source[i] != 0; ++i) destination[i] = source[i];
  destination[i] = 0;
  return destination;
}

template <typename CHAR>
constexpr CHAR* AppendN(CHAR* destination, const CHAR* source, UINTN limit) {
  if (destination == nullptr) return nullptr;
  CopyN(destination + Length(destination), source, limit);
  return destination;
}

inline constexpr UINTN UNBOUNDED_LENGTH = ~static_cast<UINTN>(0);

}  // namespace text_algorithms

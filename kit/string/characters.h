// Character classes and case folding for ASCII letters, for both character widths. Only A-Z and
// a-z fold: language-aware folding belongs to the firmware's Unicode collation protocol.
#pragma once
#include "uefi/base.h"

template <typename CHAR>
constexpr CHAR ToUpperAscii(CHAR c) {
  return (c >= 'a' && c <= 'z') ? static_cast<CHAR>(c - 'a' + 'A') : c;
}

template <typename CHAR>
constexpr CHAR ToLowerAscii(CHAR c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<CHAR>(c - 'A' + 'a') : c;
}

template <typename CHAR>
constexpr bool IsDecimalDigit(CHAR c) {
  return c >= '0' && c <= '9';
}

template <typename CHAR>
constexpr bool IsHexDigit(CHAR c) {
  return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of a hexadecimal digit, or -1 for any other character.
template <typename CHAR>
constexpr INTN HexDigitValue(CHAR c) {
  if (IsDecimalDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The upper-case hexadecimal digit of the low four bits of a value.
constexpr CHAR8 HexDigitOf(UINTN value) { return "0123456789ABCDEF"[value & 0xF]; }

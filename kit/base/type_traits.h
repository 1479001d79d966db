// The few type traits the kit's templates need, written once. The shell is freestanding, so
// these stand in for the hosted library's; each is named for what it answers and gives its
// result as TYPE (a type) or as a constant.
#pragma once
#include "uefi/base.h"

namespace type_traits {

// T itself, in a place where naming it stops template argument deduction.
template <typename T>
struct TYPE_IDENTITY {
  using TYPE = T;
};

template <typename A, typename B>
inline constexpr bool IS_SAME = false;
template <typename A>
inline constexpr bool IS_SAME<A, A> = true;

template <typename T>
struct REMOVE_CONST {
  using TYPE = T;
};
template <typename T>
struct REMOVE_CONST<const T> {
  using TYPE = T;
};

template <typename T>
struct REMOVE_CV {
  using TYPE = T;
};
template <typename T>
struct REMOVE_CV<const T> {
  using TYPE = T;
};
template <typename T>
struct REMOVE_CV<volatile T> {
  using TYPE = T;
};
template <typename T>
struct REMOVE_CV<const volatile T> {
  using TYPE = T;
};

// Whether T is a pointer, and what it points to (qualifiers kept); TYPE is void for a non-pointer.
template <typename T>
struct POINTEE {
  static constexpr bool IS_POINTER = false;
  using TYPE = void;
};
template <typename T>
struct POINTEE<T*> {
  static constexpr bool IS_POINTER = true;
  using TYPE = T;
};

// The integer types, bool among them. The character types are left out: CHAR8 and CHAR16 are
// texts' units, and callers that treat them as numbers say so.
template <typename T>
inline constexpr bool IS_INTEGER = false;
template <>
inline constexpr bool IS_INTEGER<bool> = true;
template <>
inline constexpr bool IS_INTEGER<signed char> = true;
template <>
inline constexpr bool IS_INTEGER<unsigned char> = true;
template <>
inline constexpr bool IS_INTEGER<short> = true;
template <>
inline constexpr bool IS_INTEGER<unsigned short> = true;
template <>
inline constexpr bool IS_INTEGER<int> = true;
template <>
inline constexpr bool IS_INTEGER<unsigned int> = true;
template <>
inline constexpr bool IS_INTEGER<long> = true;
template <>
inline constexpr bool IS_INTEGER<unsigned long> = true;
template <>
inline constexpr bool IS_INTEGER<long long> = true;
template <>
inline constexpr bool IS_INTEGER<unsigned long long> = true;

// The unsigned type of a character's width, so that characters compare as code units and a
// CHAR8 above 0x7F never reads as negative.
template <typename T>
struct UNSIGNED_OF;
template <>
struct UNSIGNED_OF<CHAR8> {
  using TYPE = UINT8;
};
template <>
struct UNSIGNED_OF<CHAR16> {
  using TYPE = UINT16;
};

}  // namespace type_traits

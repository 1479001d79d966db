// The recorded form of one formatting argument: what the caller passed (its kind) and its value.
// The variadic front ends (format.h) build these from the C++ types of their arguments, so the
// engine never guesses a size from the format: a conversion that asks for less or more than the
// argument holds cuts or extends the recorded value, and the arguments after it stay in step.
//
// EFI_STATUS is UINTN, so a status is recorded as an unsigned integer; "%r" reads any integer.
#pragma once
#include "kit/base/type_traits.h"
#include "uefi/base.h"
#include "uefi/time.h"

enum FORMAT_ARG_KIND : UINT8 {
  FORMAT_ARG_SIGNED,      // a signed integer, sign-extended to 64 bits
  FORMAT_ARG_UNSIGNED,    // an unsigned integer (BOOLEAN and bool too), zero-extended
  FORMAT_ARG_CHARACTER,   // a CHAR16 or CHAR8 value, zero-extended
  FORMAT_ARG_POINTER,     // any other object pointer; integer conversions print its address
  FORMAT_ARG_WIDE_TEXT,   // const CHAR16*
  FORMAT_ARG_ASCII_TEXT,  // const CHAR8*
  FORMAT_ARG_GUID,        // const EFI_GUID*
  FORMAT_ARG_TIME,        // const EFI_TIME*
  FORMAT_ARG_NULL,        // nullptr: fits every pointer conversion, which prints its NULL form
  FORMAT_ARG_UNSUPPORTED  // only seen at compile time; MakeFormatArg refuses it
};

// The kinds recorded in FORMAT_ARG::Pointer.
constexpr bool FormatArgHoldsPointer(FORMAT_ARG_KIND Kind) {
  return Kind == FORMAT_ARG_POINTER || Kind == FORMAT_ARG_WIDE_TEXT ||
         Kind == FORMAT_ARG_ASCII_TEXT || Kind == FORMAT_ARG_GUID || Kind == FORMAT_ARG_TIME ||
         Kind == FORMAT_ARG_NULL;
}

struct FORMAT_ARG {
  FORMAT_ARG_KIND Kind;
  UINT8 Size;  // bytes of the C++ type the value came from
  union {
    UINT64 Integer;       // the integer kinds and FORMAT_ARG_CHARACTER
    const VOID* Pointer;  // the pointer kinds
  };
};

namespace format_arg_detail {

using type_traits::IS_SAME;

// Arrays are passed as their first element's address, as they would be to a C function. The
// front ends take their arguments as `const T&`, so an array's elements are const there and
// its address is a pointer to const.
template <typename T>
struct DECAYED {
  using TYPE = typename type_traits::REMOVE_CV<T>::TYPE;
};
template <typename T, decltype(sizeof(0)) N>
struct DECAYED<T[N]> {
  using TYPE = const T*;
};

template <typename T>
inline constexpr bool IS_CHARACTER = IS_SAME<T, CHAR8> || IS_SAME<T, CHAR16>;

template <typename T>
constexpr FORMAT_ARG_KIND KindOfBare() {
  if constexpr (__is_enum(T)) {
    return KindOfBare<__underlying_type(T)>();
  } else if constexpr (IS_CHARACTER<T>) {
    return FORMAT_ARG_CHARACTER;
  } else if constexpr (type_traits::IS_INTEGER<T>) {
    return static_cast<T>(-1) < static_cast<T>(0) ? FORMAT_ARG_SIGNED : FORMAT_ARG_UNSIGNED;
  } else if constexpr (IS_SAME<T, decltype(nullptr)>) {
    return FORMAT_ARG_NULL;
  } else if constexpr (type_traits::POINTEE<T>::IS_POINTER) {
    using TARGET = typename type_traits::REMOVE_CV<typename type_traits::POINTEE<T>::TYPE>::TYPE;
    if constexpr (IS_SAME<TARGET, CHAR16>) return FORMAT_ARG_WIDE_TEXT;
    else if constexpr (IS_SAME<TARGET, CHAR8>) return FORMAT_ARG_ASCII_TEXT;
    else if constexpr (IS_SAME<TARGET, EFI_GUID>) return FORMAT_ARG_GUID;
    else if constexpr (IS_SAME<TARGET, EFI_TIME>) return FORMAT_ARG_TIME;
    else return FORMAT_ARG_POINTER;
  } else {
    return FORMAT_ARG_UNSUPPORTED;
  }
}

}  // namespace format_arg_detail

// The kind a value of type T is recorded as.
template <typename T>
constexpr FORMAT_ARG_KIND FormatArgKindOf() {
  return format_arg_detail::KindOfBare<typename format_arg_detail::DECAYED<T>::TYPE>();
}

template <typename T>
constexpr FORMAT_ARG MakeFormatArg(const T& Value) {
  using BARE_TYPE = typename format_arg_detail::DECAYED<T>::TYPE;
  constexpr FORMAT_ARG_KIND KIND = FormatArgKindOf<T>();
  static_assert(KIND != FORMAT_ARG_UNSUPPORTED,
                "this type cannot be formatted: pass an integer, a character, a text, a pointer, "
                "a const EFI_GUID* or a const EFI_TIME*");
  FORMAT_ARG arg{KIND, static_cast<UINT8>(sizeof(BARE_TYPE)), {0}};
  const BARE_TYPE value = Value;  // arrays decay here
  if constexpr (KIND == FORMAT_ARG_SIGNED) {
    arg.Integer = static_cast<UINT64>(static_cast<INT64>(value));
  } else if constexpr (KIND == FORMAT_ARG_UNSIGNED) {
    arg.Integer = static_cast<UINT64>(value);
  } else if constexpr (KIND == FORMAT_ARG_CHARACTER) {
    if constexpr (type_traits::IS_SAME<BARE_TYPE, CHAR8>)
      arg.Integer = static_cast<UINT8>(value);
    else
      arg.Integer = static_cast<UINT16>(value);
  } else if constexpr (KIND == FORMAT_ARG_NULL) {
    arg.Pointer = nullptr;
  } else {
    arg.Pointer = static_cast<const VOID*>(value);
  }
  return arg;
}

// A fixed array of recorded arguments, for printers that forward their variadic arguments to
// an engine entry (FormatWideV and the like).
template <UINTN N>
struct FORMAT_ARG_LIST {
  static constexpr UINTN Count = N;
  FORMAT_ARG Args[N > 0 ? N : 1];
};

template <typename... ARGS>
constexpr FORMAT_ARG_LIST<sizeof...(ARGS)> MakeFormatArgs(const ARGS&... Args) {
  return FORMAT_ARG_LIST<sizeof...(ARGS)>{{MakeFormatArg(Args)...}};
}

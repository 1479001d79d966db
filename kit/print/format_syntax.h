// The grammar of a conversion ("%" flags width precision letter), the table of conversion letters
// and which argument kinds may feed each. The engine and the compile-time format check both read
// formats through ParseFormatSpec, so they always agree on which argument a conversion takes.
#pragma once
#include "kit/print/format_arg.h"

inline constexpr UINT16 FORMAT_FLAG_LEFT_JUSTIFY = 1 << 0;   // "-"
inline constexpr UINT16 FORMAT_FLAG_PLUS_SIGN = 1 << 1;      // "+" (signed decimal only)
inline constexpr UINT16 FORMAT_FLAG_BLANK_SIGN = 1 << 2;     // " " (signed decimal only)
inline constexpr UINT16 FORMAT_FLAG_THOUSANDS = 1 << 3;      // "," (decimal only)
inline constexpr UINT16 FORMAT_FLAG_LONG = 1 << 4;           // "l" or "L": 64-bit integers
inline constexpr UINT16 FORMAT_FLAG_ZERO_PAD = 1 << 5;       // "0" opening the width
inline constexpr UINT16 FORMAT_FLAG_HAS_WIDTH = 1 << 6;
inline constexpr UINT16 FORMAT_FLAG_HAS_PRECISION = 1 << 7;  // "."

enum FORMAT_CONVERSION : UINT8 {
  FORMAT_SIGNED_DECIMAL,
  FORMAT_UNSIGNED_DECIMAL,
  FORMAT_HEX,
  FORMAT_POINTER,
  FORMAT_TEXT,
  FORMAT_CHARACTER,
  FORMAT_GUID,
  FORMAT_TIME,
  FORMAT_STATUS,
};

constexpr UINT16 FormatKindBit(FORMAT_ARG_KIND Kind) { return static_cast<UINT16>(1u << Kind); }

inline constexpr UINT16 FORMAT_FITS_COUNT =
    FormatKindBit(FORMAT_ARG_SIGNED) | FormatKindBit(FORMAT_ARG_UNSIGNED);
inline constexpr UINT16 FORMAT_FITS_CHARACTER =
    FORMAT_FITS_COUNT | FormatKindBit(FORMAT_ARG_CHARACTER);
// Integer conversions also print a plain pointer's address ("loaded at %x"), but never a text's,
// a GUID's or a time's: those are mistakes.
inline constexpr UINT16 FORMAT_FITS_INTEGER =
    FORMAT_FITS_CHARACTER | FormatKindBit(FORMAT_ARG_POINTER);
inline constexpr UINT16 FORMAT_FITS_ADDRESS =
    FORMAT_FITS_COUNT | FormatKindBit(FORMAT_ARG_POINTER) | FormatKindBit(FORMAT_ARG_WIDE_TEXT) |
    FormatKindBit(FORMAT_ARG_ASCII_TEXT) | FormatKindBit(FORMAT_ARG_GUID) |
    FormatKindBit(FORMAT_ARG_TIME) | FormatKindBit(FORMAT_ARG_NULL);
inline constexpr UINT16 FORMAT_FITS_WIDE_TEXT =
    FormatKindBit(FORMAT_ARG_WIDE_TEXT) | FormatKindBit(FORMAT_ARG_NULL);
inline constexpr UINT16 FORMAT_FITS_ASCII_TEXT =
    FormatKindBit(FORMAT_ARG_ASCII_TEXT) | FormatKindBit(FORMAT_ARG_NULL);
inline constexpr UINT16 FORMAT_FITS_GUID =
    FormatKindBit(FORMAT_ARG_GUID) | FormatKindBit(FORMAT_ARG_NULL);
inline constexpr UINT16 FORMAT_FITS_TIME =
    FormatKindBit(FORMAT_ARG_TIME) | FormatKindBit(FORMAT_ARG_NULL);

struct FORMAT_CONVERSION_ROW {
  CHAR8 Letter;
  FORMAT_CONVERSION Conversion;
  UINT16 ImpliedFlags;
  UINT16 FitsInWideFormat;    // kinds that may feed it in a CHAR16 format
  UINT16 FitsInNarrowFormat;  // and in a CHAR8 format
};

// "%X" and "%p" pad to a given width with zeros (so "%8X" is eight digits). "%s" is the text of
// the format's own width; "%S" is always UCS-2 and "%a" always ASCII. Any other letter, "%"
// included, prints itself and takes no argument.
inline constexpr FORMAT_CONVERSION_ROW FORMAT_CONVERSIONS[] = {
    {'d', FORMAT_SIGNED_DECIMAL, 0, FORMAT_FITS_INTEGER, FORMAT_FITS_INTEGER},
    {'u', FORMAT_UNSIGNED_DECIMAL, 0, FORMAT_FITS_INTEGER, FORMAT_FITS_INTEGER},
    {'x', FORMAT_HEX, 0, FORMAT_FITS_INTEGER, FORMAT_FITS_INTEGER},
    {'X', FORMAT_HEX, FORMAT_FLAG_ZERO_PAD, FORMAT_FITS_INTEGER, FORMAT_FITS_INTEGER},
    {'p', FORMAT_POINTER, FORMAT_FLAG_ZERO_PAD, FORMAT_FITS_ADDRESS, FORMAT_FITS_ADDRESS},
    {'s', FORMAT_TEXT, 0, FORMAT_FITS_WIDE_TEXT, FORMAT_FITS_ASCII_TEXT},
    {'S', FORMAT_TEXT, 0, FORMAT_FITS_WIDE_TEXT, FORMAT_FITS_WIDE_TEXT},
    {'a', FORMAT_TEXT, 0, FORMAT_FITS_ASCII_TEXT, FORMAT_FITS_ASCII_TEXT},
    {'c', FORMAT_CHARACTER, 0, FORMAT_FITS_CHARACTER, FORMAT_FITS_CHARACTER},
    {'g', FORMAT_GUID, 0, FORMAT_FITS_GUID, FORMAT_FITS_GUID},
    {'t', FORMAT_TIME, 0, FORMAT_FITS_TIME, FORMAT_FITS_TIME},
    {'r', FORMAT_STATUS, 0, FORMAT_FITS_COUNT, FORMAT_FITS_COUNT},
};

inline constexpr UINT8 FORMAT_ROW_COUNT =
    sizeof(FORMAT_CONVERSIONS) / sizeof(FORMAT_CONVERSIONS[0]);
// The row index of a letter, or FORMAT_NO_ROW: letters are found by index rather than by pointer
// so the compile-time check stays a constant expression under the sanitizers.
inline constexpr UINT8 FORMAT_NO_ROW = 0xFF;

template <typename CHAR>
constexpr UINT8 FindFormatConversion(CHAR Letter) {
  for (UINT8 i = 0; i < FORMAT_ROW_COUNT; ++i)
    if (static_cast<CHAR>(FORMAT_CONVERSIONS[i].Letter) == Letter) return i;
  return FORMAT_NO_ROW;
}

template <typename CHAR>
constexpr bool FormatArgFits(const FORMAT_CONVERSION_ROW& Row, FORMAT_ARG_KIND Kind) {
  UINT16 fits = sizeof(CHAR) == sizeof(CHAR16) ? Row.FitsInWideFormat : Row.FitsInNarrowFormat;
  return Kind != FORMAT_ARG_UNSUPPORTED && (fits & FormatKindBit(Kind)) != 0;
}

// What a "*" may take its width or precision from.
constexpr bool FormatCountFits(FORMAT_ARG_KIND Kind) {
  return Kind != FORMAT_ARG_UNSUPPORTED && (FORMAT_FITS_COUNT & FormatKindBit(Kind)) != 0;
}

struct FORMAT_SPEC {
  UINT16 Flags;
  UINTN Width;
  UINTN Precision;
  UINT16 Letter;  // 0 when the format ended inside the conversion
  UINT8 Row;      // index into FORMAT_CONVERSIONS; FORMAT_NO_ROW: the letter prints itself
};

// Parses the conversion after a "%" (At points just past it) and returns where the text goes on.
// Flags, "l"/"L", width and precision may come in any order before the letter, as firmware
// formats write them ("% ,L11d"). Each "*" calls TakeCount() for its value.
template <typename CHAR, typename TAKE_COUNT>
constexpr const CHAR* ParseFormatSpec(const CHAR* At, FORMAT_SPEC& Spec, TAKE_COUNT&& TakeCount) {
  Spec = FORMAT_SPEC{0, 0, 0, 0, FORMAT_NO_ROW};
  for (;; ++At) {
    const CHAR c = *At;
    UINT16 flag = 0;
    switch (c) {
      case '-': flag = FORMAT_FLAG_LEFT_JUSTIFY; break;
      case '+': flag = FORMAT_FLAG_PLUS_SIGN; break;
      case ' ': flag = FORMAT_FLAG_BLANK_SIGN; break;
      case ',': flag = FORMAT_FLAG_THOUSANDS; break;
      case 'l':
      case 'L': flag = FORMAT_FLAG_LONG; break;
      case '.': flag = FORMAT_FLAG_HAS_PRECISION; break;
      default: break;
    }
    if (flag != 0) {
      Spec.Flags |= flag;
      continue;
    }
    const bool for_precision = (Spec.Flags & FORMAT_FLAG_HAS_PRECISION) != 0;
    if (c == '*' || (c >= '0' && c <= '9')) {
      UINTN count = 0;
      if (c == '*') {
        count = TakeCount();
      } else {
        if (c == '0' && !for_precision) Spec.Flags |= FORMAT_FLAG_ZERO_PAD;
        constexpr UINTN LIMIT = ~static_cast<UINTN>(0) / 10 - 1;  // saturate, never wrap
        for (; *At >= '0' && *At <= '9'; ++At)
          if (count < LIMIT) count = count * 10 + static_cast<UINTN>(*At - '0');
        --At;
      }
      if (for_precision) {
        Spec.Precision = count;
      } else {
        Spec.Width = count;
        Spec.Flags |= FORMAT_FLAG_HAS_WIDTH;
      }
      continue;
    }
    if (c == 0) return At;  // a format cut inside a conversion prints nothing for it
    Spec.Letter = static_cast<UINT16>(c);
    Spec.Row = FindFormatConversion(c);
    if (Spec.Row != FORMAT_NO_ROW) Spec.Flags |= FORMAT_CONVERSIONS[Spec.Row].ImpliedFlags;
    return At + 1;
  }
}

enum FORMAT_CHECK : UINT8 {
  FORMAT_CHECK_FITS,
  FORMAT_CHECK_MISMATCH,  // an argument cannot feed its conversion or "*"
  FORMAT_CHECK_TOO_FEW,   // more conversions than arguments
  FORMAT_CHECK_TOO_MANY,  // arguments left over
};

// Checks a format against the kinds of its arguments, as the engine would consume them.
template <typename CHAR>
constexpr FORMAT_CHECK CheckFormatArgs(const CHAR* Format, const FORMAT_ARG_KIND* Kinds,
                                       UINTN Count) {
  UINTN next = 0;
  FORMAT_CHECK result = FORMAT_CHECK_FITS;
  for (const CHAR* at = Format; at != nullptr && *at != 0;) {
    if (*at++ != '%') continue;
    FORMAT_SPEC spec{};
    at = ParseFormatSpec(at, spec, [&]() -> UINTN {
      if (result == FORMAT_CHECK_FITS && next >= Count) result = FORMAT_CHECK_TOO_FEW;
      if (result == FORMAT_CHECK_FITS && !FormatCountFits(Kinds[next]))
        result = FORMAT_CHECK_MISMATCH;
      ++next;
      return 0;
    });
    if (result != FORMAT_CHECK_FITS) return result;
    if (spec.Row == FORMAT_NO_ROW) continue;
    if (next >= Count) return FORMAT_CHECK_TOO_FEW;
    if (!FormatArgFits<CHAR>(FORMAT_CONVERSIONS[spec.Row], Kinds[next]))
      return FORMAT_CHECK_MISMATCH;
    ++next;
  }
  return next < Count ? FORMAT_CHECK_TOO_MANY : FORMAT_CHECK_FITS;
}

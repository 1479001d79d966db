/*
 * Turns a format text and its recorded arguments into text, or into a count of that text. The
 * public functions build a SINK, over the caller's buffer or counting only, and FormatInto walks
 * the format once, reading conversions through ParseFormatSpec and taking arguments strictly left
 * to right. EmitConversion picks the emitter from the table row; numbers end in EmitNumber,
 * everything else in EmitText. The sink alone enforces the end of the buffer, so the emitters
 * write without checking for room. GUIDs, times and unnamed statuses are first formatted into a
 * local buffer by a nested FormatNarrowV call.
 */
#include "kit/print/format_engine.h"

#include "kit/memory/bytes.h"
#include "kit/print/format_syntax.h"
#include "kit/string/characters.h"
#include "kit/string/text_algorithms.h"
#include "kit/string/text_conversion.h"

namespace {

// These texts go through EmitText like any argument text, so width and precision apply to them
// too: "%.5a" with a null text prints "<null".
constexpr CHAR8 NULL_TEXT[] = "<null string>";
constexpr CHAR8 NULL_GUID[] = "<null guid>";
constexpr CHAR8 NULL_TIME[] = "<null time>";
constexpr CHAR8 BAD_ARGUMENT[] = "<bad argument>";

constexpr UINTN POINTER_BITS = sizeof(UINTN) * 8;

// Narrow output writes UCS-2 outside ASCII as the replacement, as text_conversion.h does; ASCII
// bytes widen unchanged.
template <typename OUT, typename IN>
constexpr OUT OutputCharacter(IN c) {
  if constexpr (sizeof(OUT) == sizeof(IN)) {
    return static_cast<OUT>(c);
  } else if constexpr (sizeof(OUT) == sizeof(CHAR16)) {
    // Going through UINT8 keeps a byte such as 0xE9 at 0x00E9 even where CHAR8 is signed; a direct
    // cast could extend the sign to 0xFFE9.
    return static_cast<CHAR16>(static_cast<UINT8>(c));
  } else {
    return c < 0x80 ? static_cast<CHAR8>(c) : NON_ASCII_REPLACEMENT;
  }
}

// Where the text goes: a buffer of Capacity characters (room for the terminator included), or,
// with no buffer, only a count of what would be written.
template <typename CHAR>
class SINK {
 public:
  // A null buffer gets capacity 0, so the sink is full from the start, nothing is stored and the
  // result is 0. Measuring needs Counter() instead.
  SINK(CHAR* buffer, UINTN capacity) : Buffer(buffer), Capacity(buffer ? capacity : 0) {}
  static SINK Counter() {
    SINK sink(nullptr, 0);
    sink.Counting = true;
    return sink;
  }

  // One place stays reserved for the terminator: with Capacity 4 the sink is full at Length 3.
  // Adding to Length rather than subtracting from Capacity keeps capacity 0 from wrapping.
  bool Full() const { return !Counting && Length + 1 >= Capacity; }

  template <typename IN>
  void Put(IN c) {
    if (Counting) {
      Count(1);
    } else if (!Full()) {
      Buffer[Length++] = OutputCharacter<CHAR>(c);
    }
  }

  void Fill(CHAR8 c, UINTN count) {
    if (Counting) {
      Count(count);
      return;
    }
    // Stopping at a full sink also bounds the work: a width of a billion costs no more steps than
    // the buffer has places.
    for (; count > 0 && !Full(); --count) Buffer[Length++] = static_cast<CHAR>(c);
  }

  template <typename IN>
  void Write(const IN* text, UINTN count) {
    if (Counting) {
      Count(count);
      return;
    }
    for (UINTN i = 0; i < count && !Full(); ++i)
      Buffer[Length++] = OutputCharacter<CHAR>(text[i]);
  }

  UINTN Finish() {
    // Length never passes Capacity - 1 here, because each store is guarded by Full(), so the
    // terminator lands inside the buffer.
    if (!Counting && Capacity > 0) Buffer[Length] = 0;
    return Length;
  }

 private:
  void Count(UINTN count) {
    constexpr UINTN MOST = ~static_cast<UINTN>(0) / 2;  // saturate: widths can be huge
    // Length never exceeds MOST, so the subtraction cannot wrap, while testing Length + count
    // directly could.
    Length = count > MOST - Length ? MOST : Length + count;
  }

  CHAR* Buffer;
  UINTN Capacity;
  UINTN Length = 0;
  bool Counting = false;
};

bool HasFlag(const FORMAT_SPEC& spec, UINT16 flag) { return (spec.Flags & flag) != 0; }

// A text field: at most Precision characters when one is given, padded to the width.
template <typename CHAR, typename TEXT_CHAR>
void EmitText(SINK<CHAR>& sink, const FORMAT_SPEC& spec, const TEXT_CHAR* text) {
  // With a precision the scan stops at that many characters, so "%.8a" may be given an 8-byte
  // field that has no terminator.
  UINTN length = HasFlag(spec, FORMAT_FLAG_HAS_PRECISION)
                     ? text_algorithms::LengthN(text, spec.Precision)
                     : text_algorithms::Length(text);
  UINTN pad = spec.Width > length ? spec.Width - length : 0;
  if (!HasFlag(spec, FORMAT_FLAG_LEFT_JUSTIFY)) sink.Fill(' ', pad);
  sink.Write(text, length);
  if (HasFlag(spec, FORMAT_FLAG_LEFT_JUSTIFY)) sink.Fill(' ', pad);
}

template <typename CHAR>
void EmitCharacter(SINK<CHAR>& sink, const FORMAT_SPEC& spec, const FORMAT_ARG& arg) {
  // The recorded size decides how the value is read: one byte is taken as CHAR8, anything larger
  // is cut to a CHAR16. A zero character makes an empty text, so only the padding is printed.
  if (arg.Size == sizeof(CHAR8)) {
    const CHAR8 text[2] = {static_cast<CHAR8>(arg.Integer), 0};
    EmitText(sink, spec, text);
  } else {
    const CHAR16 text[2] = {static_cast<CHAR16>(arg.Integer), 0};
    EmitText(sink, spec, text);
  }
}

// A number: sign or blank prefix, zeros up to the precision (or to the width with "0"), digits
// with "," between groups of three, spaces up to the width.
template <typename CHAR>
void EmitNumber(SINK<CHAR>& sink, const FORMAT_SPEC& spec, UINT64 magnitude, UINT32 radix,
                CHAR8 prefix) {
  const bool thousands = radix == 10 && HasFlag(spec, FORMAT_FLAG_THOUSANDS);
  // Grouping overrides precision: with "," in a decimal conversion a given precision is ignored,
  // and so is zero padding below.
  const bool explicit_precision = HasFlag(spec, FORMAT_FLAG_HAS_PRECISION) && !thousands;
  CHAR8 reversed[32];  // 20 decimal digits and 6 separators at most
  UINTN length = 0, digits = 0;
  // An explicit precision of 0 prints no digits for the value 0; in all other cases the loop runs
  // at least once, so 0 prints as "0".
  if (magnitude != 0 || !explicit_precision || spec.Precision != 0) {
    do {
      // Digits come out lowest first, so a separator goes in before the 4th, 7th and later digits:
      // 1234567 is stored as "765,432,1" and read backwards as "1,234,567".
      if (thousands && digits > 0 && digits % 3 == 0) reversed[length++] = ',';
      UINT32 digit;
      if (radix == 16) {
        digit = static_cast<UINT32>(magnitude & 0xF);
        magnitude >>= 4;
      } else if (magnitude <= 0xFFFFFFFFu) {  // 32-bit division is cheaper on IA32
        digit = static_cast<UINT32>(magnitude) % 10;
        magnitude = static_cast<UINT32>(magnitude) / 10;
      } else {
        digit = static_cast<UINT32>(magnitude % 10);
        magnitude /= 10;
      }
      reversed[length++] = HexDigitOf(digit);
      ++digits;
    } while (magnitude != 0);
  }
  const UINTN prefix_length = prefix != 0 ? 1 : 0;
  UINTN minimum_digits = explicit_precision ? spec.Precision : 1;
  // Zero padding becomes a minimum digit count, with one place kept for the sign: "%08d" with -42
  // has width 8 and prefix 1, so 7 digits are wanted, 5 zeros are added and the result is
  // "-0000042". Left justification turns this off.
  if (HasFlag(spec, FORMAT_FLAG_ZERO_PAD) && HasFlag(spec, FORMAT_FLAG_HAS_WIDTH) &&
      !HasFlag(spec, FORMAT_FLAG_LEFT_JUSTIFY) && !explicit_precision && !thousands &&
      spec.Width > prefix_length)
    minimum_digits = spec.Width - prefix_length;
  const UINTN zeros = minimum_digits > digits ? minimum_digits - digits : 0;
  const UINTN field = prefix_length + length;  // zeros added below without overflow
  // Each subtraction is guarded by the comparison before it, so huge widths or precisions cannot
  // wrap. For "%10.4d" with 42, field is 2 and zeros is 2, which leaves 6 spaces before "0042".
  const UINTN pad =
      spec.Width > field && spec.Width - field > zeros ? spec.Width - field - zeros : 0;
  if (!HasFlag(spec, FORMAT_FLAG_LEFT_JUSTIFY)) sink.Fill(' ', pad);
  if (prefix != 0) sink.Put(prefix);
  sink.Fill('0', zeros);
  while (length > 0) sink.Put(reversed[--length]);
  if (HasFlag(spec, FORMAT_FLAG_LEFT_JUSTIFY)) sink.Fill(' ', pad);
}

// The integer an argument gives an integer conversion: integers as recorded, pointers as their
// address.
UINT64 IntegerOf(const FORMAT_ARG& arg) {
  return FormatArgHoldsPointer(arg.Kind) ? reinterpret_cast<UINTN>(arg.Pointer) : arg.Integer;
}

constexpr UINT64 CutToBits(UINT64 value, UINTN bits) {
  // Shifting a 64-bit value by 64 is undefined, so full width is handled apart from the mask.
  return bits >= 64 ? value : value & ((static_cast<UINT64>(1) << bits) - 1);
}

constexpr UINTN IntegerBits(const FORMAT_SPEC& spec) {
  // Without "l" or "L" just the low 32 bits are printed, whatever size was recorded: 0x100000001
  // under "%x" prints 1.
  return (spec.Flags & FORMAT_FLAG_LONG) != 0 ? 64 : 32;
}

template <typename CHAR>
void EmitSignedDecimal(SINK<CHAR>& sink, const FORMAT_SPEC& spec, UINT64 value) {
  const UINTN bits = IntegerBits(spec);
  const UINT64 sign_bit = static_cast<UINT64>(1) << (bits - 1);
  value = CutToBits(value, bits);
  const bool negative = (value & sign_bit) != 0;
  // Negating in unsigned arithmetic also covers the lowest value, which has no positive
  // counterpart. For 32 bits, 0xFFFFFFFF gives magnitude 1, and 0x80000000 stays 0x80000000 and
  // prints as -2147483648.
  const UINT64 magnitude = negative ? CutToBits(0 - value, bits) : value;
  CHAR8 prefix = 0;
  if (negative) prefix = '-';
  else if (HasFlag(spec, FORMAT_FLAG_PLUS_SIGN)) prefix = '+';
  else if (HasFlag(spec, FORMAT_FLAG_BLANK_SIGN)) prefix = ' ';
  EmitNumber(sink, spec, magnitude, 10, prefix);
}

template <typename CHAR>
void EmitGuid(SINK<CHAR>& sink, const FORMAT_SPEC& spec, const VOID* pointer) {
  if (pointer == nullptr) return EmitText(sink, spec, NULL_GUID);
  EFI_GUID guid;  // copied: a GUID inside a packed record need not be aligned
  CopyBytes(&guid, pointer, sizeof(guid));
  const auto args = MakeFormatArgs(guid.Data1, guid.Data2, guid.Data3, guid.Data4[0],
                                   guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                                   guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  // The finished text has 36 characters plus the terminator. The outer width and precision apply
  // to it as a whole, not to its fields.
  CHAR8 text[40];
  FormatNarrowV(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", args.Args,
                args.Count);
  EmitText(sink, spec, text);
}

template <typename CHAR>
void EmitTime(SINK<CHAR>& sink, const FORMAT_SPEC& spec, const VOID* pointer) {
  if (pointer == nullptr) return EmitText(sink, spec, NULL_TIME);
  EFI_TIME time;
  CopyBytes(&time, pointer, sizeof(time));
  const auto args = MakeFormatArgs(time.Month, time.Day, time.Year, time.Hour, time.Minute);
  CHAR8 text[40];
  FormatNarrowV(text, sizeof(text), "%02d/%02d/%04d  %02d:%02d", args.Args, args.Count);
  EmitText(sink, spec, text);
}

template <typename CHAR>
void EmitStatus(SINK<CHAR>& sink, const FORMAT_SPEC& spec, UINT64 value) {
  // Cutting to the native width first makes the value comparable with the entries StatusName
  // searches.
  const EFI_STATUS status = static_cast<EFI_STATUS>(CutToBits(value, POINTER_BITS));
  if (const CHAR8* name = StatusName(status)) return EmitText(sink, spec, name);
  const auto args = MakeFormatArgs(status);
  CHAR8 text[24];
  // The "L" is needed where statuses have 64 bits, because plain "%X" would drop the upper half
  // and the error bit with it. Width 8 is just a minimum, so an error there prints all 16 digits.
  FormatNarrowV(text, sizeof(text), sizeof(UINTN) == 8 ? "%08LX" : "%08X", args.Args, args.Count);
  EmitText(sink, spec, text);
}

template <typename CHAR>
void EmitConversion(SINK<CHAR>& sink, const FORMAT_SPEC& spec, const FORMAT_ARG& arg) {
  switch (FORMAT_CONVERSIONS[spec.Row].Conversion) {
    case FORMAT_SIGNED_DECIMAL:
      return EmitSignedDecimal(sink, spec, IntegerOf(arg));
    case FORMAT_UNSIGNED_DECIMAL:
      return EmitNumber(sink, spec, CutToBits(IntegerOf(arg), IntegerBits(spec)), 10, 0);
    case FORMAT_HEX:
      return EmitNumber(sink, spec, CutToBits(IntegerOf(arg), IntegerBits(spec)), 16, 0);
    case FORMAT_POINTER:
      // Pointers use the native width, so "%p" needs no "L" to show a full 64-bit address.
      return EmitNumber(sink, spec, CutToBits(IntegerOf(arg), POINTER_BITS), 16, 0);
    case FORMAT_TEXT:
      // The argument's kind, not the conversion letter, selects the character type; FormatArgFits
      // has already rejected kinds the letter does not accept.
      if (arg.Kind == FORMAT_ARG_WIDE_TEXT && arg.Pointer != nullptr)
        return EmitText(sink, spec, static_cast<const CHAR16*>(arg.Pointer));
      if (arg.Kind == FORMAT_ARG_ASCII_TEXT && arg.Pointer != nullptr)
        return EmitText(sink, spec, static_cast<const CHAR8*>(arg.Pointer));
      return EmitText(sink, spec, NULL_TEXT);
    case FORMAT_CHARACTER:
      return EmitCharacter(sink, spec, arg);
    case FORMAT_GUID:
      return EmitGuid(sink, spec, arg.Pointer);
    case FORMAT_TIME:
      return EmitTime(sink, spec, arg.Pointer);
    case FORMAT_STATUS:
      return EmitStatus(sink, spec, IntegerOf(arg));
  }
}

template <typename CHAR>
UINTN FormatInto(SINK<CHAR>& sink, const CHAR* format, const FORMAT_ARG* args, UINTN count) {
  // A null array counts as no arguments, so conversions print nothing and plain text still comes
  // out.
  if (args == nullptr) count = 0;
  UINTN next = 0;
  for (const CHAR* at = format; at != nullptr && *at != 0 && !sink.Full();) {
    const CHAR c = *at++;
    if (c == '\n' || (c == '\r' && *at == '\n')) {  // "\n", "\n\r" and "\r\n" give "\r\n"
      sink.Put('\r');
      sink.Put('\n');
      // Swallows the other half of a pair so that it yields one line break. Since c is not the
      // terminator, reading *at is within the format. A lone "\r" does not enter this branch and
      // is copied as it is.
      if (*at == (c == '\n' ? '\r' : '\n')) ++at;
      continue;
    }
    if (c != '%') {
      sink.Put(c);
      continue;
    }
    bool bad = false;
    FORMAT_SPEC spec;
    // Each "*" takes its argument during parsing, before the value is taken below: "%*d" with 5
    // and 42 uses 5 as the width, then prints 42 after three spaces.
    at = ParseFormatSpec(at, spec, [&]() -> UINTN {
      if (next >= count) return 0;
      const FORMAT_ARG& arg = args[next++];
      if (!FormatCountFits(arg.Kind)) {
        bad = true;
        return 0;
      }
      // A negative count becomes 0 instead of turning into a huge unsigned width; it does not
      // switch to left justification.
      if (arg.Kind == FORMAT_ARG_SIGNED && static_cast<INT64>(arg.Integer) < 0) return 0;
      return static_cast<UINTN>(arg.Integer);
    });
    if (spec.Letter == 0) break;
    if (spec.Row == FORMAT_NO_ROW) {
      const CHAR letter[2] = {static_cast<CHAR>(spec.Letter), 0};
      EmitText(sink, spec, letter);
      continue;
    }
    if (next >= count) continue;  // a missing argument prints nothing
    const FORMAT_ARG& arg = args[next++];
    // The value is already taken when a bad "*" is reported, which keeps the following conversions
    // on their own arguments.
    if (bad || !FormatArgFits<CHAR>(FORMAT_CONVERSIONS[spec.Row], arg.Kind)) {
      EmitText(sink, spec, BAD_ARGUMENT);
      continue;
    }
    EmitConversion(sink, spec, arg);
  }
  return sink.Finish();
}

}  // namespace

UINTN FormatWideV(CHAR16* Buffer, UINTN BufferSize, const CHAR16* Format, const FORMAT_ARG* Args,
                  UINTN ArgCount) {
  // The size is converted from bytes to characters, rounding down: 9 bytes give 4 places, three
  // for text and one for the terminator.
  SINK<CHAR16> sink(Buffer, BufferSize / sizeof(CHAR16));
  return FormatInto(sink, Format, Args, ArgCount);
}

UINTN FormatNarrowV(CHAR8* Buffer, UINTN BufferSize, const CHAR8* Format, const FORMAT_ARG* Args,
                    UINTN ArgCount) {
  SINK<CHAR8> sink(Buffer, BufferSize);
  return FormatInto(sink, Format, Args, ArgCount);
}

UINTN FormattedWideLengthV(const CHAR16* Format, const FORMAT_ARG* Args, UINTN ArgCount) {
  // A counting sink is never full, so the whole format is walked and the result does not include
  // the terminator; a buffer needs one character more.
  SINK<CHAR16> sink = SINK<CHAR16>::Counter();
  return FormatInto(sink, Format, Args, ArgCount);
}

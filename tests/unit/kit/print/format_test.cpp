// The formatting engine through its recorded-argument entries (tables of rows) and through the
// typed front ends, the compile-time format check, ConcatFormatted's pool growth and
// PrintToConsole. Expected texts are written out in full: the engine's output is what users and
// scripts read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/pool_checked_fixture.h"
#include "kit/memory/pool.h"
#include "kit/print/console_print.h"
#include "kit/print/format.h"

namespace {

using ARGS = std::vector<FORMAT_ARG>;

// Taking the value by reference lets a literal arrive as an array and not as a pointer, so the
// array overloads or conversions of MakeFormatArg are exercised as well.
template <typename T>
FORMAT_ARG Arg(const T& value) {
  return MakeFormatArg(value);
}

std::u16string Wide(const ARGS& args, const CHAR16* format, UINTN buffer_bytes = 512) {
  // One unit more than the engine is told about, 257 for 512 bytes, which keeps the read of
  // buffer[length] in range. The fill is not zero, because a zeroed vector would hide a missing
  // terminator.
  std::vector<CHAR16> buffer(buffer_bytes / sizeof(CHAR16) + 1, u'#');
  UINTN length = FormatWideV(buffer.data(), buffer_bytes, format, args.data(), args.size());
  EXPECT_EQ(buffer[length], 0) << "terminated right after the text";
  // Built from the returned length and not up to the first NUL, so a wrong length shows up as a
  // different text.
  return std::u16string(buffer.data(), length);
}

// The narrow twin of Wide. Sizes are in bytes here, so up to 511 characters fit before the
// terminator.
std::string Narrow(const ARGS& args, const CHAR8* format) {
  char buffer[512];
  UINTN length = FormatNarrowV(buffer, sizeof(buffer), format, args.data(), args.size());
  EXPECT_EQ(buffer[length], 0);
  return std::string(buffer, length);
}

std::string Printable(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

constexpr EFI_GUID GUID = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
// The month and day differ and the seconds are 59, so that the expected "03/07/2024  09:05" shows
// the order of the date and that seconds are dropped without rounding up.
constexpr EFI_TIME TIME = {2024, 3, 7, 9, 5, 59, 0, 0, 0, 0, 0};
constexpr CHAR16 WIDE_TEXT[] = u"w\u00e9de";  // one character outside ASCII
constexpr CHAR8 ASCII_TEXT[] = "ascii";
// Null pointers that keep their text type. A bare nullptr has a type of its own and is covered by
// separate rows.
const CHAR16* const NULL_WIDE = nullptr;
const CHAR8* const NULL_ASCII = nullptr;

// One case for RunWideRows: the format, its recorded arguments and the full text expected. The
// arguments may refer to outside data, so the rows use literals, constants with static lifetime or
// plain values.
struct WIDE_ROW {
  const char* name;
  const CHAR16* format;
  ARGS args;
  const CHAR16* expected;
};

// Runs each row and checks the uncut length the engine reports for the same format.
void RunWideRows(const std::vector<WIDE_ROW>& rows) {
  for (const WIDE_ROW& row : rows) {
    SCOPED_TRACE(row.name);
    // The 512-byte default leaves room for 255 characters, more than the rows need, so nothing is
    // cut here and the length below can be compared with the same expected text.
    EXPECT_EQ(Wide(row.args, row.format), row.expected) << Printable(row.expected);
    // The length counts CHAR16 units without the terminator; a caller sizing a buffer has to add
    // one.
    EXPECT_EQ(FormattedWideLengthV(row.format, row.args.data(), row.args.size()),
              std::u16string(row.expected).size());
  }
}

TEST(FormatConversions, EachConversionPrintsItsArgument) {
  // The smallest integers are written as a subtraction because their positive value does not fit
  // the signed type. They also catch a conversion that negates the value in its own type, which
  // would overflow. Both hex letters print upper-case digits. An unknown letter prints itself
  // without taking an argument, and a format that ends inside a conversion drops the unfinished
  // part, so "ab%-5" gives "ab".
  RunWideRows({
      {"decimal", u"%d", {Arg(-42)}, u"-42"},
      {"decimal_int_min", u"%d", {Arg(INT32(-2147483647 - 1))}, u"-2147483648"},
      {"decimal_long_min", u"%ld", {Arg(INT64(-9223372036854775807LL - 1))},
       u"-9223372036854775808"},
      {"unsigned", u"%u", {Arg(4294967295u)}, u"4294967295"},
      {"unsigned_long", u"%Lu", {Arg(UINT64(18446744073709551615ull))},
       u"18446744073709551615"},
      {"hex_digits_upper_case", u"%x", {Arg(0xabcdefu)}, u"ABCDEF"},
      {"hex_upper_letter", u"%X", {Arg(0xabcdefu)}, u"ABCDEF"},
      {"hex_long", u"%lx", {Arg(UINT64(0x123456789abcdef0ull))}, u"123456789ABCDEF0"},
      {"hex_zero", u"%x", {Arg(0)}, u"0"},
      {"pointer", u"%p", {Arg(reinterpret_cast<VOID*>(0x7E8B5000))}, u"7E8B5000"},
      {"pointer_null", u"%p", {Arg(nullptr)}, u"0"},
      {"wide_text", u"%s", {Arg(WIDE_TEXT)}, WIDE_TEXT},
      {"wide_text_upper_s", u"%S", {Arg(WIDE_TEXT)}, WIDE_TEXT},
      {"ascii_text", u"%a", {Arg(ASCII_TEXT)}, u"ascii"},
      {"ascii_high_byte_widens", u"%a", {Arg("\xe9")}, u"\u00e9"},
      {"character", u"%c", {Arg(u'Z')}, u"Z"},
      {"character_from_char8", u"%c", {Arg('q')}, u"q"},
      {"character_from_integer", u"%c", {Arg(0x41)}, u"A"},
      {"guid", u"%g", {Arg(&GUID)}, u"8BE4DF61-93CA-11D2-AA0D-00E098032B8C"},
      {"guid_null", u"%g", {Arg(static_cast<const EFI_GUID*>(nullptr))}, u"<null guid>"},
      {"time", u"%t", {Arg(&TIME)}, u"03/07/2024  09:05"},
      {"time_null", u"%t", {Arg(nullptr)}, u"<null time>"},
      {"status", u"%r", {Arg(EFI_NOT_FOUND)}, u"Not Found"},
      {"percent", u"100%%", {}, u"100%"},
      {"unknown_letter_prints_itself", u"%N%H", {}, u"NH"},
      {"format_ending_inside_conversion", u"ab%-5", {}, u"ab"},
      {"text_around", u"[%d:%s]", {Arg(1), Arg(u"x")}, u"[1:x]"},
  });
}

TEST(FormatFlags, WidthPrecisionAndFlags) {
  // Precision, commas and left justification each switch zero padding off: "%08.3d" of 5 makes
  // "005" and then adds 5 blanks, and "%,010d" of 1234 makes "1,234" and adds 5 blanks. Commas
  // count towards the width. Upper-case X pads with zeros even without the 0 flag, unlike
  // lower-case x. A star takes its number from the argument before the value, and a negative one
  // counts as 0; it does not justify to the left as in C's printf.
  RunWideRows({
      {"width_right_justifies", u"%5d", {Arg(42)}, u"   42"},
      {"minus_left_justifies", u"%-5d|", {Arg(42)}, u"42   |"},
      {"zero_pad_after_sign", u"%05d", {Arg(-42)}, u"-0042"},
      {"zero_pad_hex", u"0x%08x", {Arg(0x1234)}, u"0x00001234"},
      {"zero_pad_byte", u"%02x", {Arg(UINT8(7))}, u"07"},
      {"zero_pad_ignored_left", u"%-05d|", {Arg(7)}, u"7    |"},
      {"upper_x_zero_pads_to_width", u"%8X ", {Arg(0xAB)}, u"000000AB "},
      {"lower_x_pads_with_blanks", u"%8x ", {Arg(0xAB)}, u"      AB "},
      {"long_upper_x_width", u"%016LX", {Arg(UINT64(0xFEE00000))}, u"00000000FEE00000"},
      {"pointer_width_zero_pads", u"%8p", {Arg(reinterpret_cast<VOID*>(0x1000))}, u"00001000"},
      {"plus_sign", u"%+d %+d", {Arg(5), Arg(-5)}, u"+5 -5"},
      {"blank_sign", u"% d % d", {Arg(5), Arg(-5)}, u" 5 -5"},
      {"sign_flags_only_for_signed_decimal", u"%+x % u", {Arg(5), Arg(5)}, u"5 5"},
      {"thousands", u"%,d", {Arg(1234567)}, u"1,234,567"},
      {"thousands_short", u"%,d", {Arg(123)}, u"123"},
      {"thousands_negative", u"%,d", {Arg(-1234)}, u"-1,234"},
      {"thousands_long", u"%,Ld", {Arg(INT64(1234567890123))}, u"1,234,567,890,123"},
      {"thousands_zero", u"%,d", {Arg(0)}, u"0"},
      {"thousands_blank_width_long_first", u"% ,L11d|", {Arg(INT64(1234567))}, u"  1,234,567|"},
      {"blank_thousands_width", u"% ,10ld", {Arg(INT64(1234567))}, u" 1,234,567"},
      {"thousands_cancels_zero_pad", u"%,010d", {Arg(1234)}, u"     1,234"},
      {"thousands_not_for_hex", u"%,x", {Arg(0x123456)}, u"123456"},
      {"precision_minimum_digits", u"%.3d", {Arg(5)}, u"005"},
      {"precision_with_width_and_sign", u"%8.3d", {Arg(-5)}, u"    -005"},
      {"precision_zero_of_zero_is_empty", u"[%.0d]", {Arg(0)}, u"[]"},
      {"precision_beats_zero_pad", u"%08.3d", {Arg(5)}, u"     005"},
      {"star_width", u"%*d", {Arg(5), Arg(42)}, u"   42"},
      {"star_width_left", u"%-*s|", {Arg(4), Arg(u"ab")}, u"ab  |"},
      {"star_precision", u"%.*s", {Arg(2), Arg(u"abcdef")}, u"ab"},
      {"star_indent_empty_text", u"%*a|", {Arg(UINTN(3)), Arg("")}, u"   |"},
      {"star_negative_is_zero", u"%*d", {Arg(-4), Arg(42)}, u"42"},
      {"text_precision_limits", u"%.3s", {Arg(u"abcdef")}, u"abc"},
      {"text_width_and_precision", u"%5.2s", {Arg(u"abc")}, u"   ab"},
      {"text_left_precision", u"%-.4a|", {Arg("abcdefgh")}, u"abcd|"},
      {"text_left_width", u"%-10s|", {Arg(u"abc")}, u"abc       |"},
      {"text_blank_flag_no_effect", u"% 5s", {Arg(u"ab")}, u"   ab"},
      {"character_width", u"%1c%3c", {Arg(u'x'), Arg(u'y')}, u"x  y"},
      {"status_width", u"%-12r|", {Arg(EFI_SUCCESS)}, u"Success     |"},
      {"guid_width", u"%40g", {Arg(&GUID)}, u"    8BE4DF61-93CA-11D2-AA0D-00E098032B8C"},
      {"percent_width", u"%3%", {}, u"  %"},
      {"run_time_width_builder", u"%%%ds %%s", {Arg(4)}, u"%4s %s"},
  });
}

// The format decides how many bits are printed, the argument's type how it is widened. These rows
// keep the two apart.
TEST(FormatArgumentSizes, ConversionSizeComesFromTheFormat) {
  // Without l or L only the low 32 bits print: 0x1FFFFFFFF is cut to 0xFFFFFFFF, which %d shows as
  // -1. With l, a signed -1 widens to sixteen F digits, while the unsigned 0xFFFFFFFF stays
  // 4294967295. A 64-bit value still uses up just one argument, so after 0x100000005 prints as 5
  // the next conversion finds its 9.
  RunWideRows({
      {"uint8_promotes", u"%02x %d", {Arg(UINT8(0xAB)), Arg(UINT8(200))}, u"AB 200"},
      {"boolean", u"%d %d", {Arg(TRUE), Arg(true)}, u"1 1"},
      {"negative_int8_decimal", u"%d", {Arg(INT8(-5))}, u"-5"},
      {"negative_int32_hex_is_32_bits", u"%x", {Arg(-1)}, u"FFFFFFFF"},
      {"negative_int16_hex_is_32_bits", u"%x", {Arg(INT16(-2))}, u"FFFFFFFE"},
      {"uint64_hex_cut_to_32_bits", u"%x", {Arg(UINT64(0x1122334455667788ull))}, u"55667788"},
      {"uint64_decimal_cut_to_32_bits", u"%d", {Arg(UINT64(0x1FFFFFFFFull))}, u"-1"},
      {"uint32_max_decimal_is_minus_one", u"%d", {Arg(0xFFFFFFFFu)}, u"-1"},
      {"uint32_max_long_decimal", u"%ld", {Arg(0xFFFFFFFFu)}, u"4294967295"},
      {"int32_long_hex_sign_extends", u"%lx", {Arg(-1)}, u"FFFFFFFFFFFFFFFF"},
      {"character_as_hex", u"%04x", {Arg(u'\u00e9')}, u"00E9"},
      {"pointer_as_hex_is_32_bits", u"%x", {Arg(reinterpret_cast<VOID*>(0x12345678))},
       u"12345678"},
      {"status_uses_pointer_width", u"%r", {Arg(UINT64(EFI_NOT_FOUND))}, u"Not Found"},
      {"following_argument_stays_in_step", u"%x %d", {Arg(UINT64(0x100000005ull)), Arg(9)},
       u"5 9"},
  });
}

TEST(FormatArguments, NullMissingAndMismatchedArguments) {
  // Three cases differ here. A null text prints a marker that obeys the width: 13 characters in a
  // width of 15 get 2 blanks. A missing argument prints nothing, not even padding, so "%5d" leaves
  // the brackets empty. A wrong type prints a marker and still uses up its argument, which keeps
  // the later conversions in step: after the bad "a" come "b" and 7.
  RunWideRows({
      {"null_wide_text", u"[%s]", {Arg(NULL_WIDE)}, u"[<null string>]"},
      {"null_ascii_text", u"[%a]", {Arg(NULL_ASCII)}, u"[<null string>]"},
      {"nullptr_text", u"[%S]", {Arg(nullptr)}, u"[<null string>]"},
      {"null_text_width", u"%15s", {Arg(NULL_WIDE)}, u"  <null string>"},
      {"missing_prints_nothing", u"[%d][%s][%5d]", {Arg(5)}, u"[5][][]"},
      {"missing_star_argument", u"[%*d]", {}, u"[]"},
      {"text_for_decimal", u"[%d]", {Arg(u"x")}, u"[<bad argument>]"},
      {"integer_for_text", u"[%s]", {Arg(5)}, u"[<bad argument>]"},
      {"ascii_for_wide_s", u"[%s]", {Arg("x")}, u"[<bad argument>]"},
      {"guid_for_time", u"[%t]", {Arg(&GUID)}, u"[<bad argument>]"},
      {"text_for_star", u"[%*d]", {Arg(u"x"), Arg(5)}, u"[<bad argument>]"},
      {"mismatch_uses_its_argument", u"%d %s %d", {Arg(u"a"), Arg(u"b"), Arg(7)},
       u"<bad argument> b 7"},
      {"extra_arguments_ignored", u"%d", {Arg(1), Arg(2)}, u"1"},
  });
  // A null format counts as an empty one. The call after it has conversions but no arguments, so
  // the engine must go by the count and not read the argument pointer.
  EXPECT_EQ(Wide({}, nullptr), u"");
  EXPECT_EQ(Wide({}, u"%d%s"), u"");
}

TEST(FormatLineEnds, NewlineBecomesCrLf) {
  // Line ends are normalized only in the format itself. LF alone and LF CR both become one CR LF,
  // an existing CR LF gains no second CR, and a lone CR stays. Text that comes in through %s or %a
  // keeps its line feeds, so callers must supply CR LF there themselves.
  RunWideRows({
      {"bare_lf", u"a\nb", {}, u"a\r\nb"},
      {"lf_cr", u"a\n\rb", {}, u"a\r\nb"},
      {"cr_lf_stays", u"a\r\nb", {}, u"a\r\nb"},
      {"bare_cr_stays", u"a\rb", {}, u"a\rb"},
      {"two_lf", u"\n\n", {}, u"\r\n\r\n"},
      {"lf_cr_lf", u"\n\r\n", {}, u"\r\n\r\n"},
      {"argument_text_as_is", u"%s|%a", {Arg(u"x\ny"), Arg("p\nq")}, u"x\ny|p\nq"},
  });
  // The same rule in the narrow engine: the LF after "a" and the LF CR after "b" each give one CR
  // LF.
  EXPECT_EQ(Narrow({}, "a\nb\n\rc"), "a\r\nb\r\nc");
}

TEST(FormatStatusNames, EveryStatusHasItsName) {
  struct Row {
    EFI_STATUS status;
    const CHAR16* name;
  };
  // The spelling is compared exactly, with its uneven capitals such as "Media changed" and "Time
  // out". Warnings are small values without the error bit, so code 8 has to be told apart from the
  // error with the same number. An unnamed value prints at least 8 digits: 8 gives "00000008",
  // also where UINTN has 64 bits.
  const Row rows[] = {
      {EFI_SUCCESS, u"Success"},
      {EFI_LOAD_ERROR, u"Load Error"},
      {EFI_INVALID_PARAMETER, u"Invalid Parameter"},
      {EFI_UNSUPPORTED, u"Unsupported"},
      {EFI_BAD_BUFFER_SIZE, u"Bad Buffer Size"},
      {EFI_BUFFER_TOO_SMALL, u"Buffer Too Small"},
      {EFI_NOT_READY, u"Not Ready"},
      {EFI_DEVICE_ERROR, u"Device Error"},
      {EFI_WRITE_PROTECTED, u"Write Protected"},
      {EFI_OUT_OF_RESOURCES, u"Out of Resources"},
      {EFI_VOLUME_CORRUPTED, u"Volume Corrupt"},
      {EFI_VOLUME_FULL, u"Volume Full"},
      {EFI_NO_MEDIA, u"No Media"},
      {EFI_MEDIA_CHANGED, u"Media changed"},
      {EFI_NOT_FOUND, u"Not Found"},
      {EFI_ACCESS_DENIED, u"Access Denied"},
      {EFI_NO_RESPONSE, u"No Response"},
      {EFI_NO_MAPPING, u"No mapping"},
      {EFI_TIMEOUT, u"Time out"},
      {EFI_NOT_STARTED, u"Not started"},
      {EFI_ALREADY_STARTED, u"Already started"},
      {EFI_ABORTED, u"Aborted"},
      {EFI_ICMP_ERROR, u"ICMP Error"},
      {EFI_TFTP_ERROR, u"TFTP Error"},
      {EFI_PROTOCOL_ERROR, u"Protocol Error"},
      {EFI_INCOMPATIBLE_VERSION, u"Incompatible Version"},
      {EFI_SECURITY_VIOLATION, u"Security Violation"},
      {EFI_CRC_ERROR, u"CRC Error"},
      {EFI_END_OF_MEDIA, u"End of Media"},
      {EFI_END_OF_FILE, u"End of File"},
      {EFI_INVALID_LANGUAGE, u"Invalid Language"},
      {EFI_COMPROMISED_DATA, u"Compromised Data"},
      {EFI_IP_ADDRESS_CONFLICT, u"IP Address Conflict"},
      {EFI_HTTP_ERROR, u"HTTP Error"},
      {EFI_WARN_UNKNOWN_GLYPH, u"Warning Unknown Glyph"},
      {EFI_WARN_DELETE_FAILURE, u"Warning Delete Failure"},
      {EFI_WARN_WRITE_FAILURE, u"Warning Write Failure"},
      {EFI_WARN_BUFFER_TOO_SMALL, u"Warning Buffer Too Small"},
      {EFI_WARN_STALE_DATA, u"Warning Stale Data"},
      {EFI_WARN_FILE_SYSTEM, u"Warning File System"},
      {EFI_WARN_RESET_REQUIRED, u"Warning Reset Required"},
      // Without a name the value prints in hex at the target's width.
      {EfiErrorCode(29), sizeof(UINTN) == 8 ? u"800000000000001D" : u"8000001D"},
      {EfiErrorCode(0x1234), sizeof(UINTN) == 8 ? u"8000000000001234" : u"80001234"},
      {8, u"00000008"},
      // The error bit is the target's top bit: bit 31 alone is no error on x64.
      {sizeof(UINTN) == 8 ? UINTN(0x8000000E) : EFI_NOT_FOUND,
       sizeof(UINTN) == 8 ? u"8000000E" : u"Not Found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Printable(row.name));
    // The status goes in as the plain integer it is; only the %r in the format turns it into a
    // name.
    EXPECT_EQ(Wide({Arg(row.status)}, u"%r"), row.name);
  }
}

TEST(FormatBufferCut, CutsSilentlyAndAlwaysTerminates) {
  struct Row {
    const char* name;
    // The size handed to the engine is in bytes, terminator included, while the count below is in
    // characters without it.
    UINTN bytes;
    const CHAR16* format;
    UINTN written;
    // NULL means that not even a terminator fits, which is the case below 2 bytes.
    const CHAR16* text;
  };
  // An odd byte is of no use: 5 bytes hold 2 units, one of them the terminator, so "a" is left.
  // With 8 bytes there is room for 3 characters, which are blanks for "%8d" of 12345 and "123" for
  // "%d". The line end is not kept together either: 6 bytes hold "a", CR and the terminator.
  const Row rows[] = {
      {"size_0_writes_nothing", 0, u"abcdef", 0, nullptr},
      {"size_1_writes_nothing", 1, u"abcdef", 0, nullptr},
      {"size_2_only_terminator", 2, u"abcdef", 0, u""},
      {"size_3_odd_byte_ignored", 3, u"abcdef", 0, u""},
      {"size_5", 5, u"abcdef", 1, u"a"},
      {"size_6", 6, u"abcdef", 2, u"ab"},
      {"exact_fit", 14, u"abcdef", 6, u"abcdef"},
      {"roomy", 100, u"abcdef", 6, u"abcdef"},
      {"cut_inside_padding", 8, u"%8d", 3, u"   "},
      {"cut_inside_number", 8, u"%d", 3, u"123"},
      {"cut_between_cr_and_lf", 6, u"a\n", 2, u"a\r"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CHAR16 buffer[64];
    // A known fill shows which units the engine left alone; the buffer would otherwise hold unset
    // values.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // Passed to all rows; the formats without a conversion ignore it as an extra argument.
    ARGS args = {Arg(12345)};
    EXPECT_EQ(FormatWideV(buffer, row.bytes, row.format, args.data(), args.size()), row.written);
    // The first unit that must still hold the fill: index 0 when nothing fits, otherwise the one
    // after the terminator. For 5 bytes one character is written, so index 2 is checked.
    UINTN touched = row.text == nullptr ? 0 : row.written + 1;
    if (row.text != nullptr) {
      EXPECT_EQ(std::u16string(buffer), row.text);
    }
    EXPECT_EQ(buffer[touched], u'#') << "nothing written past the buffer";
  }
  // A null buffer is accepted whatever the size says, and nothing counts as written.
  EXPECT_EQ(FormatWideV(nullptr, 100, u"abc", nullptr, 0), 0u);

  // A width beyond any buffer fills what there is; the uncut length saturates, never wraps.
  CHAR16 wide[8];
  ARGS one = {Arg(1)};
  // The width has more digits than 64 bits can hold, so a parser that wrapped could end up with a
  // small one. The 8-unit buffer takes 7 blanks and the terminator, and the number itself is never
  // reached.
  EXPECT_EQ(FormatWideV(wide, sizeof(wide), u"%99999999999999999999999d", one.data(), 1), 7u);
  EXPECT_EQ(std::u16string(wide), u"       ");
  // The second conversion finds no argument left. The bound is loose on purpose of the rule: the
  // exact limit does not matter, only that the length is not a small wrapped value.
  EXPECT_GT(FormattedWideLengthV(u"%99999999999999999999999d%*d", one.data(), 1), 1000000u);

  CHAR8 narrow[4] = {'#', '#', '#', '#'};
  // In the narrow engine one byte is already enough for a terminator: size 0 leaves the buffer
  // alone, size 1 writes just the terminator and size 3 gives "ab", with the fourth byte
  // untouched.
  EXPECT_EQ(FormatNarrowV(narrow, 0, "abc", nullptr, 0), 0u);
  EXPECT_EQ(narrow[0], '#');
  EXPECT_EQ(FormatNarrowV(narrow, 1, "abc", nullptr, 0), 0u);
  EXPECT_EQ(narrow[0], 0);
  EXPECT_EQ(FormatNarrowV(narrow, 3, "abc", nullptr, 0), 2u);
  EXPECT_STREQ(narrow, "ab");
  EXPECT_EQ(narrow[3], '#');
}

TEST(FormatNarrow, NarrowFormatTakesAsciiForLowerS) {
  struct Row {
    const char* name;
    const CHAR8* format;
    ARGS args;
    const char* expected;
  };
  // In a narrow format %s means ASCII text and %S wide text, whereas in a wide format both mean
  // wide text; %a is ASCII in both. Wide characters outside ASCII turn into a question mark, but
  // bytes from 0x80 up in ASCII text are copied unchanged.
  const Row rows[] = {
      {"lower_s_is_ascii", "%s", {Arg("abc")}, "abc"},
      {"upper_s_narrows_wide", "%S", {Arg(u"en-US")}, "en-US"},
      {"non_ascii_becomes_replacement", "%S", {Arg(WIDE_TEXT)}, "w?de"},
      {"a_is_ascii", "%a", {Arg("x")}, "x"},
      {"high_bytes_stay", "%a", {Arg("\xe9")}, "\xe9"},
      {"wide_character", "%c%c", {Arg(u'k'), Arg(u'\u2193')}, "k?"},
      {"numbers", "%5ld|%-3d|%02X", {Arg(INT64(42)), Arg(7), Arg(UINT8(0xB))}, "   42|7  |0B"},
      {"wide_for_lower_s", "%s", {Arg(u"x")}, "<bad argument>"},
      {"status", "%r", {Arg(EFI_ACCESS_DENIED)}, "Access Denied"},
      {"guid", "%g", {Arg(&GUID)}, "8BE4DF61-93CA-11D2-AA0D-00E098032B8C"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Narrow(row.args, row.format), row.expected);
  }
}

// An enum with a one-byte underlying type, used to show that enum arguments are recorded as
// integers and need no cast.
enum class COLOR : UINT8 { Blue = 3 };

TEST(FormatFrontEnd, TypedArgumentsAreRecordedByType) {
  CHAR16 buffer[200];
  // A writable array, longer than its text: it must be taken as text up to the NUL, not as 8
  // characters.
  CHAR16 name[8] = u"disk";
  const CHAR16* no_text = nullptr;
  // One call with 13 conversions, so an argument recorded with the wrong type or order shifts or
  // spoils the text after it. The 36-bit value prints only its low 32 bits under %x. The typed
  // null pointer and the bare nullptr both end up as the null marker.
  UINTN written = FormatWide(buffer, sizeof(buffer),
                             u"%d|%u|%x|%s|%a|%c|%g|%t|%r|%p|%s|%d|%s\n", INT8(-3), UINT16(65535),
                             UINT64(0xFFFFFFFFFull), name, "asc", u'Z', &GUID, &TIME,
                             EFI_NOT_FOUND, reinterpret_cast<VOID*>(0x1234), no_text,
                             COLOR::Blue, nullptr);
  const std::u16string expected =
      u"-3|65535|FFFFFFFF|disk|asc|Z|8BE4DF61-93CA-11D2-AA0D-00E098032B8C|03/07/2024  09:05|"
      u"Not Found|1234|<null string>|3|<null string>\r\n";
  EXPECT_EQ(std::u16string(buffer), expected);
  // The final LF became two units, and both are part of the returned count.
  EXPECT_EQ(written, expected.size());

  CHAR8 narrow[32];
  EXPECT_EQ(FormatNarrow(narrow, sizeof(narrow), "%S-%a-%s", u"en", "x", "y"), 6u);
  EXPECT_STREQ(narrow, "en-x-y");

  // A run-time format is checked as it prints.
  const CHAR16* run_time = u"%s=%d";
  // Both arguments have the wrong type. As a literal this format would be rejected when compiling;
  // wrapped in RuntimeFormat it compiles, and the mismatches show in the output instead.
  FormatWide(buffer, sizeof(buffer), RuntimeFormat(run_time), 5, u"x");
  EXPECT_EQ(std::u16string(buffer), u"<bad argument>=<bad argument>");

  const auto list = MakeFormatArgs(1, u"two", "three");
  // Has to stop the test on a wrong count, since the lines below index the list.
  ASSERT_EQ(list.Count, 3u);
  EXPECT_EQ(list.Args[0].Kind, FORMAT_ARG_SIGNED);
  EXPECT_EQ(list.Args[1].Kind, FORMAT_ARG_WIDE_TEXT);
  EXPECT_EQ(list.Args[2].Kind, FORMAT_ARG_ASCII_TEXT);
  // A call without arguments must still produce a valid, empty list.
  EXPECT_EQ(MakeFormatArgs().Count, 0u);
}

template <typename CHAR, typename... TYPES>
constexpr FORMAT_CHECK Check(const CHAR* format) {
  // The extra last entry keeps the array from having length zero when TYPES is empty, which C++
  // does not allow. The count passed below leaves it out, so the checker does not take it for an
  // argument.
  constexpr FORMAT_ARG_KIND kinds[] = {FormatArgKindOf<TYPES>()..., FORMAT_ARG_UNSUPPORTED};
  return CheckFormatArgs(format, kinds, sizeof...(TYPES));
}

// The check literal formats get at compile time; a failing row would not compile as a call.
static_assert(Check<CHAR16, int, const CHAR16*>(u"%d %s") == FORMAT_CHECK_FITS);
// Needed besides the table: a static_assert proves that the check can run at compile time, for a
// mismatch as well as for a fit.
static_assert(Check<CHAR16, const CHAR16*>(u"%d") == FORMAT_CHECK_MISMATCH);

TEST(FormatCompileCheck, LiteralFormatsAreCheckedAgainstArgumentTypes) {
  struct Row {
    const char* name;
    FORMAT_CHECK result;
    FORMAT_CHECK expected;
  };
  // The compile-time check is stricter than the engine: too few or too many arguments are errors
  // here, while at run time they print nothing or are ignored. A star needs an integer of its own,
  // so "%*d" takes two arguments. In "%%d" the percent pair is complete and the d is plain text,
  // which leaves the int over. A bare nullptr fits a text conversion but not a decimal one.
  const Row rows[] = {
      {"fits", Check<CHAR16, int, const CHAR16*, const CHAR8*>(u"%d %s %a"), FORMAT_CHECK_FITS},
      {"no_arguments", Check<CHAR16>(u"100%% %N done\n"), FORMAT_CHECK_FITS},
      {"text_for_decimal", Check<CHAR16, const CHAR16*>(u"%d"), FORMAT_CHECK_MISMATCH},
      {"integer_for_text", Check<CHAR16, int>(u"%s"), FORMAT_CHECK_MISMATCH},
      {"ascii_for_wide_s", Check<CHAR16, const CHAR8*>(u"%s"), FORMAT_CHECK_MISMATCH},
      {"wide_for_narrow_s", Check<CHAR8, const CHAR16*>("%s"), FORMAT_CHECK_MISMATCH},
      {"wide_for_narrow_upper_s", Check<CHAR8, const CHAR16*>("%S"), FORMAT_CHECK_FITS},
      {"array_text", Check<CHAR16, CHAR16[8]>(u"%s"), FORMAT_CHECK_FITS},
      {"guid_pointer", Check<CHAR16, EFI_GUID*>(u"%g"), FORMAT_CHECK_FITS},
      {"time_for_guid", Check<CHAR16, const EFI_TIME*>(u"%g"), FORMAT_CHECK_MISMATCH},
      {"guid_for_hex", Check<CHAR16, const EFI_GUID*>(u"%x"), FORMAT_CHECK_MISMATCH},
      {"pointer_for_hex", Check<CHAR16, VOID*>(u"%x"), FORMAT_CHECK_FITS},
      {"text_for_pointer", Check<CHAR16, const CHAR16*>(u"%p"), FORMAT_CHECK_FITS},
      {"nullptr_for_text", Check<CHAR16, decltype(nullptr)>(u"%s"), FORMAT_CHECK_FITS},
      {"nullptr_for_decimal", Check<CHAR16, decltype(nullptr)>(u"%d"), FORMAT_CHECK_MISMATCH},
      {"status", Check<CHAR16, EFI_STATUS>(u"%r"), FORMAT_CHECK_FITS},
      {"character", Check<CHAR16, CHAR16>(u"%c"), FORMAT_CHECK_FITS},
      {"text_for_character", Check<CHAR16, const CHAR16*>(u"%c"), FORMAT_CHECK_MISMATCH},
      {"enum_for_decimal", Check<CHAR16, COLOR>(u"%d"), FORMAT_CHECK_FITS},
      {"star_takes_an_integer", Check<CHAR16, UINTN, const CHAR8*>(u"%*a"), FORMAT_CHECK_FITS},
      {"star_given_text", Check<CHAR16, const CHAR8*, const CHAR8*>(u"%*a"),
       FORMAT_CHECK_MISMATCH},
      {"star_missing", Check<CHAR16>(u"%*d"), FORMAT_CHECK_TOO_FEW},
      {"too_few", Check<CHAR16, int>(u"%d %d"), FORMAT_CHECK_TOO_FEW},
      {"too_many", Check<CHAR16, int, int>(u"%d"), FORMAT_CHECK_TOO_MANY},
      {"percent_takes_none", Check<CHAR16, int>(u"%%d"), FORMAT_CHECK_TOO_MANY},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.result, row.expected);
  }
}

// The tests below share the counting pool; the other formatting tests write to buffers of their
// own and use plain TEST.
class FormatConcat : public PoolCheckedTest {};

TEST_F(FormatConcat, AppendsToAGrowingPoolText) {
  // Without a size pointer the caller keeps no record of the block's capacity, and a null text
  // starts a new one.
  CHAR16* text = ConcatFormatted(nullptr, nullptr, u"a%d", 1);
  ASSERT_NE(text, nullptr);
  // The old pointer is given up with the call, so the result has to replace it in the same
  // variable.
  text = ConcatFormatted(nullptr, text, u"-%s\n", u"b");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"a1-b\r\n");
  EXPECT_EQ(firmware.LiveBlocks(), 1u) << "each replaced block is freed";
  PoolFree(text);

  // With a size the block grows by doubling and is reused while the text fits.
  UINTN size = 0;
  // Size 0 goes together with a null text: the pair says that there is no block yet, and from here
  // on both must be passed along together.
  text = nullptr;
  std::u16string expected;
  for (int i = 0; i < 200; ++i) {
    text = ConcatFormatted(&size, text, u"%d,", i);
    ASSERT_NE(text, nullptr);
    // Built with the buffer helper, which uses no pool, so the allocation count below is not
    // disturbed.
    expected += Wide({Arg(i)}, u"%d,");
  }
  EXPECT_EQ(std::u16string(text), expected);
  // The size is the block's capacity in bytes. The 200 numbers with their commas make 690
  // characters, so with the terminator at least 1382 bytes are needed.
  EXPECT_GE(size, (expected.size() + 1) * sizeof(CHAR16));
  // The count includes the blocks made at the start of this test. A new block per call would
  // already take 200, while doubling needs only a handful.
  EXPECT_LT(firmware.AllocationCount(), 20u);
  EXPECT_EQ(firmware.LiveBlocks(), 1u);

  // An argument that lives in the block itself is read before it is overwritten, even when the
  // result would fit in place.
  UINTN same_size = 0;
  CHAR16* same = ConcatFormatted(&same_size, nullptr, u"%s", u"abcdefghijklmnop");
  // Shortens the text to "abc" but leaves the capacity as it was, so there is room for the next
  // append in the same block.
  same[3] = 0;
  // The argument is the very text being extended. The new characters start at index 3, on top of
  // the NUL that ends the argument; copying straight into place would overwrite that end and go on
  // reading what was just written.
  same = ConcatFormatted(&same_size, same, u"%s", same);
  EXPECT_EQ(std::u16string(same), u"abcabc");
  // Taken only now, because the call before may have returned a different block.
  CHAR16* before = same;
  same = ConcatFormatted(&same_size, same, u"x");
  EXPECT_EQ(same, before) << "a block with room is reused";
  EXPECT_EQ(std::u16string(same), u"abcabcx");
  PoolFree(same);
  PoolFree(text);
}

TEST_F(FormatConcat, OutOfMemoryFreesTheOldText) {
  UINTN size = 0;
  CHAR16* text = ConcatFormatted(&size, nullptr, u"abc");
  ASSERT_NE(text, nullptr);
  // Set after the first text exists, so that it is the growth of the block that fails.
  firmware.FailAllocationAfter(0);
  text = ConcatFormatted(&size, text, u"%s", u"a longer text that needs a new block");
  // The old text is gone too, and the size is back to 0 to match the null pointer. The caller must
  // not free anything here, and assigning the result to its own variable loses no block.
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(FormatConsole, PrintsFormattedTextToConOut) {
  {
    // The fake lives in an inner scope so that it is gone before the last call of the test, which
    // needs a state without a console.
    FakeFirmware firmware;
    firmware.Install();
    // 15 is the 13 characters of "fs0: No Media" plus the CR and LF made from the one LF.
    EXPECT_EQ(PrintToConsole(u"%s: %r\n", u"fs0", EFI_NO_MEDIA), 15u);
    EXPECT_EQ(PrintToConsole(u"%N100%%"), 5u);
    // The fake gathers the output of both calls, which is why the texts follow each other; it is
    // cleared before the later checks.
    EXPECT_EQ(firmware.console_text, u"fs0: No Media\r\nN100%");
    // Memory taken for the formatted text must be given back before PrintToConsole returns.
    EXPECT_EQ(firmware.LiveBlocks(), 0u);

    // Without pool the text still reaches the console, cut to a line or so.
    firmware.console_text.clear();
    firmware.FailAllocationAfter(0);
    // The failed allocation must not surface to the caller: the return value is the number of
    // characters printed, as in the normal case.
    EXPECT_EQ(PrintToConsole(u"%d", 7), 1u);
    EXPECT_EQ(firmware.console_text, u"7");

    // A long text goes out whole, in one call.
    firmware.console_text.clear();
    // Far longer than a console line, so a fixed buffer of line size would cut it and both the
    // count and the text would differ.
    std::u16string line(3000, u'x');
    EXPECT_EQ(PrintToConsole(u"%s", line.c_str()), 3000u);
    EXPECT_EQ(firmware.console_text, line);
  }
  EXPECT_EQ(PrintToConsole(u"nobody listens"), 0u);
}

}  // namespace

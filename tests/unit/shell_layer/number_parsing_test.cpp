// Number words: base selection, overflow at the 64-bit edge, the value out on each outcome, and
// the first-word rule that callers reading "(0 5)" or "12 abc" rely on.
#include <gtest/gtest.h>

#include "support/shell_layer/number_parsing.h"

namespace {

// The largest 64-bit value. It is also what ParseNumberAuto gives on failure, so through that
// function a real 18446744073709551615 cannot be told from an error.
constexpr UINT64 ALL_ONES = ~0ULL;
// Written into the value out before a call, to see whether the call wrote it.
constexpr UINT64 UNTOUCHED = 0x5A5A5A5A5A5A5A5AULL;

// Shared by two tests: one passes a value out, the other passes none and derives its expected
// status from the same row.
struct ConversionRow {
  const char* name;
  const CHAR16* text;
  BOOLEAN force_hex;
  BOOLEAN stop_at_blank;
  EFI_STATUS status;
  UINT64 value;  // the value out afterwards (UNTOUCHED: not written)
};

// The value out depends on the outcome: success writes the number, overflow writes 0, and
// EFI_INVALID_PARAMETER leaves it alone. Text that is not decimal is tried as hex, so "1F" gives
// 31 without a prefix. In "00x10" the x does not follow a leading single zero, so the text is read
// as decimal and gives 0. A leading minus is accepted, but "-5" gives 0, so success alone does not
// mean that the digits were read.
const ConversionRow CONVERSIONS[] = {
    {"decimal", u"10", FALSE, FALSE, EFI_SUCCESS, 10},
    {"hex_prefix_lower", u"0x10", FALSE, FALSE, EFI_SUCCESS, 16},
    {"hex_prefix_upper", u"0X10", FALSE, FALSE, EFI_SUCCESS, 16},
    {"forced_hex", u"10", TRUE, FALSE, EFI_SUCCESS, 16},
    {"forced_hex_with_prefix", u"0x1f", TRUE, FALSE, EFI_SUCCESS, 0x1F},
    {"hex_when_not_decimal", u"1F", FALSE, FALSE, EFI_SUCCESS, 0x1F},
    {"hex_letters_any_case", u"0xaBcDeF", FALSE, FALSE, EFI_SUCCESS, 0xABCDEF},
    {"largest_decimal", u"18446744073709551615", FALSE, FALSE, EFI_SUCCESS, ALL_ONES},
    {"decimal_overflow", u"18446744073709551616", FALSE, FALSE, EFI_DEVICE_ERROR, 0},
    {"decimal_overflow_far", u"99999999999999999999", FALSE, FALSE, EFI_DEVICE_ERROR, 0},
    {"largest_hex", u"0xFFFFFFFFFFFFFFFF", FALSE, FALSE, EFI_SUCCESS, ALL_ONES},
    {"hex_overflow", u"0x10000000000000000", FALSE, FALSE, EFI_DEVICE_ERROR, 0},
    {"forced_hex_overflow", u"10000000000000000", TRUE, FALSE, EFI_DEVICE_ERROR, 0},
    {"leading_zeros_do_not_overflow", u"000000000000000000000012", FALSE, FALSE, EFI_SUCCESS,
     12},
    {"leading_hex_zeros_do_not_overflow", u"0x0000000000000000000000FF", FALSE, FALSE,
     EFI_SUCCESS, 0xFF},
    {"x_without_zero", u"x10", FALSE, FALSE, EFI_INVALID_PARAMETER, UNTOUCHED},
    {"inner_prefix_reads_decimal", u"00x10", FALSE, FALSE, EFI_SUCCESS, 0},
    {"second_x", u"0x1x", FALSE, FALSE, EFI_INVALID_PARAMETER, UNTOUCHED},
    {"bad_digit", u"12G", FALSE, FALSE, EFI_INVALID_PARAMETER, UNTOUCHED},
    {"bad_digit_forced_hex", u"12G", TRUE, FALSE, EFI_INVALID_PARAMETER, UNTOUCHED},
    {"negative_reads_zero", u"-5", FALSE, FALSE, EFI_SUCCESS, 0},
    {"lone_minus", u"-", FALSE, FALSE, EFI_SUCCESS, 0},
    {"lone_prefix", u"0x", FALSE, FALSE, EFI_SUCCESS, 0},
    {"empty", u"", FALSE, FALSE, EFI_INVALID_PARAMETER, UNTOUCHED},
    {"null", nullptr, FALSE, FALSE, EFI_INVALID_PARAMETER, UNTOUCHED},
    {"stop_at_blank", u"12 abc", FALSE, TRUE, EFI_SUCCESS, 12},
    {"blank_inside_without_stop", u"12 abc", FALSE, FALSE, EFI_INVALID_PARAMETER, UNTOUCHED},
    {"leading_blank_with_stop", u" 7", FALSE, TRUE, EFI_SUCCESS, 7},
    {"leading_blank_without_stop", u" 7", FALSE, FALSE, EFI_INVALID_PARAMETER, UNTOUCHED},
    {"leading_tab_is_no_blank", u"\t7", FALSE, FALSE, EFI_INVALID_PARAMETER, UNTOUCHED},
    {"only_blanks", u"   ", FALSE, TRUE, EFI_INVALID_PARAMETER, UNTOUCHED},
    // The value is the first word's: blanks end the digits in both bases.
    {"zero_then_word", u"0 5", FALSE, TRUE, EFI_SUCCESS, 0},
    {"hex_then_word", u"0x12 34", FALSE, TRUE, EFI_SUCCESS, 0x12},
    {"hex_fallback_then_word", u"1F 20", FALSE, TRUE, EFI_SUCCESS, 0x1F},
    {"prefix_then_word", u"0x 12", FALSE, TRUE, EFI_SUCCESS, 0},
    {"leading_blank_before_hex_fallback", u"  1F", FALSE, TRUE, EFI_SUCCESS, 0x1F},
};

TEST(NumberParsingTest, TextToU64) {
  for (const ConversionRow& row : CONVERSIONS) {
    SCOPED_TRACE(row.name);
    // Set anew for each row; a value left from the row before could hide a call that wrote
    // nothing.
    UINT64 value = UNTOUCHED;
    EXPECT_EQ(TextToU64(row.text, &value, row.force_hex, row.stop_at_blank), row.status);
    EXPECT_EQ(value, row.value);
  }
}

// Without a value out a good number answers EFI_NOT_FOUND; that is what IsValidNumberText asks.
TEST(NumberParsingTest, WithoutValueOutAndValidity) {
  for (const ConversionRow& row : CONVERSIONS) {
    SCOPED_TRACE(row.name);
    // Only success changes to EFI_NOT_FOUND; refused and overflowing texts keep their status. An
    // overflowing number therefore also counts as invalid in IsValidNumberText.
    EFI_STATUS expected = row.status == EFI_SUCCESS ? EFI_NOT_FOUND : row.status;
    EXPECT_EQ(TextToU64(row.text, nullptr, row.force_hex, row.stop_at_blank), expected);
    EXPECT_EQ(IsValidNumberText(row.text, row.force_hex, row.stop_at_blank),
              row.status == EFI_SUCCESS);
  }
}

// ParseNumberAuto has no status and no flags: it reads the first word, falls back to hex by
// itself, and answers ALL_ONES for everything it cannot read. "1F 20" gives 31, and "0 5" gives 0,
// which is a number and not a failure.
TEST(NumberParsingTest, ParseNumberAuto) {
  struct Row {
    const char* name;
    const CHAR16* text;
    UINT64 value;
  };
  const Row ROWS[] = {
      {"decimal", u"100", 100},
      {"hex_without_prefix", u"FF", 255},
      {"hex_with_prefix", u"0x20", 0x20},
      {"no_number", u"ZZ", ALL_ONES},
      {"decimal_overflow", u"18446744073709551616", ALL_ONES},
      {"hex_overflow", u"1FFFFFFFFFFFFFFFF", ALL_ONES},
      {"first_word", u"12 abc", 12},
      {"first_word_zero", u"0 5", 0},
      {"first_word_hex", u"1F 20", 0x1F},
      {"leading_blank", u" 7", 7},
      {"leading_blank_hex", u" FF", 255},
      {"empty", u"", ALL_ONES},
      {"null", nullptr, ALL_ONES},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ParseNumberAuto(row.text), row.value);
  }
}

// This checks the form only, so a TRUE does not promise a number: "", "-" and "0x" all pass,
// although TextToU64 refuses the empty text.
TEST(NumberParsingTest, IsWellFormedNumber) {
  struct Row {
    const char* name;
    const CHAR16* text;
    BOOLEAN force_hex;
    BOOLEAN stop_at_blank;
    BOOLEAN well_formed;
  };
  // An x is accepted only after zeros, so "00x10" passes and "1x0" does not. "1F" fails unless hex
  // is forced; the fallback to hex that TextToU64 offers is not part of this check. With
  // stop_at_blank, " zz" passes, because the check ends at the blank before it sees a letter.
  const Row ROWS[] = {
      {"empty", u"", FALSE, FALSE, TRUE},
      {"lone_minus", u"-", FALSE, FALSE, TRUE},
      {"lone_prefix", u"0x", FALSE, FALSE, TRUE},
      {"negative_hex", u"-0x1F", FALSE, FALSE, TRUE},
      {"x_after_zeros", u"00x10", FALSE, FALSE, TRUE},
      {"x_without_zero", u"x10", FALSE, FALSE, FALSE},
      {"x_after_digit", u"1x0", FALSE, FALSE, FALSE},
      {"hex_digit_in_decimal", u"1F", FALSE, FALSE, FALSE},
      {"hex_digit_forced", u"1F", TRUE, FALSE, TRUE},
      {"minus_not_first", u"5-", FALSE, FALSE, FALSE},
      {"two_minus", u"--5", FALSE, FALSE, FALSE},
      {"blank_ends_check", u"12 abc", FALSE, TRUE, TRUE},
      {"blank_without_stop", u"12 abc", FALSE, FALSE, FALSE},
      {"leading_blank_ends_check", u" zz", FALSE, TRUE, TRUE},
      {"null", nullptr, FALSE, FALSE, FALSE},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsWellFormedNumber(row.text, row.force_hex, row.stop_at_blank), row.well_formed);
  }
}

// The converters called directly take text that TextToU64 would refuse.
TEST(NumberParsingTest, Converters) {
  struct Row {
    const char* name;
    // A pointer to the converter, so that decimal and hex rows share one table and one loop.
    EFI_STATUS (*convert)(const CHAR16*, UINT64*, BOOLEAN);
    const CHAR16* text;
    EFI_STATUS status;
    UINT64 value;
  };
  // On overflow the converters leave the value unwritten, whereas TextToU64 sets it to 0. They
  // stop at the first character that is no digit and keep what they have read: "ABG1" gives 0xAB.
  // HexTextToU64 also takes a prefix after several zeros, so "00x10" is 0x10 here.
  const Row ROWS[] = {
      {"decimal_skips_blanks_and_tabs", DecimalTextToU64, u" \t 42", EFI_SUCCESS, 42},
      {"decimal_stops_at_other", DecimalTextToU64, u"42abc", EFI_SUCCESS, 42},
      {"decimal_overflow_leaves_value", DecimalTextToU64, u"18446744073709551616",
       EFI_DEVICE_ERROR, UNTOUCHED},
      {"hex_skips_blanks_and_tabs", HexTextToU64, u"\t 0x1f", EFI_SUCCESS, 0x1F},
      {"hex_after_zeros", HexTextToU64, u"00x10", EFI_SUCCESS, 0x10},
      {"hex_stops_at_other", HexTextToU64, u"ABG1", EFI_SUCCESS, 0xAB},
      // No digits at all still gives a value, so a success never leaves it unset.
      {"hex_x_without_zero", HexTextToU64, u"x10", EFI_SUCCESS, 0},
      {"hex_overflow_leaves_value", HexTextToU64, u"10000000000000000", EFI_DEVICE_ERROR,
       UNTOUCHED},
      {"decimal_null_text", DecimalTextToU64, nullptr, EFI_INVALID_PARAMETER, UNTOUCHED},
      {"hex_null_text", HexTextToU64, nullptr, EFI_INVALID_PARAMETER, UNTOUCHED},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    UINT64 value = UNTOUCHED;
    EXPECT_EQ(row.convert(row.text, &value, TRUE), row.status);
    EXPECT_EQ(value, row.value);
  }
  // A null value out is refused here even for a good number, where TextToU64 would answer
  // EFI_NOT_FOUND.
  EXPECT_EQ(DecimalTextToU64(u"1", nullptr, FALSE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(HexTextToU64(u"1", nullptr, FALSE), EFI_INVALID_PARAMETER);
}

TEST(NumberParsingTest, DigitClasses) {
  struct Row {
    CHAR16 character;
    BOOLEAN decimal;
    BOOLEAN hex;
    UINTN value;
    CHAR16 upper;
  };
  // DigitValueOfHexChar does not check its input: 'g' gives 16 and 'Z' gives 35, while '-' gives 0
  // just like the digit '0'. A caller has to ask IsHexDigitChar first. Upper-casing covers ASCII
  // letters only, so U+00E9 comes back unchanged.
  const Row ROWS[] = {
      {u'0', TRUE, TRUE, 0, u'0'},   {u'9', TRUE, TRUE, 9, u'9'},
      {u'a', FALSE, TRUE, 10, u'A'}, {u'F', FALSE, TRUE, 15, u'F'},
      {u'f', FALSE, TRUE, 15, u'F'}, {u'g', FALSE, FALSE, 16, u'G'},
      {u'Z', FALSE, FALSE, 35, u'Z'}, {u'-', FALSE, FALSE, 0, u'-'},
      {u'\u00E9', FALSE, FALSE, 0, u'\u00E9'},
  };
  for (const Row& row : ROWS) {
    // The cast makes the trace show the character's code as a number.
    SCOPED_TRACE(static_cast<int>(row.character));
    EXPECT_EQ(IsDecimalDigitChar(row.character), row.decimal);
    EXPECT_EQ(IsHexDigitChar(row.character), row.hex);
    EXPECT_EQ(DigitValueOfHexChar(row.character), row.value);
    EXPECT_EQ(UpcaseAsciiLetter(row.character), row.upper);
  }
}

}  // namespace

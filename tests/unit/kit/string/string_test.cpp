// The wide and ASCII text helpers share one implementation; each table runs through both widths
// so that a width-specific fault (sign extension of CHAR8, a bound counted in bytes) shows.
#include <gtest/gtest.h>

#include <string>

#include "kit/string/ascii_string.h"
#include "kit/string/characters.h"
#include "kit/string/text_conversion.h"
#include "kit/string/wide_string.h"

namespace {

// The cast to unsigned char keeps a high byte at its own value: "\xE9" becomes 0x00E9, where a
// signed char would give 0xFFE9. The text must not be null; BothWidths checks that before it
// calls.
std::u16string Widen(const char* text) {
  std::u16string wide;
  for (; *text; ++text) wide.push_back(static_cast<unsigned char>(*text));
  return wide;
}

// NULL stays NULL in both widths.
struct BothWidths {
  explicit BothWidths(const char* text) : is_null(text == nullptr) {
    if (text) {
      narrow = text;
      wide = Widen(text);
    }
  }
  // The pointer leads into this object's own string, so repeated calls give the same address and
  // it stays valid only as long as the object does.
  const CHAR8* Narrow() const { return is_null ? nullptr : narrow.c_str(); }
  const CHAR16* Wide() const { return is_null ? nullptr : wide.c_str(); }
  // An empty string member cannot tell a null text from "", so the difference is held here.
  bool is_null;
  std::string narrow;
  std::u16string wide;
};

// The comparison rows fix only the sign of a result, so a difference of any size is reduced to -1,
// 0 or 1 first.
int Sign(INTN value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

struct LengthRow {
  const char* name;
  const char* text;
  UINTN limit;
  UINTN length;    // WideLength / AsciiLength
  UINTN length_n;  // with the limit
};

constexpr LengthRow LENGTH_ROWS[] = {
    {"null_is_empty", nullptr, 5, 0, 0},
    {"empty", "", 5, 0, 0},
    {"shorter_than_limit", "abc", 5, 3, 3},
    {"cut_at_limit", "abcdef", 4, 6, 4},
    {"limit_zero", "abc", 0, 3, 0},
};

TEST(TextLength, CountsCharactersAndBytesInBothWidths) {
  for (const LengthRow& row : LENGTH_ROWS) {
    SCOPED_TRACE(row.name);
    BothWidths text(row.text);
    EXPECT_EQ(AsciiLength(text.Narrow()), row.length);
    EXPECT_EQ(WideLength(text.Wide()), row.length);
    EXPECT_EQ(AsciiLengthN(text.Narrow(), row.limit), row.length_n);
    EXPECT_EQ(WideLengthN(text.Wide(), row.limit), row.length_n);
    // The byte size counts the terminator, except that null has no bytes at all: "abc" takes 4
    // bytes narrow and 8 wide, "" takes 1 and 2, null takes 0 and 0.
    UINTN chars_with_nul = row.text ? row.length + 1 : 0;
    EXPECT_EQ(AsciiSizeBytes(text.Narrow()), chars_with_nul);
    EXPECT_EQ(WideSizeBytes(text.Wide()), chars_with_nul * 2);
  }
}

struct CompareRow {
  const char* name;
  const char* a;
  const char* b;
  UINTN limit;  // ~0: the unbounded form
  bool no_case;
  int sign;
};

// Marks a row for the functions without a limit; the test chooses them by this value and never
// passes it on as a limit.
constexpr UINTN ALL = ~static_cast<UINTN>(0);

// The last row depends on unsigned comparison: 0xE9 is 233 and sorts after 'a' (97), but as a
// signed char it would be -23 and sort before it. Null and "" count as equal here.
constexpr CompareRow COMPARE_ROWS[] = {
    {"equal", "abc", "abc", ALL, false, 0},
    {"prefix_sorts_first", "ab", "abc", ALL, false, -1},
    {"first_difference_decides", "abd", "abc", ALL, false, 1},
    {"null_equals_empty", nullptr, "", ALL, false, 0},
    {"null_before_text", nullptr, "a", ALL, false, -1},
    {"case_matters_ordinally", "ABC", "abc", ALL, false, -1},
    {"case_folded", "ABC", "abc", ALL, true, 0},
    {"fold_is_to_upper", "a", "_", ALL, true, -1},  // 'A' < '_' < 'a'
    {"limit_stops_before_difference", "abcX", "abcY", 3, false, 0},
    {"limit_reaches_difference", "abcX", "abcY", 4, false, -1},
    {"limit_zero_is_equal", "a", "b", 0, false, 0},
    {"limit_past_both_ends", "ab", "ab", 10, true, 0},
    {"high_characters_are_unsigned", "\xE9", "a", ALL, false, 1},
};

TEST(TextCompare, OrdersLikeUnsignedCharactersInBothWidths) {
  for (const CompareRow& row : COMPARE_ROWS) {
    SCOPED_TRACE(row.name);
    BothWidths a(row.a), b(row.b);
    INTN narrow, wide;
    // Limit and case flag together choose one of four functions in each width, and both widths
    // must agree on the sign.
    if (row.limit == ALL) {
      narrow = row.no_case ? AsciiCompareNoCase(a.Narrow(), b.Narrow())
                           : AsciiCompare(a.Narrow(), b.Narrow());
      wide = row.no_case ? WideCompareNoCase(a.Wide(), b.Wide()) : WideCompare(a.Wide(), b.Wide());
    } else {
      narrow = row.no_case ? AsciiCompareNoCaseN(a.Narrow(), b.Narrow(), row.limit)
                           : AsciiCompareN(a.Narrow(), b.Narrow(), row.limit);
      wide = row.no_case ? WideCompareNoCaseN(a.Wide(), b.Wide(), row.limit)
                         : WideCompareN(a.Wide(), b.Wide(), row.limit);
    }
    EXPECT_EQ(Sign(narrow), row.sign);
    EXPECT_EQ(Sign(wide), row.sign);
  }
}

TEST(TextCompare, WideCharactersAboveByteRangeCompareUnsigned) {
  // As a signed 16-bit number 0xFFFF would be -1 and sort before 'a'.
  EXPECT_GT(WideCompare(u"\xFFFF", u"a"), 0);
  EXPECT_LT(WideCompare(u"\x0100", u"\x0101"), 0);
}

struct FindRow {
  const char* name;
  const char* text;
  const char* pattern;
  int index;  // -1: not found
};

// In "aaab" the pattern "aab" fails on its third character at index 0, so the search must go on at
// index 1 and not behind the characters already matched. An empty pattern is found at index 0, but
// a null pattern is not found, so here null does not count as empty.
constexpr FindRow FIND_ROWS[] = {
    {"in_the_middle", "a;b;c", ";b;", 1},
    {"at_the_start", "abc", "ab", 0},
    {"at_the_end", "abc", "bc", 1},
    {"first_of_two", "xabab", "ab", 1},
    {"after_a_partial_match", "aaab", "aab", 1},
    {"absent", "abc", "d", -1},
    {"longer_than_text", "ab", "abc", -1},
    {"empty_pattern_at_start", "abc", "", 0},
    {"empty_text", "", "a", -1},
    {"null_text", nullptr, "a", -1},
    {"null_pattern", "abc", nullptr, -1},
};

TEST(TextFind, FindsTheFirstOccurrenceInBothWidths) {
  for (const FindRow& row : FIND_ROWS) {
    SCOPED_TRACE(row.name);
    BothWidths text(row.text), pattern(row.pattern);
    const CHAR8* narrow = AsciiFind(text.Narrow(), pattern.Narrow());
    const CHAR16* wide = WideFind(text.Wide(), pattern.Wide());
    if (row.index < 0) {
      EXPECT_EQ(narrow, nullptr);
      EXPECT_EQ(wide, nullptr);
    } else {
      // The result must point into the searched text itself, so addresses are compared and not
      // contents.
      EXPECT_EQ(narrow, text.Narrow() + row.index);
      EXPECT_EQ(wide, text.Wide() + row.index);
    }
  }
}

struct CopyRow {
  const char* name;
  const char* initial;  // destination content before (appends only)
  const char* source;
  // Counts the characters taken from the source, without the terminator and without what the
  // destination already holds: "ab" plus "cdef" with limit 2 gives "abcd".
  UINTN limit;
  const char* result;
};

constexpr CopyRow COPY_N_ROWS[] = {
    {"shorter_than_limit", "", "abc", 5, "abc"},
    {"cut_at_limit", "", "abcdef", 3, "abc"},
    {"limit_zero_writes_terminator", "", "abc", 0, ""},
    {"null_source_is_empty", "", nullptr, 4, ""},
};

constexpr CopyRow APPEND_N_ROWS[] = {
    {"whole_source", "ab", "cd", 5, "abcd"},
    {"cut_at_limit", "ab", "cdef", 2, "abcd"},
    {"onto_empty", "", "xy", 1, "x"},
    {"null_source", "ab", nullptr, 3, "ab"},
};

// The destination is filled with a marker; the terminator must follow the copied characters and
// nothing past it may change.
template <typename CHAR, typename OPERATION>
void CheckBoundedCopy(const CopyRow& row, const std::basic_string<CHAR>& initial,
                      const CHAR* source, const std::basic_string<CHAR>& expected,
                      OPERATION operation) {
  // Initial text, copied characters and terminator of a row must fit in these 16 characters, with
  // some left over to show a write past the end.
  CHAR buffer[16];
  for (CHAR& c : buffer) c = '#';
  // The bound includes the terminator, which an append needs to find the end of the initial text.
  for (size_t i = 0; i <= initial.size(); ++i) buffer[i] = initial.c_str()[i];
  // The operation returns its destination.
  EXPECT_EQ(operation(buffer, source, row.limit), buffer);
  EXPECT_EQ(std::basic_string<CHAR>(buffer), expected);
  // Starts one past the terminator: for "abc" the characters 4 to 15 must still hold the marker.
  for (size_t i = expected.size() + 1; i < 16; ++i) EXPECT_EQ(buffer[i], CHAR('#')) << i;
}

TEST(TextCopy, CopyNStopsAtLimitAndTerminates) {
  for (const CopyRow& row : COPY_N_ROWS) {
    SCOPED_TRACE(row.name);
    BothWidths source(row.source);
    // CHAR is named outright because it could not be deduced from the plain char pointers of the
    // row, which convert to strings only once the parameter type is known.
    CheckBoundedCopy<CHAR8>(row, row.initial, source.Narrow(), row.result, AsciiCopyN);
    CheckBoundedCopy<CHAR16>(row, Widen(row.initial), source.Wide(), Widen(row.result), WideCopyN);
  }
}

TEST(TextCopy, AppendNStopsAtLimitAndTerminates) {
  for (const CopyRow& row : APPEND_N_ROWS) {
    SCOPED_TRACE(row.name);
    BothWidths source(row.source);
    CheckBoundedCopy<CHAR8>(row, row.initial, source.Narrow(), row.result, AsciiAppendN);
    CheckBoundedCopy<CHAR16>(row, Widen(row.initial), source.Wide(), Widen(row.result),
                             WideAppendN);
  }
}

TEST(TextConversion, KeepsAsciiAndMarksTheRest) {
  CHAR8 narrow[8];
  // Each wide character above ASCII becomes one '?', so the length stays the same. The limit 7
  // leaves the eighth element for the terminator.
  EXPECT_STREQ(CopyWideToAscii(narrow, u"a\x00E9\x4E2Dz", 7), "a??z");
  EXPECT_STREQ(CopyWideToAscii(narrow, u"abcdef", 3), "abc");
  EXPECT_STREQ(CopyWideToAscii(narrow, nullptr, 3), "");

  CHAR16 wide[8];
  // A byte above 0x7F widens to its own value, not sign-extended.
  EXPECT_EQ(std::u16string(CopyAsciiToWide(wide, "a\xE9", 7)), u"a\x00E9");
  EXPECT_EQ(std::u16string(CopyAsciiToWide(wide, "abcdef", 2)), u"ab");
}

TEST(Characters, FoldAndDigits) {
  struct Row {
    char c;
    char upper, lower;
    INTN hex;
  };
  // '@' and '[' are the neighbours of 'A' and 'Z', and 'g' is the first letter past the hex
  // digits, so a range that is off by one shows here.
  constexpr Row ROWS[] = {{'a', 'A', 'a', 10}, {'F', 'F', 'f', 15}, {'g', 'G', 'g', -1},
                           {'9', '9', '9', 9},  {'@', '@', '@', -1}, {'[', '[', '[', -1}};
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.c);
    EXPECT_EQ(ToUpperAscii(row.c), row.upper);
    EXPECT_EQ(ToLowerAscii(row.c), row.lower);
    EXPECT_EQ(HexDigitValue(row.c), row.hex);
    EXPECT_EQ(HexDigitValue(static_cast<CHAR16>(row.c)), row.hex);
  }
  // Folding covers ASCII only, so é keeps its value.
  EXPECT_EQ(ToUpperAscii(u'\x00E9'), u'\x00E9');
  // Only the low four bits count: 0xAB gives 0xB, written as a capital.
  EXPECT_EQ(HexDigitOf(0xAB), 'B');
}

}  // namespace

// Unicode collation: wildcard matching, comparison and case conversion without regard to case,
// FAT name conversion, and the case table they share with the file systems.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "core_services_fixture.h"
#include "hostfw/text/case_folding.h"
#include "hostfw/text/collation.h"

namespace hostfw {
namespace {

EFI_UNICODE_COLLATION_PROTOCOL* const Collation = &UnicodeCollation2;

struct MATCH_ROW {
  const char* name;
  const char16_t* string;
  const char16_t* pattern;
  bool matches;
};

constexpr MATCH_ROW MATCH_ROWS[] = {
    // Plain characters, without regard to case
    {"empty_matches_empty", u"", u"", true},
    {"same_text", u"abc", u"abc", true},
    {"ascii_case_ignored", u"ABC", u"abc", true},
    {"latin1_case_ignored", u"\u00E9t\u00E9", u"\u00C9T\u00C9", true},
    {"pattern_shorter", u"abc", u"ab", false},
    {"text_shorter", u"ab", u"abc", false},
    {"lone_close_bracket_is_plain", u"]", u"]", true},
    // "*": any run, also empty; retried further on after a failed try
    {"star_matches_empty", u"", u"*", true},
    {"star_matches_all", u"abc", u"*", true},
    {"two_stars", u"abc", u"**", true},
    {"star_at_end", u"abc", u"a*", true},
    {"star_at_start", u"abc", u"*c", true},
    {"star_matches_empty_inside", u"ac", u"a*c", true},
    {"star_retried_after_failed_try", u"abcbd", u"a*bd", true},
    {"two_stars_inside", u"aXbXc", u"*b*c", true},
    {"star_then_extension_any_case", u"file.TXT", u"*.txt", true},
    {"mapping_name_prefix", u"FS0:", u"fs*", true},
    {"star_then_missing_character", u"abc", u"*d", false},
    {"stars_need_more_than_there_is", u"aaa", u"a*a*a*a", false},
    {"many_stars_without_blowup", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     u"*a*a*a*a*a*a*a*a*a*a*b", false},
    // "?": exactly one character
    {"question_one_character", u"abc", u"a?c", true},
    {"question_not_empty", u"ac", u"a?c", false},
    {"question_on_empty", u"", u"?", false},
    {"three_questions", u"abc", u"???", true},
    // "[...]": one character of a set or range
    {"set_first", u"a", u"[abc]", true},
    {"set_case_ignored", u"B", u"[abc]", true},
    {"set_outside", u"d", u"[abc]", false},
    {"range_inside", u"q", u"[a-z]", true},
    {"range_case_ignored", u"Q", u"[a-z]", true},
    {"range_outside", u"5", u"[a-z]", false},
    {"digit_range_after_text", u"x5", u"x[0-9]", true},
    {"dash_at_set_end_is_plain", u"-", u"[a-]", true},
    {"dash_at_set_end_is_no_range", u"b", u"[a-]", false},
    {"sets_after_star", u"file.txt", u"*.[tT][xX][tT]", true},
    {"consistent_name_pattern", u"HD0b1:", u"HD[0-9][a-z]*", true},
    {"empty_set", u"a", u"[]", false},
    // A set without its "]" matches nothing
    {"unclosed_set", u"a", u"[abc", false},
    {"unclosed_set_after_star", u"ab", u"*[b", false},
};

class MetaiMatch : public ::testing::TestWithParam<MATCH_ROW> {};

TEST_P(MetaiMatch, Pattern) {
  const MATCH_ROW& row = GetParam();
  EXPECT_EQ(Collation->MetaiMatch(Collation, row.string, row.pattern), row.matches ? TRUE : FALSE)
      << Ucs2ToUtf8(row.string) << " ~ " << Ucs2ToUtf8(row.pattern);
}

INSTANTIATE_TEST_SUITE_P(Table, MetaiMatch, ::testing::ValuesIn(MATCH_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StriColl, OrdersWithoutRegardToCase) {
  struct ROW {
    const char16_t *a, *b;
    int sign;
  };
  const ROW rows[] = {
      {u"abc", u"ABC", 0},  {u"abc", u"abd", -1},           {u"b", u"A", 1},
      {u"ab", u"abc", -1},  {u"", u"", 0},                  {u"\u00E9", u"\u00C9", 0},
      {u"Zeta", u"_x", -1},  // letters sort before "_", as on the usual firmwares
      {u"stra\u00DFe", u"STRA\u1E9EE", 0},
  };
  for (const ROW& row : rows) {
    INTN result = Collation->StriColl(Collation, row.a, row.b);
    EXPECT_EQ((result > 0) - (result < 0), row.sign)
        << Ucs2ToUtf8(row.a) << " vs " << Ucs2ToUtf8(row.b);
  }
}

TEST(CaseConversion, StrUprAndStrLwr) {
  std::u16string text =
      u"Hello \u00E0\u00C9 w\u00F6rld \u00FF \u00DF\u00F7 \u0101 \u03C3\u0436 1_2";
  Collation->StrUpr(Collation, text.data());
  EXPECT_EQ(text, u"HELLO \u00C0\u00C9 W\u00D6RLD \u0178 \u1E9E\u00F7 \u0100 \u03A3\u0416 1_2");
  Collation->StrLwr(Collation, text.data());
  EXPECT_EQ(text, u"hello \u00E0\u00E9 w\u00F6rld \u00FF \u00DF\u00F7 \u0101 \u03C3\u0436 1_2");
}

// Over every code unit: two cases of one letter share a key, and the table's two directions are
// each other's inverse (except final sigma, which upper-cases to the sigma that lowers to the
// ordinary one).
TEST(CaseFolding, DirectionsAgreeOnEveryCharacter) {
  for (unsigned c = 0; c <= 0xFFFF; ++c) {
    CHAR16 ch = CHAR16(c);
    ASSERT_EQ(FoldCase(ToLowerCase(ch)), FoldCase(ch)) << std::hex << c;
    ASSERT_EQ(FoldCase(ToUpperCase(ch)), FoldCase(ch)) << std::hex << c;
    if (ToUpperCase(ch) != ch && c != 0x3C2) {
      ASSERT_EQ(ToLowerCase(ToUpperCase(ch)), ch) << std::hex << c;
    }
    if (ToLowerCase(ch) != ch) {
      ASSERT_EQ(ToUpperCase(ToLowerCase(ch)), ch) << std::hex << c;
    }
  }
}

TEST(FatNames, FatToStr) {
  struct ROW {
    const char* fat;
    UINTN size;
    const char16_t* expected;
  };
  const ROW rows[] = {
      {"README  TXT", 11, u"README  TXT"},
      {"ABCDEFG", 4, u"ABCD"},
      {"AB\0CD", 5, u"AB"},
      {"CAF\x82", 4, u"CAF\u00E9"},  // the OEM side is code page 437
      {"\xC9\xE1\xFF", 3, u"\u2554\u00DF\u00A0"},
      {"X", 0, u""},
  };
  for (const ROW& row : rows) {
    CHAR16 out[16];
    std::fill(std::begin(out), std::end(out), CHAR16(0xFFFF));
    Collation->FatToStr(Collation, row.size, row.fat, out);
    EXPECT_EQ(std::u16string(out), row.expected) << row.fat;
  }
}

TEST(FatNames, StrToFat) {
  using namespace std::literals;
  struct ROW {
    const char16_t* name;
    UINTN size;
    std::string_view expected;  // the 8 bytes after the call; the buffer starts as blanks
    bool lossy;
  };
  const ROW rows[] = {
      {u"readme", 8, "README\0 "sv, false},  // a 0 follows a result that leaves room
      {u"a.b", 8, "AB\0     "sv, false},     // dots are dropped
      {u"my file", 8, "MYFILE\0 "sv, false},  // and blanks
      {u"", 8, "\0       "sv, false},
      {u"a+b", 8, "A_B\0    "sv, true},
      {u"n*?:<>|\"", 8, "N_______"sv, true},
      {u"x[y]\\z", 8, "X_Y__Z\0 "sv, true},
      {u"$%'-_@~`", 8, "$%'-_@~`"sv, false},
      {u"!(){}^#&", 8, "!(){}^#&"sv, false},
      {u"longfilename", 8, "LONGFILE"sv, false},  // cut at FatSize, not a substitution
      {u"\u00E9t\u00E9", 8, "\x90T\x90\0    "sv, false},  // upper case, in code page 437
      {u"\u03C3\u03A9", 8, "\xE4\xEA\0     "sv, false},  // Greek letters it holds
      {u"\u00DF\u00E1", 8, "\xE1\xA0\0     "sv, false},  // no OEM capital: the letter itself
      {u"\u00E0\u00C0", 8, "\x85_\0     "sv, true},      // capital A grave has no OEM form
      {u"\u0416", 8, "_\0      "sv, true},                 // beyond the OEM set
      {u"\x01", 8, "_\0      "sv, true},
      {u"abc", 0, "        "sv, false},
      {u"abc", 2, "AB      "sv, false},
  };
  for (const ROW& row : rows) {
    char fat[8];
    std::memset(fat, ' ', sizeof fat);
    BOOLEAN lossy = Collation->StrToFat(Collation, row.name, row.size, fat);
    EXPECT_EQ(std::string_view(fat, sizeof fat), row.expected) << Ucs2ToUtf8(row.name);
    EXPECT_EQ(lossy, row.lossy ? TRUE : FALSE) << Ucs2ToUtf8(row.name);
  }
}

class CollationInstall : public testing_support::CoreServicesTest {};

TEST_F(CollationInstall, BothGuidsWithTheirLanguages) {
  InstallCollation();
  VOID* found = nullptr;
  ASSERT_EQ(BootServices.LocateProtocol(&EFI_UNICODE_COLLATION_PROTOCOL2_GUID, nullptr, &found),
            EFI_SUCCESS);
  EXPECT_STREQ(static_cast<EFI_UNICODE_COLLATION_PROTOCOL*>(found)->SupportedLanguages, "en");
  ASSERT_EQ(BootServices.LocateProtocol(&EFI_UNICODE_COLLATION_PROTOCOL_GUID, nullptr, &found),
            EFI_SUCCESS);
  EXPECT_STREQ(static_cast<EFI_UNICODE_COLLATION_PROTOCOL*>(found)->SupportedLanguages, "eng");
}

}  // namespace
}  // namespace hostfw

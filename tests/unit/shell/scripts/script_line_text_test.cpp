/*
 * Checks the text steps for a single script line: cutting its comment, filling in %0 to %9,
 * skipping its indentation and telling text from binary data. The functions are called directly on
 * literals and local buffers, with no shell or firmware set up. StripScriptComment changes the
 * line in place, while FillPositionalArguments writes its result to a separate buffer of a given
 * capacity. IsScriptTextLine takes a length, because a NUL inside the line is one of the things it
 * must find.
 */
#include "Application/Shell/scripts/script_line_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ---- Comments and escapes -------------------------------------------------------------------

struct COMMENT_ROW {
  const char* name;
  const CHAR16* line;
  const CHAR16* kept;
};

class StripScriptCommentTest : public ::testing::TestWithParam<COMMENT_ROW> {};

TEST_P(StripScriptCommentTest, CutsAtTheFirstUnescapedHash) {
  // A copy, because the function writes into the line and the row's literal is constant.
  std::u16string line = GetParam().line;
  StripScriptComment(line.data());
  // Read through c_str() because the cut only places a terminator: the string object keeps its old
  // size, and comparing it directly would include what follows the NUL.
  EXPECT_EQ(std::u16string(line.c_str()), GetParam().kept);
}

// A caret is dropped only where it stands right before a hash or a colon. In "^## x" it saves the
// first hash and the second one cuts, leaving "#". In "^^#" the second caret escapes the hash and
// the first stays as text, leaving "^#".
INSTANTIATE_TEST_SUITE_P(
    Lines, StripScriptCommentTest,
    ::testing::Values(COMMENT_ROW{"no_comment", u"echo a b", u"echo a b"},
                      COMMENT_ROW{"comment_after_words", u"echo a # b", u"echo a "},
                      COMMENT_ROW{"whole_line_comment", u"# all of it", u""},
                      COMMENT_ROW{"escaped_hash_stays_without_caret", u"echo a ^# b",
                                  u"echo a # b"},
                      COMMENT_ROW{"hash_after_escaped_hash_still_cuts", u"echo ^## x", u"echo #"},
                      COMMENT_ROW{"escaped_colon_loses_caret", u"^:notalabel", u":notalabel"},
                      // Quotes are no protection: the author escapes the hash.
                      COMMENT_ROW{"hash_inside_quotes_cuts", u"echo \"a # b\"", u"echo \"a "},
                      COMMENT_ROW{"other_carets_stay", u"echo ^a ^| ^%x%", u"echo ^a ^| ^%x%"},
                      COMMENT_ROW{"caret_at_the_end_stays", u"echo ^", u"echo ^"},
                      COMMENT_ROW{"double_caret_then_hash", u"echo ^^#", u"echo ^#"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Positional arguments -------------------------------------------------------------------

struct POSITIONAL_ROW {
  const char* name;
  const CHAR16* line;
  std::vector<std::u16string> argv;  // empty: the script was started without arguments
  const CHAR16* filled;
  // Defaults to false, so only the row that needs null entries has to name it.
  bool missing_entries = false;  // entries from index 1 on are NULL
};

class FillPositionalArgumentsTest : public ::testing::TestWithParam<POSITIONAL_ROW> {};

TEST_P(FillPositionalArgumentsTest, PutsTheScriptsArgumentsIn) {
  const POSITIONAL_ROW& row = GetParam();
  // The pointers lead into the strings of the row, which outlives the call; nothing is copied
  // here.
  std::vector<CHAR16*> argv;
  for (const std::u16string& word : row.argv) argv.push_back(const_cast<CHAR16*>(word.c_str()));
  // The count stays as it was and entry 0 keeps its word, so the function meets a null inside the
  // range it was told is valid.
  if (row.missing_entries)
    for (std::size_t i = 1; i < argv.size(); ++i) argv[i] = nullptr;
  CHAR16 out[SCRIPT_LINE_CHARS];
  // A row without arguments passes a null vector with count 0.
  ASSERT_EQ(FillPositionalArguments(row.line, argv.empty() ? nullptr : argv.data(), argv.size(),
                                    out, SCRIPT_LINE_CHARS),
            EFI_SUCCESS);
  EXPECT_EQ(std::u16string(out), row.filled);
}

// The last value holds a blank, so it has to go in quoted: %2 becomes "b c" in quotes and stays
// one word when the line is split.
const std::vector<std::u16string> XAB = {u"x.nsh", u"a", u"b c"};
// Twelve entries with the script's name at index 0. A position has a single digit, so %9 is the
// highest and the entries "10" and "11" cannot be reached.
const std::vector<std::u16string> ELEVEN = {u"s.nsh", u"1", u"2", u"3", u"4",  u"5",
                                             u"6",     u"7", u"8", u"9", u"10", u"11"};

// A position is a percent sign and exactly one digit: %10 is %1 followed by a 0, and in %%1 the
// first percent stays as text. An argument that is absent or null becomes a pair of quotes, but
// one that is present and empty adds nothing, so "%1" alone can leave an empty line.
INSTANTIATE_TEST_SUITE_P(
    Lines, FillPositionalArgumentsTest,
    ::testing::Values(
        POSITIONAL_ROW{"each_position", u"echo %0 %1 %2 %3", XAB, u"echo x.nsh a \"b c\" \"\""},
        POSITIONAL_ROW{
            "missing_argument_is_empty_quotes", u"echo %5", {u"t.nsh", u"a", u"b"}, u"echo \"\""},
        POSITIONAL_ROW{
            "without_arguments_percent_zero_stays", u"echo %0 %1 %9", {}, u"echo %0 \"\" \"\""},
        POSITIONAL_ROW{"caret_does_not_protect", u"echo ^%1", XAB, u"echo ^a"},
        POSITIONAL_ROW{"digit_after_is_text", u"echo %10", XAB, u"echo a0"},
        POSITIONAL_ROW{"percent_without_digit_stays", u"echo %x% 5% %", XAB, u"echo %x% 5% %"},
        POSITIONAL_ROW{"double_percent_then_digit", u"echo %%1", XAB, u"echo %a"},
        POSITIONAL_ROW{"only_ten_positions", u"echo %9", ELEVEN, u"echo 9"},
        // A value is put in once: what it holds is never taken for a position again.
        POSITIONAL_ROW{"value_holding_a_position_stays",
                       u"echo %1 %2",
                       {u"s", u"100%2", u"%1"},
                       u"echo 100%2 %1"},
        POSITIONAL_ROW{"quote_inside_a_blank_value_is_escaped",
                       u"echo %1",
                       {u"s", u"say \"hi\" > x"},
                       u"echo \"say ^\"hi^\" > x\""},
        POSITIONAL_ROW{
            "quote_without_blank_goes_in_as_it_is", u"echo %1", {u"s", u"a\"b"}, u"echo a\"b"},
        POSITIONAL_ROW{"empty_value_empties_the_line", u"%1", {u"s", u""}, u""},
        POSITIONAL_ROW{
            "entry_not_copied_counts_as_empty", u"echo %1", {u"s", u"a"}, u"echo \"\"", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FillPositionalArguments, ReportsAResultThatDoesNotFit) {
  CHAR16* argv[] = {const_cast<CHAR16*>(u"s"), const_cast<CHAR16*>(u"abcdef")};
  // Both calls share this buffer, and the capacity passed, 8 and then 9, decides whether the
  // result fits.
  CHAR16 out[9];
  // "x abcdef" is 8 characters: with its terminator it needs 9.
  EXPECT_EQ(FillPositionalArguments(u"x %1", argv, 2, out, 8), EFI_BUFFER_TOO_SMALL);
  // A result that does not fit is cut and still terminated: 7 characters and the NUL fill the 8
  // places.
  EXPECT_EQ(std::u16string(out), u"x abcde");
  EXPECT_EQ(FillPositionalArguments(u"x %1", argv, 2, out, 9), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(out), u"x abcdef");
  EXPECT_EQ(FillPositionalArguments(nullptr, argv, 2, out, 9), EFI_INVALID_PARAMETER);
  // With no capacity there is not even room for a terminator, so this is a bad argument rather
  // than a buffer that is too small.
  EXPECT_EQ(FillPositionalArguments(u"x", argv, 2, out, 0), EFI_INVALID_PARAMETER);
}

// ---- Indentation and text -------------------------------------------------------------------

TEST(SkipLineIndent, SkipsBlanksAndTabsOnly) {
  EXPECT_EQ(std::u16string(SkipLineIndent(u" \t \tgoto x")), u"goto x");
  // A vertical tab is not indentation, so nothing is skipped and the colon does not become the
  // first character.
  EXPECT_EQ(std::u16string(SkipLineIndent(u"\v:label")), u"\v:label");
  // Skipping stops at the terminator, so a blank line gives an empty string.
  EXPECT_EQ(std::u16string(SkipLineIndent(u"   ")), u"");
}

TEST(IsScriptTextLine, RefusesNulsAndStrayControlCharacters) {
  struct ROW {
    std::u16string line;
    bool text;
  };
  // Tab, carriage return, form feed and escape count as text, as do characters above 0x7F such as
  // those in "café ÿ". The "MZ" row is built with an explicit length of 4, since its literal would
  // otherwise end at the NUL and pass as plain text.
  const ROW rows[] = {
      {u"echo a\tb", true},        {u"echo \x1b[1mbold\x1b[0m", true},
      {u"form\ffeed\r", true},     {std::u16string(u"MZ\0\x90", 4), false},
      {u"bell\x07", false},        {u"\x01\x02", false},
      {u"caf\u00e9 \u00ff", true},
  };
  // The rows have no names, so the line itself is printed on a failure, narrowed to one byte per
  // character.
  for (const ROW& row : rows)
    EXPECT_EQ(IsScriptTextLine(row.line.data(), row.line.size()), row.text)
        << std::string(row.line.begin(), row.line.end());
}

}  // namespace

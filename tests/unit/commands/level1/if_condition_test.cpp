// The condition language of `if`, over the words of an `if` line, with the world it asks about
// (files, files along "path", profiles) and its messages recorded by the test.
#include "commands/level1/if_condition.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "commands/level1/level1_set.h"
#include "fixtures/command_library_fixture.h"
#include "support/shell_layer/sorting.h"

namespace {

// The defaulted comparison lets whole lists of reports be compared at once, so a missing, extra or
// reordered message fails a row.
struct REPORT {
  EFI_STRING_ID id;
  std::u16string text;
  bool operator==(const REPORT&) const = default;
};

// The world the conditions see, and what they said; one test at a time.
struct WORLD {
  // These are looked up as exact texts, with no pattern matching: "*.log" is found only when the
  // condition asks for "*.log" itself. The word must therefore reach the service unexpanded.
  std::set<std::u16string> files{u"a.txt", u"*.log", u"docs"};
  std::set<std::u16string> on_path{u"tool.efi"};
  // Each name stands between two semicolons, the first and the last included, which is the form
  // ProfileIsListedIn needs in order to find it.
  std::u16string profiles = u";Driver1;Debug1;Install;network1;";
  std::vector<REPORT> reports;
  std::vector<std::u16string> asked;  // every file, path and profile question, in order
};
// The services are plain function pointers without a context argument, so the fakes reach the
// running test's world through this global.
WORLD* World = nullptr;

// The question is recorded before it is answered, so a wrong or needless one shows up in a row's
// asked list even when the answer is FALSE.
BOOLEAN FakeFileExists(const CHAR16* Pattern) {
  World->asked.push_back(Pattern);
  return World->files.count(Pattern) != 0;
}
BOOLEAN FakeFileAvailable(const CHAR16* Name) {
  World->asked.push_back(Name);
  return World->on_path.count(Name) != 0;
}
// The matching is done by the real ProfileIsListedIn over the test's own list, so the profile rows
// cover that function together with the cutting out of the name.
BOOLEAN FakeProfileListed(const CHAR16* Name) {
  World->asked.push_back(Name);
  return ProfileIsListedIn(World->profiles.c_str(), Name);
}
// A message without a text is recorded with an empty one, since a std::u16string cannot be built
// from null. Rows such as {NO_THEN, u""} therefore do not tell a null text from an empty one.
VOID FakeReport(EFI_STRING_ID Id, const CHAR16* Text) {
  World->reports.push_back({Id, Text != nullptr ? Text : u""});
}
// The order has to match the members of CONDITION_SERVICES: the first two fakes have the same
// signature, so swapping them would still compile and only make the answers wrong.
constexpr CONDITION_SERVICES FakeServices{FakeFileExists, FakeFileAvailable, FakeProfileListed,
                                          FakeReport};

// Splits at blanks, as the runner gives the words; "_" stands for a blank inside one word.
std::vector<std::u16string> WordsOf(const std::u16string& line) {
  std::vector<std::u16string> words;
  std::u16string word;
  // The extra blank at the end closes the last word, which would otherwise never be added.
  for (char16_t c : line + u' ') {
    if (c == u' ') {
      // Several blanks in a row give no empty words, so a line written this way cannot hold an
      // empty argument.
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      // Thus "exists_(*.log)" becomes the single word "exists (*.log)", as if it had been quoted
      // on the command line.
      word += c == u'_' ? u' ' : c;
    }
  }
  return words;
}

class ConditionTest : public CommandLibraryTest {
 protected:
  // World has to be set before any condition is evaluated, because the fakes use it without a
  // check. The destructor clears it, so a call after the test's end cannot reach a world that is
  // gone.
  ConditionTest() {
    World = &world;
    ForgetSortCollation();
  }
  ~ConditionTest() override {
    World = nullptr;
    ForgetSortCollation();
  }
  // The words are kept in members, not in locals, so that a DecidingWord pointing into them can
  // still be read after the return. The next call replaces them, so a verdict's word must be read
  // before that.
  CONDITION_VERDICT Evaluate(const std::u16string& line) {
    storage = WordsOf(line);
    pointers.clear();
    // Pointers are taken only once storage has all its words. Adding another word could move the
    // strings and leave earlier pointers dangling, above all for short texts held inside the
    // string object.
    for (std::u16string& word : storage) pointers.push_back(word.data());
    // The words include the command name at index 0, as they would in an argument list; skipping
    // it is left to the code under test.
    return EvaluateIfCondition({pointers.data(), pointers.size()}, FakeServices);
  }
  WORLD world;
  std::vector<std::u16string> storage;
  std::vector<CHAR16*> pointers;
};

// For trace labels only; characters outside ASCII are lost as '?'.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// ---- Whole conditions ----------------------------------------------------------------------

struct VERDICT_ROW {
  const char* name;
  // Split by WordsOf, so an underscore in a line is a blank within one word and not a character of
  // the condition.
  std::u16string line;
  CONDITION_OUTCOME outcome;
  // Compared only for CONDITION_DECIDED; in the other rows false is just a filler.
  bool value;
  // When the terms run through to the end this is `then`, spelled as in the line, so "THEN" stays
  // in capitals. When a short cut ends the evaluation it is the first word of the term that
  // settled it: "a == b and zz" gives "a", not "b".
  std::u16string deciding_word;  // for CONDITION_DECIDED
  // One term can give several messages, in the order of its words: "efierror(x) is pierror"
  // complains about the left operand, the operator and the right operand in turn.
  std::vector<REPORT> reports;
  // An empty list also states something: no file, path or profile may be asked about. That is how
  // "false_and_is_final_even_before_true_or" shows that neither `exist` is evaluated.
  std::vector<std::u16string> asked;
};

// Short names for the message ids, to keep the rows below readable. The text that goes with this
// one is the keyword or word that could not be read, such as "exist(s)" or "zz".
constexpr EFI_STRING_ID ANALYZING = STR_LEVEL1_SYNTAX_AFTER_ANALYZING;
constexpr EFI_STRING_ID NO_OPERATOR = STR_LEVEL1_NO_BINARY_OPERATOR;
// Its text is the right operand after which a word too many stands: "b" for "a == b c".
constexpr EFI_STRING_ID SYNTAX_AFTER = STR_LEVEL1_SYNTAX_AFTER_STATEMENT;
constexpr EFI_STRING_ID NO_THEN = STR_LEVEL1_NO_MATCHING_STATEMENT;
constexpr EFI_STRING_ID THEN_FOLLOWED = STR_LEVEL1_THEN_FOLLOWED;

// The parameter interface is added to ConditionTest, which already is a test fixture, so each row
// gets its own fresh world.
class VerdictTest : public ConditionTest, public ::testing::WithParamInterface<VERDICT_ROW> {};

TEST_P(VerdictTest, EvaluatesTheLine) {
  const VERDICT_ROW& row = GetParam();
  const CONDITION_VERDICT verdict = Evaluate(row.line);
  EXPECT_EQ(verdict.Outcome, row.outcome);
  // The value and the deciding word mean something only for a decided condition, so malformed and
  // empty lines are judged by outcome, reports and questions alone.
  if (row.outcome == CONDITION_DECIDED) {
    EXPECT_EQ(verdict.Value != FALSE, row.value);
    // Stops the test here on null, because the next line builds a string from the pointer.
    ASSERT_NE(verdict.DecidingWord, nullptr);
    EXPECT_EQ(std::u16string(verdict.DecidingWord), row.deciding_word);
  }
  // Checked for decided rows too: a term skipped by a short cut must not complain, as with "zz"
  // after "a == a or".
  EXPECT_EQ(world.reports, row.reports);
  EXPECT_EQ(world.asked, row.asked);
}

// Terms are joined strictly left to right. A false term before `and`, or a true one before `or`,
// settles the whole condition. So "a == b and exist a.txt or exist a.txt" is false, although `and`
// binding tighter than `or` would make it true. Keywords are matched as prefixes: "notice" acts as
// `not`, and "gtx" as `gt`. In "switch_after_a_word" the one switch moves the start to index 2, so
// "/i" becomes the left operand and "q" is taken for the operator.
INSTANTIATE_TEST_SUITE_P(
    Conditions, VerdictTest,
    ::testing::Values(
        // Files, numbers, profiles.
        VERDICT_ROW{"exist_two_words",
                    u"if exist a.txt then",
                    CONDITION_DECIDED,
                    true,
                    u"then",
                    {},
                    {u"a.txt"}},
        VERDICT_ROW{"exist_parenthesised",
                    u"if exist(a.txt) then",
                    CONDITION_DECIDED,
                    true,
                    u"then",
                    {},
                    {u"a.txt"}},
        VERDICT_ROW{"exists_with_blank_before_parenthesis",
                    u"if exists_(*.log) then",
                    CONDITION_DECIDED,
                    true,
                    u"then",
                    {},
                    {u"*.log"}},
        VERDICT_ROW{"not_exist",
                    u"if not exist b.txt then",
                    CONDITION_DECIDED,
                    true,
                    u"then",
                    {},
                    {u"b.txt"}},
        VERDICT_ROW{"not_drops_the_rest_of_its_word",
                    u"if notice exist a.txt then",
                    CONDITION_DECIDED,
                    false,
                    u"then",
                    {},
                    {u"a.txt"}},
        VERDICT_ROW{"exist_three_words_needs_parentheses",
                    u"if exist a.txt b.txt then",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{ANALYZING, u"exist(s)"}},
                    {}},
        VERDICT_ROW{"exist_alone",
                    u"if exist then",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{ANALYZING, u"exist(s)"}},
                    {}},
        VERDICT_ROW{"available_on_path",
                    u"if available(tool.efi) then",
                    CONDITION_DECIDED,
                    true,
                    u"then",
                    {},
                    {u"tool.efi"}},
        VERDICT_ROW{"available_two_words",
                    u"if available tool.efi then",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{ANALYZING, u"available"}},
                    {}},
        VERDICT_ROW{
            "isint_number", u"if isint(0x1F) then", CONDITION_DECIDED, true, u"then", {}, {}},
        VERDICT_ROW{"isint_text", u"if isint(xyz) then", CONDITION_DECIDED, false, u"then", {}, {}},
        VERDICT_ROW{"isint_empty", u"if isint() then", CONDITION_DECIDED, false, u"then", {}, {}},
        VERDICT_ROW{"isint_open_parenthesis_only",
                    u"if isint( then",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{ANALYZING, u"isint"}},
                    {}},
        VERDICT_ROW{"isint_unclosed",
                    u"if isint(5 then",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{ANALYZING, u"isint"}},
                    {}},
        VERDICT_ROW{"profile_listed",
                    u"if profile(Debug1) then",
                    CONDITION_DECIDED,
                    true,
                    u"then",
                    {},
                    {u"Debug1"}},
        VERDICT_ROW{"profile_inside_a_name",
                    u"if profile(Debug) then",
                    CONDITION_DECIDED,
                    false,
                    u"then",
                    {},
                    {u"Debug"}},
        VERDICT_ROW{"profile_bare",
                    u"if profile Debug1 then",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{ANALYZING, u"profile"}},
                    {}},
        // Comparisons.
        VERDICT_ROW{"hex_texts_compare_as_numbers",
                    u"if abc == ABC then",
                    CONDITION_DECIDED,
                    true,
                    u"then",
                    {},
                    {}},
        VERDICT_ROW{"slash_s_compares_texts",
                    u"if /s abc == ABC then",
                    CONDITION_DECIDED,
                    false,
                    u"then",
                    {},
                    {}},
        VERDICT_ROW{"slash_i_slash_s",
                    u"if /s /i abc == ABC then",
                    CONDITION_DECIDED,
                    true,
                    u"then",
                    {},
                    {}},
        // A switch after the first word still counts, and the condition starts one word later.
        VERDICT_ROW{"switch_after_a_word",
                    u"if x /i q == Q then",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{SYNTAX_AFTER, u"=="}, {NO_OPERATOR, u"q"}},
                    {}},
        VERDICT_ROW{"efierror_against_status_text",
                    u"if 0x800000000000000E == efierror(14) then",
                    CONDITION_DECIDED,
                    true,
                    u"then",
                    {},
                    {}},
        VERDICT_ROW{"efierror_left_allows_more_words",
                    u"if efierror(5) ne 5 x then",
                    CONDITION_DECIDED,
                    true,
                    u"then",
                    {},
                    {}},
        VERDICT_ROW{"plain_left_refuses_more_words",
                    u"if a == b c then",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{SYNTAX_AFTER, u"b"}},
                    {}},
        VERDICT_ROW{"every_fault_of_one_term",
                    u"if efierror(x) is pierror then",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{ANALYZING, u"efierror"}, {NO_OPERATOR, u"is"}, {ANALYZING, u"pierror"}},
                    {}},
        VERDICT_ROW{"error_keyword_without_parenthesis",
                    u"if oemerror5) == 1 then",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{ANALYZING, u"oemerror"}},
                    {}},
        VERDICT_ROW{"comparison_of_two_words",
                    u"if a == then",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{ANALYZING, u"a"}},
                    {}},
        VERDICT_ROW{
            "operator_prefix", u"if 5 gtx 4 then", CONDITION_DECIDED, true, u"then", {}, {}},
        // Joining, left to right, with the short cut.
        VERDICT_ROW{"or_short_cut_leaves_bad_term",
                    u"if a == a or zz then",
                    CONDITION_DECIDED,
                    true,
                    u"a",
                    {},
                    {}},
        VERDICT_ROW{"and_short_cut_leaves_bad_term",
                    u"if a == b and zz then",
                    CONDITION_DECIDED,
                    false,
                    u"a",
                    {},
                    {}},
        VERDICT_ROW{"bad_term_after_and",
                    u"if a == a and zz then",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{ANALYZING, u"zz"}},
                    {}},
        VERDICT_ROW{"or_then_and_without_precedence",
                    u"if a == b or c == c and d == e then",
                    CONDITION_DECIDED,
                    false,
                    u"then",
                    {},
                    {}},
        VERDICT_ROW{"and_then_or_without_precedence",
                    u"if a == a and b == c or d == d then",
                    CONDITION_DECIDED,
                    true,
                    u"then",
                    {},
                    {}},
        VERDICT_ROW{"false_and_is_final_even_before_true_or",
                    u"if a == b and exist a.txt or exist a.txt then",
                    CONDITION_DECIDED,
                    false,
                    u"a",
                    {},
                    {}},
        VERDICT_ROW{"joiners_without_regard_to_case",
                    u"if a == b OR a.txt == a.txt THEN",
                    CONDITION_DECIDED,
                    true,
                    u"THEN",
                    {},
                    {}},
        // The line's shape.
        VERDICT_ROW{"then_followed_by_a_word",
                    u"if a == b then x",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{THEN_FOLLOWED, u""}},
                    {}},
        VERDICT_ROW{"no_then", u"if a == b", CONDITION_MALFORMED, false, u"", {{NO_THEN, u""}}, {}},
        VERDICT_ROW{"trailing_or_lacks_then",
                    u"if a == b or",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{NO_THEN, u""}},
                    {}},
        VERDICT_ROW{"trailing_and_lacks_then",
                    u"if a == a and",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{NO_THEN, u""}},
                    {}},
        VERDICT_ROW{"only_switches", u"if /i /s", CONDITION_NOTHING, false, u"", {}, {}},
        VERDICT_ROW{
            "then_alone_after_switch", u"if /i then", CONDITION_DECIDED, false, u"then", {}, {}},
        VERDICT_ROW{"joiner_first_is_an_empty_term",
                    u"if or a == a then",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{ANALYZING, u"or"}},
                    {}},
        VERDICT_ROW{"not_before_the_joiner",
                    u"if not then",
                    CONDITION_MALFORMED,
                    false,
                    u"",
                    {{ANALYZING, u"then"}},
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Comparisons of two operands --------------------------------------------------------------

struct COMPARE_ROW {
  // Also the test's name in the report, so it must be unique within the table and made of letters,
  // digits and underscores only.
  const char* name;
  const CHAR16* left;
  CompareOperator relation;
  const CHAR16* right;
  // Matters only when the operands are compared as texts; numbers have no case left once they are
  // read.
  bool case_insensitive;
  // Compares as texts even operands that are both numbers, as the /s switch does.
  bool string_compare;
  bool holds;
};

class CompareTest : public ConditionTest, public ::testing::WithParamInterface<COMPARE_ROW> {};

TEST_P(CompareTest, Holds) {
  const COMPARE_ROW& row = GetParam();
  // The function gets plain operands and flags and uses neither the services nor the word list, so
  // these rows check the comparison apart from the parsing.
  EXPECT_EQ(CompareConditionOperands(row.left, row.right, row.relation, row.case_insensitive,
                                     row.string_compare) != FALSE,
            row.holds);
}

// Operands are compared as numbers when both can be read as such, otherwise as texts. As a number
// "-1" is below 1 for COMPARE_LT, but for COMPARE_ULT it is 0xFFFFFFFFFFFFFFFF and so above it.
// Seventeen hexadecimal digits do not fit 64 bits, so that operand stays a text instead of
// wrapping round to -1. As texts "10" is not greater than "9", because '1' sorts before '9'. "Zz"
// is greater than "yy" only without regard to case, since 'Z' (0x5A) comes before 'y' (0x79).
INSTANTIATE_TEST_SUITE_P(
    Operands, CompareTest,
    ::testing::Values(
        COMPARE_ROW{"signed_lt", u"-1", COMPARE_LT, u"1", false, false, true},
        COMPARE_ROW{"unsigned_lt_of_minus_one", u"-1", COMPARE_ULT, u"1", false, false, false},
        COMPARE_ROW{"unsigned_gt_of_minus_one", u"-1", COMPARE_UGT, u"1", false, false, true},
        COMPARE_ROW{"signed_ge_equal", u"5", COMPARE_GE, u"5", false, false, true},
        COMPARE_ROW{"signed_le", u"-5", COMPARE_LE, u"-4", false, false, true},
        COMPARE_ROW{"unsigned_uge", u"0x10", COMPARE_UGE, u"16", false, false, true},
        COMPARE_ROW{"unsigned_ule", u"1", COMPARE_ULE, u"-1", false, false, true},
        COMPARE_ROW{"hex_against_decimal", u"0x0A", COMPARE_EQ, u"10", false, false, true},
        COMPARE_ROW{"hex_digits_are_a_number", u"1F", COMPARE_EQ, u"31", false, false, true},
        COMPARE_ROW{"ne_numbers", u"1", COMPARE_NE, u"2", false, false, true},
        COMPARE_ROW{"numbers_as_texts", u"10", COMPARE_GT, u"9", false, true, false},
        COMPARE_ROW{"texts_exact", u"q", COMPARE_NE, u"Q", false, false, true},
        COMPARE_ROW{"texts_without_case", u"q", COMPARE_NE, u"Q", true, false, false},
        COMPARE_ROW{"texts_ordered_without_case", u"Zz", COMPARE_GT, u"yy", true, false, true},
        COMPARE_ROW{"texts_ordered_exactly", u"Zz", COMPARE_GT, u"yy", false, false, false},
        COMPARE_ROW{"texts_ule_equal", u"x", COMPARE_ULE, u"x", false, false, true},
        COMPARE_ROW{"lone_minus_is_no_number", u"-", COMPARE_EQ, u"1", false, false, false},
        COMPARE_ROW{"lone_minus_is_itself", u"-", COMPARE_EQ, u"-", false, false, true},
        COMPARE_ROW{"largest_unsigned", u"0xFFFFFFFFFFFFFFFF", COMPARE_EQ, u"-1", false, false,
                    true},
        COMPARE_ROW{"too_large_is_a_text", u"0x1FFFFFFFFFFFFFFFF", COMPARE_EQ, u"-1", false, false,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The pieces -------------------------------------------------------------------------------

TEST_F(ConditionTest, TakeKeywordIsAPrefixTestWithoutRegardToCase) {
  // rest is what the cursor must point at afterwards. After a match that is the text behind the
  // keyword and its blanks, so "EXIST  (x)" leaves "(x)"; without a match it is the whole text, so
  // that the next keyword can be tried on it. An empty keyword never matches.
  const struct {
    const char* name;
    const CHAR16* text;
    const CHAR16* word;
    bool taken;
    const CHAR16* rest;
  } rows[] = {
      {"whole_word", u"exist", u"exist", true, u""},
      {"prefix_of_a_longer_word", u"existing(x)", u"exist", true, u"ing(x)"},
      {"blanks_after_it_go", u"EXIST  (x)", u"exist", true, u"(x)"},
      {"shorter_text", u"exi", u"exist", false, u"exi"},
      {"other_word", u"isint(5)", u"exist", false, u"isint(5)"},
      {"empty_word", u"x", u"", false, u"x"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A separate pointer, because TakeKeyword moves the one it is given and the row has to stay as
    // it is.
    const CHAR16* cursor = row.text;
    EXPECT_EQ(TakeKeyword(&cursor, row.word) != FALSE, row.taken);
    EXPECT_EQ(std::u16string(cursor), std::u16string(row.rest));
  }
}

TEST_F(ConditionTest, ProfileIsListedOnlyBetweenSemicolons) {
  // A name counts only with a semicolon on both sides. In ";Debug1x;Debug1;" the first place where
  // "Debug1" occurs is followed by 'x', so the search has to go on to the second instead of giving
  // up. An empty name is not listed even in ";;", and a null list, meaning that the variable is
  // not set, lists nothing.
  const struct {
    const char* name;
    const CHAR16* profiles;
    const CHAR16* name_sought;
    bool listed;
  } rows[] = {
      {"listed", u";Driver1;Debug1;Install;", u"Debug1", true},
      {"first", u";Driver1;Debug1;", u"Driver1", true},
      {"inside_a_longer_name_first", u";Debug1x;Debug1;", u"Debug1", true},
      {"only_inside_a_longer_name", u";Debug1x;", u"Debug1", false},
      {"part_of_a_name", u";Debug1;", u"Debug", false},
      {"at_the_very_start", u"Debug1;", u"Debug1", false},
      {"without_closing_semicolon", u";Debug1", u"Debug1", false},
      {"case_counts", u";Debug1;", u"debug1", false},
      {"empty_name", u";;", u"", false},
      {"no_variable", nullptr, u"Debug1", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ProfileIsListedIn(row.profiles, row.name_sought) != FALSE, row.listed);
  }
}

TEST_F(ConditionTest, SwitchesAmongTheFirstThreeWords) {
  // Only the words at index 1 to 3 are looked at, `if` being index 0: in "if a == b /i then" the
  // switch is at 4 and is ignored. start is one plus the number of switches found, wherever they
  // stood, so "if a b /s c" gives 2, which is the word "b" and not the one after "/s".
  const struct {
    const char* name;
    std::u16string line;
    bool case_insensitive;
    bool string_compare;
    UINTN start;
  } rows[] = {
      {"none", u"if a == b then", false, false, 1},
      {"slash_i", u"if /i a == b then", true, false, 2},
      {"both_in_either_order", u"if /s /I a == b then", true, true, 3},
      {"third_word_with_more_after_it", u"if a b /s c", false, true, 2},
      {"second_word", u"if a /i", true, false, 2},
      {"fourth_word_does_not_count", u"if a == b /i then", false, false, 1},
      {"command_name_alone", u"if", false, false, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::u16string> words = WordsOf(row.line);
    std::vector<CHAR16*> pointers;
    for (std::u16string& word : words) pointers.push_back(word.data());
    // No row expects 0, so a start that was never written is noticed, also for "if" alone, where
    // it has to be 1.
    UINTN start = 0;
    const CONDITION_FLAGS flags = ReadConditionSwitches({pointers.data(), pointers.size()}, &start);
    EXPECT_EQ(flags.CaseInsensitive != FALSE, row.case_insensitive);
    EXPECT_EQ(flags.StringCompare != FALSE, row.string_compare);
    EXPECT_EQ(start, row.start);
  }
}

TEST_F(ConditionTest, FindNextJoinerNamesTheWordBeforeIt) {
  // The indexes are if 0, a 1, == 2, b 3, AND 4, c 5 and then 6.
  std::vector<std::u16string> words = WordsOf(u"if a == b AND c then");
  std::vector<CHAR16*> pointers;
  for (std::u16string& word : words) pointers.push_back(word.data());
  const CONDITION_WORDS line{pointers.data(), pointers.size()};
  // Neither preset is an expected result of the first search, so both outputs must really be
  // written. The joiner starts as OR because AND, THEN and NONE are each expected further down.
  UINTN end = 99;
  ConditionJoiner joiner = CONDITION_OR;
  // The end is the last word of the term, 3 for "b", and not the joiner at 4; the next term
  // therefore begins two words further on, at 5.
  EXPECT_TRUE(FindNextJoiner(line, 1, &end, &joiner));
  EXPECT_EQ(end, 3u);
  EXPECT_EQ(joiner, CONDITION_AND);
  // A term of one word ends where it starts, so start and end are both 5 here.
  EXPECT_TRUE(FindNextJoiner(line, 5, &end, &joiner));
  EXPECT_EQ(end, 5u);
  EXPECT_EQ(joiner, CONDITION_THEN);
  end = 99;
  // Index 7 is just past the last word. Nothing is found there, which leaves the end as it was but
  // still sets the joiner to CONDITION_NONE.
  EXPECT_FALSE(FindNextJoiner(line, 7, &end, &joiner));
  EXPECT_EQ(end, 99u);
  EXPECT_EQ(joiner, CONDITION_NONE);
}

// A text cut out of a term that cannot be had stops the condition without deciding it, so
// "not" cannot turn a term that was never read into TRUE.
TEST_F(ConditionTest, NoMemoryForACutTextDecidesNothing) {
  // Both lines need a text cut out from between parentheses, "a.txt" in one and "5" in the other,
  // and that is where the memory is asked for.
  for (const char16_t* line : {u"if not exist(a.txt) then", u"if not efierror(5) == 1 then"}) {
    SCOPED_TRACE(Narrow(line));
    firmware.FailAllocationAfter(0);
    const CONDITION_VERDICT verdict = Evaluate(line);
    // Allocation is restored before anything is checked, so a failing expectation cannot leave the
    // failure armed for the next line or the teardown.
    NeverFailAllocations();
    // Lack of memory has an outcome of its own: the line is well formed, so it must not be called
    // malformed, and no syntax message may be reported for it.
    EXPECT_EQ(verdict.Outcome, CONDITION_NO_MEMORY);
    EXPECT_TRUE(world.reports.empty());
  }
}

}  // namespace

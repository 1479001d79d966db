/*
 * Checks how a command line becomes words, both as a whole vector and one word at a time. Split
 * runs SplitIntoArgv on a line, checks the shape of the result, copies the words and hands the
 * vector to FreeArgv, so a table row needs just a line and its expected words. Other tests call
 * SplitIntoArgv directly for missing out parameters and failing allocations, TakeArgument for a
 * walk along a line, and FindTypedArgument for the place of a word in the text as typed.
 */
#include "Application/Shell/runner/argument_splitting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/pool_checked_fixture.h"

namespace {

using WORDS = std::vector<std::u16string>;

class SplitTest : public PoolCheckedTest {
 protected:
  // Splits, checks the vector's shape, frees it and gives its words.
  WORDS Split(const CHAR16* line) {
    // Both out parameters start with recognisably wrong values, so a call that returned success
    // without writing them, even for a null line, would be noticed.
    CHAR16** argv = reinterpret_cast<CHAR16**>(0x1);
    UINTN argc = 99;
    EXPECT_EQ(SplitIntoArgv(line, &argv, &argc), EFI_SUCCESS);
    WORDS words;
    // No words means a null vector, so this returns before argv[argc] is read.
    if (argc == 0) {
      EXPECT_EQ(argv, nullptr);
      return words;
    }
    for (UINTN i = 0; i < argc; ++i) words.emplace_back(argv[i]);
    // argc leaves out the null entry that ends the vector: three words take four entries.
    EXPECT_EQ(argv[argc], nullptr);
    FreeArgv(argv, argc);
    return words;
  }
};

struct SPLIT_ROW {
  const char* name;
  const CHAR16* line;
  WORDS words;
};

// Inside closed quotes a caret counts just before a quote: in "a^^"" the first caret stays, the
// second makes the next quote text, and the last quote closes, giving a^". Outside quotes carets
// pair up from the left, so ^^^ gives one caret for the pair and keeps the odd one. A quote that
// never closes stays in the word, which then runs to the end, trailing blanks included.
const SPLIT_ROW SPLIT_ROWS[] = {
    {"null_line", nullptr, {}},
    {"empty_line", u"", {}},
    {"only_blanks", u"    ", {}},
    {"quoted_middle_word", u"a \"b c\" d", {u"a", u"b c", u"d"}},
    {"blanks_at_end_give_no_word", u"a b   ", {u"a", u"b"}},
    {"blanks_at_start_and_between", u"   a    b", {u"a", u"b"}},
    {"tab_does_not_separate", u"a\tb c", {u"a\tb", u"c"}},
    {"lone_tab_is_a_word", u" \t ", {u"\t"}},
    {"two_quotes_are_an_empty_word", u"a \"\" b", {u"a", u"", u"b"}},
    {"only_an_empty_word", u"\"\"", {u""}},
    {"empty_word_glued_to_word", u"\"\"x", {u"", u"x"}},
    {"quoted_word_glued_to_word", u"\"ab\"cd", {u"ab", u"cd"}},
    {"quoted_words_glued", u"\"a\"\"b\"", {u"a", u"b"}},
    {"unclosed_quote_takes_the_rest", u"a \"b c  ", {u"a", u"\"b c  "}},
    {"unclosed_quote_resolves_caret_quote", u"\"x ^\"y", {u"\"x \"y"}},
    {"caret_quote_inside_quotes", u"\"say ^\"hi^\"\" x", {u"say \"hi\"", u"x"}},
    {"caret_quote_does_not_close", u"\"a^\" b\"", {u"a\" b"}},
    {"carets_inside_quotes_otherwise_kept", u"\"a^^b ^| ^%\"", {u"a^^b ^| ^%"}},
    {"caret_quote_then_closing_quote", u"\"a^^\"\"", {u"a^\""}},
    {"caret_before_closing_end", u"\"abc^", {u"\"abc^"}},
    {"two_carets_give_one", u"a^^b", {u"a^b"}},
    {"three_carets_give_two", u"^^^", {u"^^"}},
    {"four_carets_give_two", u"^^^^", {u"^^"}},
    {"caret_before_blank_bar_percent_stays", u"a^ ^| ^%x", {u"a^", u"^|", u"^%x"}},
    {"caret_quote_outside_quotes_stays", u"a^\"b", {u"a^\"b"}},
    {"quote_inside_unquoted_word_is_ordinary", u"ab\"cd ef\"", {u"ab\"cd", u"ef\""}},
    {"lone_caret", u"^", {u"^"}},
    {"lone_quote", u"\"", {u"\""}},
};

TEST_F(SplitTest, SplitIntoArgv) {
  for (const SPLIT_ROW& row : SPLIT_ROWS) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Split(row.line), row.words);
  }
}

TEST_F(SplitTest, ManyWords) {
  std::u16string line;
  WORDS expected;
  for (int i = 0; i < 2000; ++i) {
    std::u16string word = u"w";
    for (char c : std::to_string(i)) word += static_cast<char16_t>(c);
    // Multiples of 3 become quoted words with a blank inside: 0 is typed as "w0 q" and expected as
    // w0 q, once substr drops the two quotes. Odd numbers are followed by two blanks.
    if (i % 3 == 0) word = u"\"" + word + u" q\"";
    line += word + (i % 2 ? u"  " : u" ");
    expected.push_back(i % 3 == 0 ? word.substr(1, word.size() - 2) : word);
  }
  EXPECT_EQ(Split(line.c_str()), expected);
}

TEST_F(SplitTest, RefusesMissingOutParameters) {
  CHAR16** argv = nullptr;
  UINTN argc = 0;
  EXPECT_EQ(SplitIntoArgv(u"a", nullptr, &argc), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SplitIntoArgv(u"a", &argv, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(SplitTest, NoMemoryLeavesNothing) {
  const CHAR16* line = u"one \"two three\" four";
  // Each pass lets one more allocation succeed before the failure, so every allocation the split
  // makes gets its turn to fail, until a pass has enough and returns success.
  for (UINTN successes = 0;; ++successes) {
    SCOPED_TRACE(successes);
    firmware.FailAllocationAfter(successes);
    CHAR16** argv = reinterpret_cast<CHAR16**>(0x1);
    UINTN argc = 99;
    const EFI_STATUS status = SplitIntoArgv(line, &argv, &argc);
    if (status == EFI_SUCCESS) {
      ASSERT_EQ(argc, 3u);
      FreeArgv(argv, argc);
      break;
    }
    EXPECT_EQ(status, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(argv, nullptr);
    EXPECT_EQ(argc, 0u);
    EXPECT_EQ(firmware.LiveBlocks(), 0u);
    // Ends the loop if the split still fails after ten successful allocations.
    ASSERT_LT(successes, 10u);
  }
}

TEST_F(SplitTest, TakeArgumentWalksTheLine) {
  const CHAR16* line = u" a \"b c\"d";
  const CHAR16* walker = line;
  CHAR16 scratch[16];
  WORDS taken;
  for (;;) {
    TakeArgument(&walker, scratch, sizeof(scratch));
    // The end shows in the walker, not in the scratch buffer: an empty buffer alone could also be
    // the word "".
    if (walker == nullptr) break;
    taken.emplace_back(scratch);
  }
  EXPECT_EQ(taken, (WORDS{u"a", u"b c", u"d"}));
  EXPECT_EQ(scratch[0], 0);  // emptied when nothing was left

  TakeArgument(&walker, scratch, sizeof(scratch));  // a finished walk stays finished
  EXPECT_EQ(walker, nullptr);
}

TEST_F(SplitTest, TakeArgumentCutsToTheScratchBuffer) {
  const CHAR16* walker = u"abcdef g";
  // The size is given in bytes: 4 * sizeof(CHAR16) holds abc and its terminator. The x at index 4
  // shows that nothing was written past that, and the walker still skips the whole of abcdef to
  // reach g.
  CHAR16 scratch[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
  TakeArgument(&walker, scratch, 4 * sizeof(CHAR16));
  EXPECT_EQ(std::u16string(scratch), u"abc");
  EXPECT_EQ(scratch[4], u'x');
  EXPECT_EQ(std::u16string(walker), u"g");
}

struct TYPED_ROW {
  const char* name;
  const CHAR16* line;
  UINTN index;
  // The line from the word's first typed character to its end, with quotes, carets and blanks
  // unresolved.
  const CHAR16* rest;  // NULL: no such word
};

const TYPED_ROW TYPED_ROWS[] = {
    {"first_word_after_blanks", u"  a b", 0, u"a b"},
    {"file_and_its_words_as_typed", u"-nomap x.nsh \"a  b\" ^^-r", 1, u"x.nsh \"a  b\" ^^-r"},
    {"quoted_word_keeps_its_quote", u"-nomap x.nsh \"a  b\" ^^-r", 2, u"\"a  b\" ^^-r"},
    {"word_after_glued_quote", u"\"a\"b", 1, u"b"},
    {"past_the_last_word", u"a b  ", 2, nullptr},
    {"null_line", nullptr, 0, nullptr},
};

TEST_F(SplitTest, FindTypedArgument) {
  for (const TYPED_ROW& row : TYPED_ROWS) {
    SCOPED_TRACE(row.name);
    const CHAR16* found = FindTypedArgument(row.line, row.index);
    if (row.rest == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      // Stops here on null, which must not reach the string constructor below.
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(std::u16string(found), row.rest);
    }
  }
}

}  // namespace

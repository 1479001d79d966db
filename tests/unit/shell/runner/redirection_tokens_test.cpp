/*
 * Checks how redirections are taken off a command line. Each row goes through
 * FindRedirectionTargets, which cuts the line in place and fills one target for each of the three
 * streams; Describe turns a target into short text to compare with the row. BlankOutQuotes is
 * tested by itself, as the step that hides quoted text while leaving its length alone.
 */
#include "Application/Shell/runner/redirection_tokens.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a line comes to: the status, the line as cut, and each stream's target written as
// "file" or "v:name", with "+" for an append and "a" for ASCII ("" for none).
struct TOKENS_ROW {
  const char* name;
  const CHAR16* line;
  EFI_STATUS status;
  const CHAR16* cut;
  const char16_t* input;
  const char16_t* output;
  const char16_t* error;
};

std::u16string Describe(const REDIRECTION_TARGET& Target) {
  std::u16string text;
  if (Target.File != nullptr) text = Target.File;
  if (Target.Variable != nullptr) text = u"v:" + std::u16string(Target.Variable);
  // Without a file or variable the flags say nothing, so the text stays empty whatever they hold.
  if (text.empty()) return text;
  if (Target.Append) text += u"+";
  if (!Target.Unicode) text += u"a";
  return text;
}

// In "ls 2>a e.txt >>a o.txt" the cut leaves ls, standard error gets e.txt as ASCII, and standard
// output gets o.txt as an ASCII append. The cut is made even when the status is an error, but then
// no target is left. Repeating the same token gives EFI_NOT_FOUND, while two different file tokens
// for one stream give EFI_INVALID_PARAMETER.
const TOKENS_ROW TOKENS_ROWS[] = {
    {"no_token", u"echo a>b", EFI_SUCCESS, u"echo a>b", u"", u"", u""},
    {"stdout_ucs2", u"ls > a.txt", EFI_SUCCESS, u"ls", u"", u"a.txt", u""},
    {"stdout_ascii", u"ls >a a.txt", EFI_SUCCESS, u"ls", u"", u"a.txta", u""},
    {"stdout_append_forms", u"ls 1>> a.txt", EFI_SUCCESS, u"ls", u"", u"a.txt+", u""},
    {"ascii_appends", u"ls 1>>a a.txt", EFI_SUCCESS, u"ls", u"", u"a.txt+a", u""},
    {"stderr_forms", u"ls 2>a e.txt >>a o.txt", EFI_SUCCESS, u"ls", u"", u"o.txt+a", u"e.txta"},
    {"variables", u"ls >v out 2>>v err", EFI_SUCCESS, u"ls", u"", u"v:out", u"v:err+"},
    {"input_forms", u"cat <a in.txt", EFI_SUCCESS, u"cat", u"in.txta", u"", u""},
    {"input_variable", u"cat <v text", EFI_SUCCESS, u"cat", u"v:text", u"", u""},
    {"words_after_a_target_go", u"echo a > f.txt b c", EFI_SUCCESS, u"echo a", u"", u"f.txt", u""},
    {"quoted_token_is_text", u"echo \"a > b\"", EFI_SUCCESS, u"echo \"a > b\"", u"", u"", u""},
    {"caret_quote_is_no_quote", u"echo ^\" > b", EFI_SUCCESS, u"echo ^\"", u"", u"b", u""},
    {"quoted_target", u"echo a > \"my file\" x", EFI_SUCCESS, u"echo a", u"", u"my file", u""},
    {"unclosed_quote_takes_the_rest", u"echo a > \"my file", EFI_SUCCESS, u"echo a", u"",
     u"my file", u""},
    {"extra_blanks_before_a_target", u"echo x >>   log.txt", EFI_SUCCESS, u"echo x", u"",
     u"log.txt+", u""},
    {"cut_at_the_first_token", u"echo a 2> e > o", EFI_SUCCESS, u"echo a", u"", u"o", u"e"},
    {"given_twice", u"echo a > b > c", EFI_NOT_FOUND, u"echo a", u"", u"", u""},
    {"two_files_for_one_stream", u"echo a > b 1> c", EFI_INVALID_PARAMETER, u"echo a", u"", u"",
     u""},
    {"file_and_variable", u"echo a > b >v c", EFI_INVALID_PARAMETER, u"echo a", u"", u"", u""},
    {"empty_target", u"echo a >  \"\"", EFI_INVALID_PARAMETER, u"echo a", u"", u"", u""},
    {"target_inside_another_token", u"echo x > 2> y", EFI_INVALID_PARAMETER, u"echo x", u"", u"",
     u""},
    {"alternatives_after_the_first", u"echo a 1>>v x >v y", EFI_SUCCESS, u"echo a", u"", u"v:x+",
     u""},
};

class RedirectionTokensTest : public ::testing::TestWithParam<TOKENS_ROW> {};

TEST_P(RedirectionTokensTest, CutsTheLineAndFindsTheTargets) {
  const TOKENS_ROW& row = GetParam();
  // The call writes into the line, so it gets a copy of the row's literal.
  std::u16string line = row.line;
  // As long as the line plus its terminator. It stays in scope until the targets have been
  // described.
  std::u16string copy(line.size() + 1, u'\0');
  REDIRECTION_TARGETS targets;
  EXPECT_EQ(FindRedirectionTargets(line.data(), copy.data(), &targets), row.status);
  // Cutting through data() leaves the string's size unchanged, so c_str() is used to read up to
  // the new terminator.
  EXPECT_EQ(std::u16string(line.c_str()), std::u16string(row.cut));
  EXPECT_EQ(Describe(targets.Stream[REDIRECTED_STDIN]), row.input);
  EXPECT_EQ(Describe(targets.Stream[REDIRECTED_STDOUT]), row.output);
  EXPECT_EQ(Describe(targets.Stream[REDIRECTED_STDERR]), row.error);
}

INSTANTIATE_TEST_SUITE_P(Lines, RedirectionTokensTest, ::testing::ValuesIn(TOKENS_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlankOutQuotesTest, BlanksBetweenQuotesOnly) {
  // A caret before a quote outside quotes opens nothing; inside quotes the pair is quoted text.
  std::u16string text = u"a \"b c\" ^\"d e \"f^\"g\" h";
  BlankOutQuotes(text.data());
  // The quotes stay and each character between them becomes one blank, so positions still match
  // the original: f^"g turns into four blanks. The escaped quote before d opens nothing, and d e
  // is kept.
  EXPECT_EQ(text, u"a \"   \" ^\"d e \"    \" h");
}

}  // namespace

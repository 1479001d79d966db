// Where a false `if` sends its script: past its block to the line after its own `else`, or
// after its `endif`, whatever blocks are nested inside.
#include "commands/level1/if_else_endif.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/command_library_fixture.h"
#include "fixtures/script_lines.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/script_stack.h"

namespace {

// The index expected when the script has no line left to run, as after an `endif` on the last
// line.
constexpr int HEAD = SCRIPT_RAN_OUT;

// now_current counts lines from zero, so in "to_after_endif" 3 means the line "after". When moved
// is false it stays 0, the `if` itself.
struct SKIP_ROW {
  const char* name;
  std::vector<std::u16string> lines;  // the `if` is the first
  bool moved;
  int now_current;
};

class SkipBlockTest : public CommandLibraryTest, public ::testing::WithParamInterface<SKIP_ROW> {
 protected:
  // The record is released while the fixture below is still set up, so this has to come before the
  // base TearDown.
  void TearDown() override {
    FreeScriptRecord(script);
    CommandLibraryTest::TearDown();
  }
  void Build(const std::vector<std::u16string>& lines) { script = NewScriptOfLines(lines); }
  int IndexOfCurrent() const { return IndexOfCurrentLine(script); }
  SCRIPT_RECORD* script = nullptr;
};

TEST_P(SkipBlockTest, SkipsTheFalseBlock) {
  const SKIP_ROW& row = GetParam();
  Build(row.lines);
  EXPECT_EQ(SkipToElseOrEndif(script) != FALSE, row.moved);
  EXPECT_EQ(IndexOfCurrent(), row.now_current);
}

// In "past_a_nested_else" the `else` at index 3 belongs to the inner `if` and is passed over; the
// one at 6 matches, so the script goes on at 7. In "no_end" the only `endif` closes the inner
// block, so the outer one is unclosed and the current line must not move. "endif x" still closes a
// block, while "echo else" is no `else`.
INSTANTIATE_TEST_SUITE_P(
    Blocks, SkipBlockTest,
    ::testing::Values(
        SKIP_ROW{"to_after_endif", {u"if a", u"say", u"endif", u"after"}, true, 3},
        SKIP_ROW{"to_after_else", {u"if a", u"say", u"else", u"other", u"endif"}, true, 3},
        SKIP_ROW{"past_a_nested_else",
                 {u"if a", u"if b", u"x", u"else", u"y", u"endif", u"else", u"z", u"endif"},
                 true,
                 7},
        SKIP_ROW{
            "nested_without_else", {u"if a", u"if b", u"endif", u"x", u"endif", u"after"}, true, 5},
        SKIP_ROW{"endif_last_runs_the_script_out", {u"if a", u"x", u"endif"}, true, HEAD},
        SKIP_ROW{"statements_without_regard_to_case_and_indented",
                 {u"if a", u"\tIF b", u"  ENDIF", u"\tElse\t", u"x"},
                 true,
                 4},
        SKIP_ROW{"only_the_first_word_counts", {u"if a", u"echo else", u"endif x"}, true, HEAD},
        SKIP_ROW{"no_end", {u"if a", u"say", u"if b", u"endif"}, false, 0},
        SKIP_ROW{"nothing_after_it", {u"if a"}, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With no script there is nothing to move, and the answer is FALSE as for a block without an end.
TEST_F(CommandLibraryTest, SkipToElseOrEndifWithoutAScript) {
  EXPECT_FALSE(SkipToElseOrEndif(nullptr));
}

}  // namespace

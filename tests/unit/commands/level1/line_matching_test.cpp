/*
 * Runs the script line search over small scripts and checks its two results: whether a line
 * matched, and where the script's current line stands afterwards. Each row builds a script, marks
 * one line as the caller, passes a named set of search parameters to SeekMatchingLine and reads
 * the position back as an index. Build has to come before the search, because the record exists
 * only from then until TearDown frees it. A last test calls the search with no script at all.
 */
#include "commands/level1/line_matching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/command_library_fixture.h"
#include "fixtures/script_lines.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/script_stack.h"

namespace {

// How a flow statement calls the search (the callers' table).
struct SEARCH {
  // Gives the direction: ListNext walks down the script, ListPrevious walks up.
  LIST_WALKER walker;
  // Closes a block as seen in the walking direction. At depth zero it is the match when a
  // statement is sought; deeper down it only lowers the depth.
  const CHAR16* end_word;
  // Opens a nested block and raises the depth, so that the block's own end word is passed over.
  const CHAR16* start_word;
  // On a match the line after it becomes current: with endfor at index 1, the script goes on at 2.
  BOOLEAN move_after;
  // Only answers whether a match exists; CurrentLine stays put even when move_after is set too.
  BOOLEAN check_only;
  // At the end of the list the search goes on from the other end, up to the calling line.
  BOOLEAN wrap;
};
// A goto seeks a label, so its two words serve only to track depth. A label between for and endfor
// lies at depth one and is not found from outside the loop.
constexpr SEARCH GOTO{ListNext, u"endfor", u"for", FALSE, FALSE, TRUE};
constexpr SEARCH ELSE_MOVE{ListNext, u"endif", u"if", FALSE, FALSE, FALSE};
constexpr SEARCH IF_CHECK{ListNext, u"endif", u"if", TRUE, TRUE, FALSE};
constexpr SEARCH FOR_LOOP_END{ListNext, u"endfor", u"for", TRUE, FALSE, FALSE};
// Walking up swaps the roles of the words. From index 3 of for, for, endfor, endfor, the endfor at
// 2 raises the depth to 1, the for at 1 lowers it to 0, and the for at 0 matches.
constexpr SEARCH ENDFOR{ListPrevious, u"for", u"endfor", FALSE, FALSE, FALSE};
constexpr SEARCH ENDIF_CHECK{ListPrevious, u"if", u"endif", FALSE, TRUE, FALSE};

// The index that stands for the list head, when no line is left to run.
constexpr int HEAD = SCRIPT_RAN_OUT;

struct MATCH_ROW {
  const char* name;
  std::vector<std::u16string> lines;
  int current;  // the calling line
  SEARCH search;
  const CHAR16* label;  // NULL: a statement is sought
  bool found;
  // For a search that fails this equals current, since only a match may move the script.
  int now_current;  // CurrentLine afterwards
};

class LineMatchingTest : public CommandLibraryTest,
                         public ::testing::WithParamInterface<MATCH_ROW> {
 protected:
  void TearDown() override {
    FreeScriptRecord(script);
    CommandLibraryTest::TearDown();
  }
  void Build(const std::vector<std::u16string>& lines, int current) {
    script = NewScriptOfLines(lines, current);
  }
  int IndexOfCurrent() const { return IndexOfCurrentLine(script); }
  // Owned by the fixture once Build has run. A second Build in one test would lose the first
  // record.
  SCRIPT_RECORD* script = nullptr;
};

TEST_P(LineMatchingTest, FindsTheLineThatMatchesAtDepthZero) {
  const MATCH_ROW& row = GetParam();
  Build(row.lines, row.current);
  const SEARCH& s = row.search;
  EXPECT_EQ(SeekMatchingLine(s.walker, s.end_word, s.start_word, row.label, script, s.move_after,
                             s.check_only, s.wrap),
            row.found);
  EXPECT_EQ(IndexOfCurrent(), row.now_current);
}

// In nested_blocks_are_skipped the inner if raises the depth to 1, its endif at index 2 brings it
// back to 0, and the endif at 4 matches. In depth_never_below_zero two stray endfor lines must
// leave the depth at 0; counted down to -2 they would hide the label at index 3. A tab is trimmed
// at either end of a line but does not separate words, so "endif\tx" is no endif.
INSTANTIATE_TEST_SUITE_P(
    Searches, LineMatchingTest,
    ::testing::Values(
        MATCH_ROW{"goto_prefers_the_label_after_it",
                  {u":here", u"goto here", u":here"},
                  1,
                  GOTO,
                  u":here",
                  true,
                  2},
        MATCH_ROW{"goto_wraps_to_a_label_before_it",
                  {u":top", u"say", u"goto top"},
                  2,
                  GOTO,
                  u":top",
                  true,
                  0},
        MATCH_ROW{"label_without_regard_to_case_and_first_word_only",
                  {u"goto Done", u"say x", u"  :done # the end"},
                  0,
                  GOTO,
                  u":Done",
                  true,
                  2},
        MATCH_ROW{"tab_indented_label", {u"goto x", u"\t:x"}, 0, GOTO, u":x", true, 1},
        MATCH_ROW{"label_inside_a_later_loop_is_not_found",
                  {u"goto in", u"for %a in x", u":in", u"endfor"},
                  0,
                  GOTO,
                  u":in",
                  false,
                  0},
        MATCH_ROW{"label_earlier_in_the_same_loop_body_is_not_found",
                  {u"for %a in x", u":top", u"say", u"goto top", u"endfor"},
                  3,
                  GOTO,
                  u":top",
                  false,
                  3},
        MATCH_ROW{"label_after_the_loop_is_found_from_its_body",
                  {u"for %a in x", u"goto out", u"endfor", u":out"},
                  1,
                  GOTO,
                  u":out",
                  true,
                  3},
        MATCH_ROW{"depth_never_below_zero",
                  {u"goto x", u"endfor", u"endfor", u":x"},
                  0,
                  GOTO,
                  u":x",
                  true,
                  3},
        MATCH_ROW{
            "the_calling_line_is_never_tested", {u"say", u":x goto x"}, 1, GOTO, u":x", false, 1},
        MATCH_ROW{"nested_blocks_are_skipped",
                  {u"if a", u"if b", u"endif", u"else", u"endif"},
                  0,
                  ELSE_MOVE,
                  nullptr,
                  true,
                  4},
        MATCH_ROW{"statements_without_regard_to_case",
                  {u"if a", u"EndIf"},
                  0,
                  ELSE_MOVE,
                  nullptr,
                  true,
                  1},
        // Indented with tabs, a statement runs, so the search must see it.
        MATCH_ROW{"tab_indented_statement", {u"if a", u"\tendif"}, 0, ELSE_MOVE, nullptr, true, 1},
        MATCH_ROW{
            "trailing_tab_after_the_word", {u"if a", u"endif\t"}, 0, ELSE_MOVE, nullptr, true, 1},
        MATCH_ROW{"tab_inside_does_not_end_the_word",
                  {u"if a", u"endif\tx"},
                  0,
                  ELSE_MOVE,
                  nullptr,
                  false,
                  0},
        MATCH_ROW{"check_only_leaves_the_current_line",
                  {u"if a", u"say", u"endif"},
                  0,
                  IF_CHECK,
                  nullptr,
                  true,
                  0},
        MATCH_ROW{"no_wrap_without_asking", {u"endif", u"if a"}, 1, IF_CHECK, nullptr, false, 1},
        MATCH_ROW{"move_after_the_last_line_runs_the_script_out",
                  {u"for %a in x", u"endfor"},
                  0,
                  FOR_LOOP_END,
                  nullptr,
                  true,
                  HEAD},
        MATCH_ROW{"move_after_to_the_next_line",
                  {u"for %a in x", u"endfor", u"say"},
                  0,
                  FOR_LOOP_END,
                  nullptr,
                  true,
                  2},
        MATCH_ROW{"backward_over_nested_loops",
                  {u"for %a", u"for %b", u"endfor", u"endfor"},
                  3,
                  ENDFOR,
                  nullptr,
                  true,
                  0},
        MATCH_ROW{"backward_check_finds_the_if",
                  {u"if a", u"say", u"endif"},
                  2,
                  ENDIF_CHECK,
                  nullptr,
                  true,
                  2},
        MATCH_ROW{"backward_without_an_if", {u"say", u"endif"}, 1, ENDIF_CHECK, nullptr, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The null record has to be noticed before any line is read, with wrapping asked for as well.
TEST_F(CommandLibraryTest, SeekMatchingLineWithoutAScriptFindsNothing) {
  EXPECT_FALSE(SeekMatchingLine(ListNext, u"endif", u"if", nullptr, nullptr, FALSE, FALSE, TRUE));
}

}  // namespace

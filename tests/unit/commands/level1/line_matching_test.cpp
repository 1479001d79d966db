#include "commands/level1/line_matching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/command_library_fixture.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/script_stack.h"

namespace {

// How a flow statement calls the search (the callers' table).
struct SEARCH {
  LIST_WALKER walker;
  const CHAR16* end_word;
  const CHAR16* start_word;
  BOOLEAN move_after;
  BOOLEAN check_only;
  BOOLEAN wrap;
};
constexpr SEARCH kGoto{ListNext, u"endfor", u"for", FALSE, FALSE, TRUE};
constexpr SEARCH kElseMove{ListNext, u"endif", u"if", FALSE, FALSE, FALSE};
constexpr SEARCH kIfCheck{ListNext, u"endif", u"if", TRUE, TRUE, FALSE};
constexpr SEARCH kForLoopEnd{ListNext, u"endfor", u"for", TRUE, FALSE, FALSE};
constexpr SEARCH kEndfor{ListPrevious, u"for", u"endfor", FALSE, FALSE, FALSE};
constexpr SEARCH kEndifCheck{ListPrevious, u"if", u"endif", FALSE, TRUE, FALSE};

constexpr int kHead = -1;  // CurrentLine is the lines' head: the script has run out

struct MATCH_ROW {
  const char* name;
  std::vector<std::u16string> lines;
  int current;  // the calling line
  SEARCH search;
  const CHAR16* label;  // NULL: a statement is sought
  bool found;
  int now_current;  // CurrentLine afterwards
};

class LineMatchingTest : public CommandLibraryTest,
                         public ::testing::WithParamInterface<MATCH_ROW> {
 protected:
  void TearDown() override {
    FreeScriptRecord(script_);
    CommandLibraryTest::TearDown();
  }
  void Build(const std::vector<std::u16string>& lines, int current) {
    script_ = static_cast<SCRIPT_RECORD*>(PoolAllocateZeroed(sizeof(SCRIPT_RECORD)));
    InitializeListHead(&script_->Lines);
    InitializeListHead(&script_->Variables);
    script_->CurrentLine = &script_->Lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto* line = static_cast<SCRIPT_LINE*>(PoolAllocateZeroed(sizeof(SCRIPT_LINE)));
      line->LineNumber = i + 1;
      line->Text = WideDuplicate(lines[i].c_str());
      InsertTailList(&script_->Lines, &line->Link);
      if (static_cast<int>(i) == current) script_->CurrentLine = &line->Link;
    }
  }
  int IndexOfCurrent() const {
    int index = 0;
    for (LIST_ENTRY* link = GetFirstNode(&script_->Lines); link != &script_->Lines;
         link = GetNextNode(&script_->Lines, link), ++index)
      if (link == script_->CurrentLine) return index;
    return kHead;
  }
  SCRIPT_RECORD* script_ = nullptr;
};

TEST_P(LineMatchingTest, FindsTheLineThatMatchesAtDepthZero) {
  const MATCH_ROW& row = GetParam();
  Build(row.lines, row.current);
  const SEARCH& s = row.search;
  EXPECT_EQ(SeekMatchingLine(s.walker, s.end_word, s.start_word, row.label, script_, s.move_after,
                             s.check_only, s.wrap),
            row.found);
  EXPECT_EQ(IndexOfCurrent(), row.now_current);
}

INSTANTIATE_TEST_SUITE_P(
    Searches, LineMatchingTest,
    ::testing::Values(
        MATCH_ROW{"goto_prefers_the_label_after_it",
                  {u":here", u"goto here", u":here"}, 1, kGoto, u":here", true, 2},
        MATCH_ROW{"goto_wraps_to_a_label_before_it",
                  {u":top", u"say", u"goto top"}, 2, kGoto, u":top", true, 0},
        MATCH_ROW{"label_without_regard_to_case_and_first_word_only",
                  {u"goto Done", u"say x", u"  :done # the end"}, 0, kGoto, u":Done", true, 2},
        MATCH_ROW{"tab_indented_label",
                  {u"goto x", u"\t:x"}, 0, kGoto, u":x", true, 1},
        MATCH_ROW{"label_inside_a_later_loop_is_not_found",
                  {u"goto in", u"for %a in x", u":in", u"endfor"}, 0, kGoto, u":in", false, 0},
        MATCH_ROW{"label_earlier_in_the_same_loop_body_is_not_found",
                  {u"for %a in x", u":top", u"say", u"goto top", u"endfor"}, 3, kGoto, u":top",
                  false, 3},
        MATCH_ROW{"label_after_the_loop_is_found_from_its_body",
                  {u"for %a in x", u"goto out", u"endfor", u":out"}, 1, kGoto, u":out", true, 3},
        MATCH_ROW{"depth_never_below_zero",
                  {u"goto x", u"endfor", u"endfor", u":x"}, 0, kGoto, u":x", true, 3},
        MATCH_ROW{"the_calling_line_is_never_tested",
                  {u"say", u":x goto x"}, 1, kGoto, u":x", false, 1},
        MATCH_ROW{"nested_blocks_are_skipped",
                  {u"if a", u"if b", u"endif", u"else", u"endif"}, 0, kElseMove, nullptr, true, 4},
        MATCH_ROW{"statements_without_regard_to_case",
                  {u"if a", u"EndIf"}, 0, kElseMove, nullptr, true, 1},
        // Indented with tabs, a statement runs, so the search must see it.
        MATCH_ROW{"tab_indented_statement",
                  {u"if a", u"\tendif"}, 0, kElseMove, nullptr, true, 1},
        MATCH_ROW{"trailing_tab_after_the_word",
                  {u"if a", u"endif\t"}, 0, kElseMove, nullptr, true, 1},
        MATCH_ROW{"tab_inside_does_not_end_the_word",
                  {u"if a", u"endif\tx"}, 0, kElseMove, nullptr, false, 0},
        MATCH_ROW{"check_only_leaves_the_current_line",
                  {u"if a", u"say", u"endif"}, 0, kIfCheck, nullptr, true, 0},
        MATCH_ROW{"no_wrap_without_asking",
                  {u"endif", u"if a"}, 1, kIfCheck, nullptr, false, 1},
        MATCH_ROW{"move_after_the_last_line_runs_the_script_out",
                  {u"for %a in x", u"endfor"}, 0, kForLoopEnd, nullptr, true, kHead},
        MATCH_ROW{"move_after_to_the_next_line",
                  {u"for %a in x", u"endfor", u"say"}, 0, kForLoopEnd, nullptr, true, 2},
        MATCH_ROW{"backward_over_nested_loops",
                  {u"for %a", u"for %b", u"endfor", u"endfor"}, 3, kEndfor, nullptr, true, 0},
        MATCH_ROW{"backward_check_finds_the_if",
                  {u"if a", u"say", u"endif"}, 2, kEndifCheck, nullptr, true, 2},
        MATCH_ROW{"backward_without_an_if",
                  {u"say", u"endif"}, 1, kEndifCheck, nullptr, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLibraryTest, SeekMatchingLineWithoutAScriptFindsNothing) {
  EXPECT_FALSE(SeekMatchingLine(ListNext, u"endif", u"if", nullptr, nullptr, FALSE, FALSE, TRUE));
}

}  // namespace

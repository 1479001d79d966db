// What `for` loops over: the shape and values of run ranges, the items of an in loop kept in
// the loop's state, and the index variable's name.
#include "commands/level1/for_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/command_library_fixture.h"
#include "kit/memory/pool.h"

namespace {

class ForItemsTest : public CommandLibraryTest {};

// Used for trace labels only: a character above 0x7F becomes '?', so two different texts can
// narrow to the same label.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// The three numbers are read only when good is true; a refused row leaves them at zero and is
// checked for untouched outputs instead.
struct RANGE_ROW {
  const char* name;
  const CHAR16* range;
  bool good;
  INT64 current = 0, end = 0, step = 0;
};

// WithParamInterface is used instead of TestWithParam because ForItemsTest already brings in
// ::testing::Test, and a second base of that type would be ambiguous.
class RangeTest : public ForItemsTest, public ::testing::WithParamInterface<RANGE_ROW> {};

TEST_P(RangeTest, ReadsTheRange) {
  const RANGE_ROW& row = GetParam();
  // No row expects 77, so a refused range that writes an output, or a good one that leaves an
  // output unset, makes the test fail.
  INT64 current = 77, end = 77, step = 77;
  const EFI_STATUS status = ParseRunRange(row.range, &current, &end, &step);
  if (!row.good) {
    EXPECT_EQ(status, EFI_INVALID_PARAMETER);
    EXPECT_EQ(current, 77);
    EXPECT_EQ(end, 77);
    EXPECT_EQ(step, 77);
    return;
  }
  ASSERT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(current, row.current);
  EXPECT_EQ(end, row.end);
  EXPECT_EQ(step, row.step);
}

// Without a third number the step follows the bounds: 1 when the start is below the end, otherwise
// -1, so "(1 1)" gives -1. A given step is kept even when it points away from the end, as -2 in
// "(1 5 -2)", but zero is refused. A bound has at most six digits, its sign not counted. "1F" is
// read as hexadecimal 31, while "1O" ends in a letter that is no hex digit and spoils the range.
// Blanks may stand before the closing parenthesis after the second number, but not after a step.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeTest,
    ::testing::Values(RANGE_ROW{"up", u"(1 3)", true, 1, 3, 1},
                      RANGE_ROW{"down", u"(3 1)", true, 3, 1, -1},
                      RANGE_ROW{"equal_counts_down", u"(1 1)", true, 1, 1, -1},
                      RANGE_ROW{"with_step", u"(0 10 5)", true, 0, 10, 5},
                      RANGE_ROW{"step_against_the_direction", u"(1 5 -2)", true, 1, 5, -2},
                      RANGE_ROW{"negative_bounds", u"(-3 -1)", true, -3, -1, 1},
                      RANGE_ROW{"hexadecimal", u"(0x10 0x12)", true, 16, 18, 1},
                      RANGE_ROW{"hex_digits_after_a_digit", u"(1F 20)", true, 31, 20, -1},
                      RANGE_ROW{"six_digits", u"(1 999999)", true, 1, 999999, 1},
                      RANGE_ROW{"blanks_inside", u"(  1   2 )", true, 1, 2, 1},
                      RANGE_ROW{"blanks_after_the_parenthesis", u"(1 2)  ", true, 1, 2, 1},
                      RANGE_ROW{"seven_digits", u"(1 1000000)", false},
                      RANGE_ROW{"seven_digits_with_sign", u"(-1000000 1)", false},
                      RANGE_ROW{"no_parentheses", u"1 5", false},
                      RANGE_ROW{"no_closing_parenthesis", u"(1 5", false},
                      RANGE_ROW{"word_after_the_parenthesis", u"(1 5) x", false},
                      RANGE_ROW{"blank_after_the_step", u"(1 5 2 )", false},
                      RANGE_ROW{"fourth_number", u"(1 5 2 3)", false},
                      RANGE_ROW{"no_end", u"(1)", false}, RANGE_ROW{"empty", u"()", false},
                      RANGE_ROW{"letter_first", u"(a 5)", false},
                      RANGE_ROW{"sign_alone", u"(- 5)", false},
                      RANGE_ROW{"step_of_zero_never_ends", u"(1 5 0)", false},
                      RANGE_ROW{"bound_that_is_no_number", u"(1 1O)", false},
                      RANGE_ROW{"comma_between", u"(1,5 9)", false},
                      RANGE_ROW{"parenthesis_inside", u"(1 (5)", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the shape of the first word counts: "123456 7" passes because its first word has six
// digits, "1234567 8" fails with seven. Passing does not make the word a number, as "1zzzzz"
// shows; ParseRunRange still has to read the value.
TEST_F(ForItemsTest, LoopBoundShape) {
  const struct {
    const CHAR16* text;
    bool looks;
  } rows[] = {
      {u"1", true},        {u"-1", true},       {u"999999", true},     {u"-999999", true},
      {u"1000000", false}, {u"123456 7", true}, {u"1234567 8", false}, {u"0x10", true},
      {u"x10", false},     {u"-", false},       {u"", false},          {nullptr, false},
      {u" 1", false},      {u"1zzzzz", true},
  };
  for (const auto& row : rows) {
    // A std::u16string cannot be built from a null pointer, so the null row gets its label here.
    SCOPED_TRACE(row.text != nullptr ? Narrow(row.text) : "NULL");
    EXPECT_EQ(LooksLikeLoopBound(row.text) != FALSE, row.looks);
  }
}

// Either case of letter is accepted, but a digit, an underscore and a letter outside ASCII are
// not; null and empty words are refused as well.
TEST_F(ForItemsTest, IndexVariableIsAPercentSignAndOneLetter) {
  const struct {
    const CHAR16* word;
    bool good;
  } rows[] = {{u"%a", true},  {u"%Z", true}, {u"a", false}, {u"%ab", false},  {u"%_", false},
              {u"%1", false}, {u"%", false}, {u"", false},  {nullptr, false}, {u"%\u00e9", false}};
  for (const auto& row : rows) EXPECT_EQ(IsIndexVariableName(row.word) != FALSE, row.good);
}

// Items come back exactly as they went in, whatever they hold: the state does not mark their
// ends with quotes that an item may hold itself.
TEST_F(ForItemsTest, ItemsComeBackAsTheyWentIn) {
  const struct {
    const char* name;
    std::vector<std::u16string> items;
  } rows[] = {
      {"plain", {u"a", u"b", u"c"}},
      {"one", {u"x"}},
      {"none", {}},
      {"empty_items", {u"first", u"", u""}},
      {"empty_first", {u"", u"b"}},
      {"blanks", {u"two words", u" lead", u"trail "}},
      {"quotes", {u"a\"b", u"\"", u"x\"", u"\"y"}},
      {"quote_blank_quote", {u"a\" \"b", u"c"}},
      {"long", {std::u16string(300, u'z'), u"after"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The "none" row appends nothing, so NewInLoopState and FreeForItems both have to accept this
    // zeroed list.
    FOR_ITEM_LIST list{};
    for (const std::u16string& item : row.items) ASSERT_TRUE(AppendForItem(&list, item.c_str()));
    FOR_LOOP_STATE* state = NewInLoopState(u"%a", list);
    // The list is freed before the first item is taken, so the state must hold its own copy of the
    // texts.
    FreeForItems(&list);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->Signature, FOR_LOOP_SIGNATURE);
    // An in loop keeps a step of zero, the one step ParseRunRange refuses for a run loop.
    EXPECT_EQ(state->Step, 0);
    EXPECT_EQ(std::u16string(state->VariableName), u"%a");
    // The first round reads the state as it was created, the second after RestartForItems, which
    // must lead back to the first item.
    for (int round = 0; round < 2; ++round) {
      std::vector<std::u16string> got;
      const CHAR16* item = nullptr;
      while (TakeNextForItem(state, &item)) got.push_back(item);
      EXPECT_EQ(got, row.items) << "round " << round;
      EXPECT_FALSE(TakeNextForItem(state, &item));
      RestartForItems(state);
    }
    PoolFree(state);
  }
}

TEST_F(ForItemsTest, ARunLoopKeepsOnlyItsName) {
  FOR_LOOP_STATE* state = NewRunLoopState(u"%n");
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(std::u16string(state->VariableName), u"%n");
  EXPECT_EQ(state->Cursor, nullptr);
  const CHAR16* item = nullptr;
  EXPECT_FALSE(TakeNextForItem(state, &item));
  // NewRunLoopState receives only the name; the range is filled in afterwards by whoever creates
  // the loop.
  state->Current = 1;
  state->End = 3;
  state->Step = 1;
  RestartForItems(state);
  EXPECT_EQ(state->Cursor, nullptr) << "a run loop has no items to go back to";
  PoolFree(state);
}

// The end value itself still belongs to the loop. With a positive step the loop is past once
// Current exceeds End, with a negative one once Current is below it. So a range such as 1 to 5
// with step -2 is past before its first pass, instead of counting away from its end.
TEST_F(ForItemsTest, RunLoopIsPastItsEndInTheDirectionOfItsStep) {
  const struct {
    INT64 current, end, step;
    bool past;
  } rows[] = {{3, 3, 1, false}, {4, 3, 1, true},  {3, 3, -1, false},
              {2, 3, -1, true}, {1, 5, -2, true}, {5, 1, 2, true}};
  for (const auto& row : rows) {
    FOR_LOOP_STATE state{};
    state.Current = row.current;
    state.End = row.end;
    state.Step = row.step;
    EXPECT_EQ(RunLoopIsPast(state) != FALSE, row.past);
  }
}

// A lone closing bracket is enough to make a word a pattern, as "x]" shows; a percent sign or an
// opening parenthesis is not.
TEST_F(ForItemsTest, PatternWords) {
  for (const CHAR16* word : {u"*.nsh", u"a?.txt", u"[ab].log", u"x]"})
    EXPECT_TRUE(IsForPatternWord(word));
  for (const CHAR16* word : {u"a.txt", u"", u"%a", u"(1"}) EXPECT_FALSE(IsForPatternWord(word));
}

// Growing the list may fail at any step; the list is then freed and empty, never half kept.
TEST_F(ForItemsTest, AnItemListThatCannotGrowIsFreed) {
  FOR_ITEM_LIST list{};
  // The reset overwrites the list without freeing it. That leaks nothing only because a failed
  // append has already released the text and a full run calls FreeForItems itself.
  SweepAllocationFailures([&] { list = FOR_ITEM_LIST{}; },
                          [&] {
                            for (int i = 0; i < 40; ++i)
                              if (!AppendForItem(&list, u"an item of some length")) return false;
                            FreeForItems(&list);
                            return true;
                          },
                          [] {},
                          [&] {
                            EXPECT_EQ(list.Text, nullptr);
                            EXPECT_EQ(list.Length, 0u);
                          });
}

// Both arguments are well formed, so the failures can come only from memory. The failure is armed
// again before the second call, so that NewRunLoopState meets it on its own first allocation.
TEST_F(ForItemsTest, RangesWithoutMemory) {
  INT64 current = 0, end = 0, step = 0;
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(ParseRunRange(u"(1 5)", &current, &end, &step), EFI_OUT_OF_RESOURCES);
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(NewRunLoopState(u"%a"), nullptr);
  NeverFailAllocations();
}

}  // namespace

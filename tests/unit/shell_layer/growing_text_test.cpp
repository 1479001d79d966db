/*
 * Checks text in pool memory that grows while pieces are appended to it or put in front of it.
 * Table rows send a series of pieces into one text and compare the returned pointer with the
 * caller's slot and the tracked size with the expected one after each call. That size is the
 * buffer's size in bytes, carried from call to call so that the next one knows whether the piece
 * still fits. Separate tests cover calls without a size slot and a failing allocation.
 */
#include "support/shell_layer/growing_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fixtures/pool_checked_fixture.h"
#include "kit/memory/pool.h"

namespace {

struct APPEND {
  const CHAR16* source;
  UINTN count;
  UINTN tracked_size;  // expected after the append
};
struct GROWING_ROW {
  const char* name;
  std::vector<APPEND> appends;
  const CHAR16* text;
};

class GrowingTextTest : public PoolCheckedTest,
                        public ::testing::WithParamInterface<GROWING_ROW> {};

TEST_P(GrowingTextTest, GrowsInStepsAndAppends) {
  CHAR16* text = nullptr;
  UINTN size = 0;
  for (const APPEND& append : GetParam().appends) {
    CHAR16* result = AppendGrowingText(&text, &size, append.source, append.count);
    EXPECT_EQ(result, text);
    EXPECT_EQ(size, append.tracked_size);
  }
  // A string cannot be built from a null pointer, so a missing text is compared as a visible
  // marker instead.
  EXPECT_EQ(std::u16string(text != nullptr ? text : u"<NULL>"), GetParam().text);
  PoolFree(text);
}

// "abc" adds 6 bytes, so the buffer grows by 12. "de" makes five characters and a terminator,
// exactly 12 bytes, and still fits. "fgh" needs 18, so another 12 give 24. The step follows the
// requested count even past the source's end: 5 characters asked of "ab" give 20.
const GROWING_ROW GROWING_ROWS[] = {
    {"steps_of_twice_the_added_bytes", {{u"abc", 0, 12}, {u"de", 0, 12}, {u"fgh", 0, 24}},
     u"abcdefgh"},
    {"count_takes_a_prefix", {{u"abcdef", 2, 8}, {u"xyz", 1, 8}}, u"abx"},
    {"count_beyond_the_source", {{u"ab", 5, 20}}, u"ab"},
    {"null_source_changes_nothing", {{u"ab", 0, 8}, {nullptr, 0, 8}}, u"ab"},
    {"empty_source_gives_an_empty_text", {{u"", 0, 2}}, u""},
};
INSTANTIATE_TEST_SUITE_P(Rows, GrowingTextTest, ::testing::ValuesIn(GROWING_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

class GrowingTextAlone : public PoolCheckedTest {};

TEST_F(GrowingTextAlone, WithoutSizeSlotMakesANewText) {
  CHAR16* text = nullptr;
  EXPECT_EQ(std::u16string(AppendGrowingText(&text, nullptr, u"hello", 4)), u"hell");
  PoolFree(text);
}

TEST_F(GrowingTextAlone, OutOfMemoryLeavesNoText) {
  CHAR16* text = nullptr;
  UINTN size = 0;
  ASSERT_NE(AppendGrowingText(&text, &size, u"abc", 0), nullptr);
  // Three characters, nine more and the terminator need 26 bytes, but "abc" left a buffer of 12,
  // so the append must allocate and fails. The old text is given up too, leaving the caller
  // nothing to free.
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(AppendGrowingText(&text, &size, u"defghijkl", 0), nullptr);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(size, 0u);
}

// ---- Putting text in front ----------------------------------------------------------------

struct PREPEND {
  const CHAR16* source;
  UINTN size;          // bytes, 0 for the whole text
  UINTN tracked_size;  // expected after the prepend
};
struct PREPEND_ROW {
  const char* name;
  std::vector<PREPEND> prepends;
  const CHAR16* text;
};
// googletest picks this function up when it prints a parameter, so a failing row shows its name
// instead of raw bytes.
void PrintTo(const PREPEND_ROW& row, std::ostream* out) { *out << row.name; }

class PrependTextTest : public PoolCheckedTest,
                        public ::testing::WithParamInterface<PREPEND_ROW> {};

TEST_P(PrependTextTest, GrowsInStepsAndPrepends) {
  CHAR16* text = nullptr;
  UINTN size = 0;
  for (const PREPEND& prepend : GetParam().prepends) {
    // The size is in bytes, unlike the append's count of characters: 4 takes two characters.
    CHAR16* result = PrependGrowingText(&text, &size, prepend.source, prepend.size);
    EXPECT_EQ(result, text);
    EXPECT_EQ(size, prepend.tracked_size);
  }
  EXPECT_EQ(std::u16string(text != nullptr ? text : u"<NULL>"), GetParam().text);
  PoolFree(text);
}

// A size of 0 counts the source with its terminator: "\" is 4 bytes and gives 8, which holds
// everything up to "\b\" and its terminator. "abc" counts 8 and needs 14 in all, so 16 more give
// 24.
const PREPEND_ROW PREPEND_ROWS[] = {
    // A path built from its last name outwards, as the full-path walk does.
    {"steps_of_twice_the_added_size",
     {{u"\\", 0, 8}, {u"b", 0, 8}, {u"\\", 0, 8}, {u"abc", 0, 24}},
     u"abc\\b\\"},
    {"size_takes_a_prefix", {{u"abcdef", 4, 8}, {u"xyz", 2, 8}}, u"xab"},
    {"size_beyond_the_source", {{u"ab", 20, 40}}, u"ab"},
    {"null_source_changes_nothing", {{u"ab", 0, 12}, {nullptr, 0, 12}}, u"ab"},
};
INSTANTIATE_TEST_SUITE_P(Rows, PrependTextTest, ::testing::ValuesIn(PREPEND_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

class PrependTextAlone : public PoolCheckedTest {};

TEST_F(PrependTextAlone, WithoutSizeSlotGrowsThePoolText) {
  CHAR16* text = nullptr;
  // The starting text is made by an append so that it is pool memory, which the prepend can
  // replace when it grows.
  ASSERT_NE(AppendGrowingText(&text, nullptr, u"world", 0), nullptr);
  EXPECT_EQ(std::u16string(PrependGrowingText(&text, nullptr, u"hello ", 0)), u"hello world");
  PoolFree(text);
}

TEST_F(PrependTextAlone, OutOfMemoryLeavesNoText) {
  CHAR16* text = nullptr;
  UINTN size = 0;
  ASSERT_NE(PrependGrowingText(&text, &size, u"abc", 0), nullptr);
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(PrependGrowingText(&text, &size, u"defghijkl", 0), nullptr);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(size, 0u);
}

}  // namespace

/*
 * Tests the pool helpers for allocating, resizing and duplicating, and the holder that owns their
 * blocks. The blocks belong to the test that asked for them, which gives them back through
 * PoolFree or a PoolHolder. The firmware object of the fixture counts live blocks and can be told
 * to fail an allocation, which is how leaks and the paths without memory become visible.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/pool_checked_fixture.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/string/ascii_string.h"
#include "kit/string/text_conversion.h"
#include "kit/string/wide_string.h"

namespace {

class PoolTest : public PoolCheckedTest {
 protected:
  // The next allocation fails.
  void FailNextAllocation() { firmware.FailAllocationAfter(0); }
};

TEST_F(PoolTest, ResizeKeepsTheCommonPartAndZeroesGrowth) {
  struct Row {
    const char* name;
    const char* old_content;  // NULL: no old block
    UINTN old_size, new_size;
    // A std::string with an explicit length, since the grown and zeroed results contain NUL bytes
    // at which a C string would end.
    std::string result;
  };
  const Row ROWS[] = {
      {"grow", "abcd", 4, 7, std::string("abcd\0\0\0", 7)},
      {"shrink", "abcd", 4, 2, "ab"},
      {"same_size", "abcd", 4, 4, "abcd"},
      {"from_null", nullptr, 4, 3, std::string(3, '\0')},
      {"to_zero", "abcd", 4, 0, ""},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    // Copies exactly old_size bytes without a terminator. In the from_null row there is no block
    // although old_size is 4, so that size must not lead to a read.
    VOID* old = row.old_content ? PoolDuplicate(row.old_content, row.old_size) : nullptr;
    auto* resized = static_cast<char*>(PoolResize(old, row.old_size, row.new_size));
    // Holds for new_size 0 too: resizing to nothing still returns a block that the caller must
    // free, so NULL can only mean failure.
    ASSERT_NE(resized, nullptr);
    // For "grow", 4 bytes are kept and bytes 4 to 6 must be zero; for "shrink", only the first 2
    // are compared.
    EXPECT_EQ(std::string(resized, row.new_size), row.result);
    EXPECT_EQ(firmware.LiveBlocks(), 1u);  // the old block went
    PoolFree(resized);
  }
}

TEST_F(PoolTest, FailedResizeLeavesTheOldBlock) {
  VOID* old = PoolDuplicate("abcd", 4);
  FailNextAllocation();
  // On failure the old block stays with the caller, so the result must not overwrite the only
  // pointer to it; here old is kept for the check at the end.
  EXPECT_EQ(PoolResize(old, 4, 100), nullptr);
  FailNextAllocation();
  EXPECT_EQ(PoolAllocateZeroed(1), nullptr);
  FailNextAllocation();
  EXPECT_EQ(PoolDuplicate("x", 1), nullptr);
  FailNextAllocation();
  EXPECT_EQ(WideDuplicate(u"x"), nullptr);
  FailNextAllocation();
  EXPECT_EQ(DuplicateAsciiAsWide("x"), nullptr);
  // Compared after the last failure, so that none of the failed calls can have touched the old
  // content.
  EXPECT_EQ(std::memcmp(old, "abcd", 4), 0);
  PoolFree(old);
}

TEST_F(PoolTest, AllocateZeroedDuplicateAndFree) {
  auto* zeroed = static_cast<UINT8*>(PoolAllocateZeroed(16));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(zeroed[i], 0) << i;
  PoolFree(zeroed);
  // A null source gives NULL even with a size of 4, not a block of unset bytes.
  EXPECT_EQ(PoolDuplicate(nullptr, 4), nullptr);
  PoolFree(nullptr);
}

TEST_F(PoolTest, TextDuplicates) {
  CHAR16* wide = WideDuplicate(u"abc");
  EXPECT_EQ(std::u16string(wide), u"abc");
  CHAR16* cut = WideDuplicateN(u"abcdef", 2);
  EXPECT_EQ(std::u16string(cut), u"ab");
  CHAR8* narrow = AsciiDuplicate("xyz");
  EXPECT_STREQ(narrow, "xyz");
  // A limit of 0 gives an empty text in a real block, not NULL, so it is freed with the others
  // below.
  CHAR8* narrow_cut = AsciiDuplicateN("xyz", 0);
  EXPECT_STREQ(narrow_cut, "");
  // The byte 0xE9 must widen to U+00E9; widening it as a signed char would give 0xFFE9.
  CHAR16* widened = DuplicateAsciiAsWide("a\xE9");
  EXPECT_EQ(std::u16string(widened), u"a\x00E9");
  // U+4E2D does not fit in ASCII and becomes a question mark, one for the whole character.
  CHAR8* narrowed = DuplicateWideAsAscii(u"a\x4E2D");
  EXPECT_STREQ(narrowed, "a?");
  // The casts bring the two character types to one pointer type, which the braced list needs.
  for (VOID* p : {(VOID*)wide, (VOID*)cut, (VOID*)narrow, (VOID*)narrow_cut, (VOID*)widened,
                  (VOID*)narrowed})
    PoolFree(p);
  EXPECT_EQ(WideDuplicate(nullptr), nullptr);
  EXPECT_EQ(AsciiDuplicate(nullptr), nullptr);
  EXPECT_EQ(DuplicateAsciiAsWide(nullptr), nullptr);
  EXPECT_EQ(DuplicateWideAsAscii(nullptr), nullptr);
}

TEST_F(PoolTest, HolderFreesUnlessReleased) {
  {
    PoolHolder<CHAR16> held(WideDuplicate(u"held"));
    EXPECT_EQ(firmware.LiveBlocks(), 1u);
  }
  EXPECT_EQ(firmware.LiveBlocks(), 0u);

  CHAR16* kept;
  {
    PoolHolder<CHAR16> held(WideDuplicate(u"kept"));
    kept = held.Release();
    // The released holder is empty, so leaving the scope frees nothing and the block is still
    // counted below.
    EXPECT_FALSE(held);
  }
  EXPECT_EQ(firmware.LiveBlocks(), 1u);
  PoolFree(kept);

  PoolHolder<CHAR8> first(AsciiDuplicate("one"));
  first.Reset(AsciiDuplicate("two"));  // frees "one"
  EXPECT_EQ(firmware.LiveBlocks(), 1u);
  // The move has to empty first: two holders with the same pointer would both free it at the end
  // of the test.
  PoolHolder<CHAR8> second(static_cast<PoolHolder<CHAR8>&&>(first));
  EXPECT_FALSE(first);
  EXPECT_STREQ(second.Get(), "two");
  *second.Receive() = AsciiDuplicate("three");  // frees "two", takes the new block
  EXPECT_STREQ(second.Get(), "three");
  EXPECT_EQ(firmware.LiveBlocks(), 1u);
  second.Reset();
}

}  // namespace

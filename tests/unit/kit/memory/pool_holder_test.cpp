/*
 * Checks the ownership rules of PoolHolder against a fake firmware that counts pool blocks. Both
 * tests are tables: a row starts with a fresh holder, applies one callee or operation, then
 * compares the held text and the number of live blocks, and counts again once the holder is gone.
 * The rows of a test share one firmware object, so a block leaked by one row also upsets the
 * counts of the rows after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_boot_services.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/string/wide_string.h"

namespace {

class PoolHolderTest : public ::testing::Test {
 protected:
  // Installed in the constructor, before the test body runs, so that its pool calls already reach
  // this fake.
  PoolHolderTest() { firmware.Install(); }
  void TearDown() override {
    EXPECT_EQ(firmware.LiveBlocks(), 0u);
    EXPECT_EQ(firmware.BadFrees(), 0u);
  }

  FakeFirmware firmware;
};

// A callee with an in-out text in the shapes the shell has: it replaces the block, frees it and
// leaves NULL, or leaves it alone.
VOID ReplaceText(CHAR16** Text) {
  // The copy is made while the old block still lives, so the new pointer differs from the old one
  // and a holder that kept the old value would be noticed.
  CHAR16* longer = WideDuplicate(u"replaced");
  PoolFree(*Text);
  *Text = longer;
}
VOID DropText(CHAR16** Text) {
  PoolFree(*Text);
  *Text = nullptr;
}
VOID KeepText(CHAR16**) {}

TEST_F(PoolHolderTest, InOutHoldsWhatTheCalleeLeaves) {
  struct Row {
    const char* name;
    VOID (*callee)(CHAR16**);
    const char16_t* held;  // NULL: the holder is empty afterwards
  };
  const Row ROWS[] = {
      {"replaced_block_is_held", ReplaceText, u"replaced"},
      {"freed_block_leaves_it_empty", DropText, nullptr},
      {"untouched_block_stays", KeepText, u"text"},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    {
      PoolHolder<CHAR16> holder(WideDuplicate(u"text"));
      // InOut must pass the held block along without freeing it first: KeepText would otherwise
      // leave a dead pointer behind instead of "text".
      row.callee(holder.InOut());
      if (row.held == nullptr) {
        EXPECT_FALSE(holder);
        // Counted while the holder still lives: DropText already freed the block, and the holder
        // has to see the NULL to avoid a second free.
        EXPECT_EQ(firmware.LiveBlocks(), 0u);
      } else {
        ASSERT_TRUE(holder);
        EXPECT_EQ(std::u16string(holder.Get()), row.held);
        EXPECT_EQ(firmware.LiveBlocks(), 1u);
      }
    }
    EXPECT_EQ(firmware.LiveBlocks(), 0u);
    EXPECT_EQ(firmware.BadFrees(), 0u);
  }
}

TEST_F(PoolHolderTest, EachOperationFreesOnlyWhatItGivesUp) {
  struct Row {
    const char* name;
    // Works on a holder of "one"; returns what the holder should hold then (NULL: nothing).
    const char16_t* (*operation)(PoolHolder<CHAR16>& Holder);
    UINTN live_blocks;  // while the holder still lives
  };
  const Row ROWS[] = {
      {"reset_to_the_held_block_keeps_it",
       [](PoolHolder<CHAR16>& Holder) -> const char16_t* {
         // Freeing the old block before comparing the pointers would destroy the block being set,
         // and the live count would be 0 instead of 1.
         Holder.Reset(Holder.Get());
         return u"one";
       },
       1},
      {"reset_to_null_frees",
       [](PoolHolder<CHAR16>& Holder) -> const char16_t* {
         Holder.Reset();
         return nullptr;
       },
       0},
      {"receive_frees_before_the_new_block",
       [](PoolHolder<CHAR16>& Holder) -> const char16_t* {
         *Holder.Receive() = WideDuplicate(u"two");
         return u"two";
       },
       1},
      {"move_assignment_frees_the_target_block",
       [](PoolHolder<CHAR16>& Holder) -> const char16_t* {
         // The local holder dies when the lambda returns, before the caller counts. One live block
         // then means that "one" was freed and that "two" moved over instead of dying with its
         // first owner.
         PoolHolder<CHAR16> other(WideDuplicate(u"two"));
         Holder = static_cast<PoolHolder<CHAR16>&&>(other);
         return u"two";
       },
       1},
      {"self_move_assignment_keeps_the_block",
       [](PoolHolder<CHAR16>& Holder) -> const char16_t* {
         PoolHolder<CHAR16>& same = Holder;
         Holder = static_cast<PoolHolder<CHAR16>&&>(same);
         return u"one";
       },
       1},
      {"release_hands_the_block_on",
       [](PoolHolder<CHAR16>& Holder) -> const char16_t* {
         // After Release the caller owns the block and must free it; the holder's destructor has
         // nothing left to free.
         PoolFree(Holder.Release());
         return nullptr;
       },
       0},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    {
      PoolHolder<CHAR16> holder(WideDuplicate(u"one"));
      const char16_t* held = row.operation(holder);
      // Must come before the holder's scope ends, since its destructor would hide a block that the
      // operation should have freed.
      EXPECT_EQ(firmware.LiveBlocks(), row.live_blocks);
      if (held == nullptr) {
        EXPECT_FALSE(holder);
      } else {
        // Stops here when the holder is empty, because building a string from a null pointer is
        // undefined.
        ASSERT_TRUE(holder);
        EXPECT_EQ(std::u16string(holder.Get()), held);
      }
    }
    EXPECT_EQ(firmware.LiveBlocks(), 0u);
    EXPECT_EQ(firmware.BadFrees(), 0u);
  }
}

}  // namespace

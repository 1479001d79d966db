// AppendGrowingBytes: the growing block that the child queries build their arrays in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/pool_checked_fixture.h"
#include "kit/memory/pool.h"
#include "support/handle_parsing/handle_relations.h"

namespace {

// The fixture holds the pointer and size pair that AppendGrowingBytes updates in place. They start
// as null and 0, so the first append in a test has to make the block.
class GrowingBytesTest : public PoolCheckedTest {
 protected:
  void TearDown() override {
    // The block is given back before the base class's TearDown runs, so it no longer counts as
    // live there.
    PoolFree(buffer);
    PoolCheckedTest::TearDown();
  }
  std::string Content() const { return std::string(static_cast<const char*>(buffer), size); }

  VOID* buffer = nullptr;
  UINTN size = 0;
};

TEST_F(GrowingBytesTest, AppendsInOrderAndReturnsWhereTheDataWent) {
  struct STEP {
    const char* data;
    UINTN bytes;
    const char* content;
  } steps[] = {
      {"abc", 3, "abc"},
      {"", 0, "abc"},  // nothing to add: the block stays
      {"defg", 4, "abcdefg"},
      {"h", 1, "abcdefgh"},
  };
  for (const STEP& step : steps) {
    SCOPED_TRACE(step.content);
    const UINTN old_size = size;
    VOID* at = AppendGrowingBytes(&buffer, &size, step.data, step.bytes);
    ASSERT_NE(buffer, nullptr);
    // An append of no bytes returns the start of the block, not its end: the second step expects
    // offset 0 although 3 bytes are held, while the third expects offset 3.
    EXPECT_EQ(at, static_cast<UINT8*>(buffer) + (step.bytes == 0 ? 0 : old_size));
    EXPECT_EQ(Content(), step.content);
  }
  EXPECT_EQ(firmware.LiveBlocks(), 1u) << "each grown block replaces the last";
}

TEST_F(GrowingBytesTest, NullDataChangesNothing) {
  ASSERT_NE(AppendGrowingBytes(&buffer, &size, "xy", 2), nullptr);
  VOID* before = buffer;
  // Null data returns the current block even with a size of 5; a null result is what a failed
  // allocation gives.
  EXPECT_EQ(AppendGrowingBytes(&buffer, &size, nullptr, 5), before);
  EXPECT_EQ(buffer, before);
  EXPECT_EQ(Content(), "xy");
}

TEST_F(GrowingBytesTest, NoMemoryKeepsTheBlockAsItWas) {
  ASSERT_NE(AppendGrowingBytes(&buffer, &size, "xy", 2), nullptr);
  VOID* before = buffer;
  // With 0 the very next allocation fails, which is the one needed to grow the block.
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(AppendGrowingBytes(&buffer, &size, "zz", 2), nullptr);
  EXPECT_EQ(buffer, before);
  EXPECT_EQ(Content(), "xy");
  // A first block that cannot be made leaves the outputs empty.
  VOID* fresh = nullptr;
  UINTN fresh_size = 0;
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(AppendGrowingBytes(&fresh, &fresh_size, "q", 1), nullptr);
  EXPECT_EQ(fresh, nullptr);
  EXPECT_EQ(fresh_size, 0u);
}

}  // namespace

// Pacing typed input: one key per poll into an empty queue, waits released by the image asking
// for a key, other steps in their place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostfw/console/console.h"

namespace hostfw::console {
namespace {

EFI_KEY_DATA Char(CHAR16 ch) {
  EFI_KEY_DATA key{};
  key.Key.UnicodeChar = ch;
  return key;
}

// A fake key queue and image: the test takes keys and asks for keys by hand.
class ConsoleInputPacerTest : public ::testing::Test {
 protected:
  ConsoleInputPacerTest()
      : pacer({[this] { return queue.empty(); },
               [this](const EFI_KEY_DATA& key) {
                 queue.push_back(key.Key.UnicodeChar);
                 log += char(key.Key.UnicodeChar);
               },
               [this] { return key_polls; }}) {}

  // The image reads its key (if any).
  void Read() {
    if (!queue.empty()) queue.erase(queue.begin());
  }
  // The image asks for a key and finds none.
  void AskForKey() { ++key_polls; }

  INPUT_PACER pacer;
  std::vector<CHAR16> queue;
  uint64_t key_polls = 0;
  std::string log;  // keys delivered and actions run, in order
};

TEST_F(ConsoleInputPacerTest, OneKeyPerPollAndOnlyIntoAnEmptyQueue) {
  pacer.AddKey(Char('a'));
  pacer.AddKey(Char('b'));
  pacer.AddKey(Char('c'));
  EXPECT_TRUE(pacer.Advance());
  EXPECT_EQ(log, "a");
  EXPECT_FALSE(pacer.Advance()) << "the queue still holds a";
  EXPECT_EQ(log, "a");
  Read();
  EXPECT_TRUE(pacer.Advance());
  Read();
  EXPECT_TRUE(pacer.Advance());
  EXPECT_EQ(log, "abc");
  Read();
  EXPECT_FALSE(pacer.Advance());
  EXPECT_TRUE(pacer.Empty());
}

TEST_F(ConsoleInputPacerTest, WaitHoldsUntilTheImageAsksOnceMoreAfterReachingIt) {
  pacer.AddKey(Char('a'));
  pacer.AddWait();
  pacer.AddKey(Char('b'));
  AskForKey();  // before the wait is reached: does not count for it
  EXPECT_TRUE(pacer.Advance());
  Read();
  EXPECT_FALSE(pacer.Advance()) << "the wait is reached now";
  EXPECT_FALSE(pacer.Advance()) << "polls alone do not release it";
  EXPECT_EQ(log, "a");
  AskForKey();
  EXPECT_FALSE(pacer.Advance()) << "the ask that releases the wait finds nothing";
  EXPECT_EQ(log, "a");
  EXPECT_TRUE(pacer.Advance());
  EXPECT_EQ(log, "ab");
}

TEST_F(ConsoleInputPacerTest, WaitReachedFirstMakesTheFirstAskFindNothing) {
  pacer.AddWait();
  pacer.AddKey(Char('a'));
  EXPECT_FALSE(pacer.Advance()) << "reached during output, before any ask";
  AskForKey();
  EXPECT_FALSE(pacer.Advance());
  EXPECT_EQ(log, "");
  EXPECT_TRUE(pacer.Advance());
  EXPECT_EQ(log, "a");
}

TEST_F(ConsoleInputPacerTest, ActionsRunInTheirPlaceAfterTheKeysBeforeThem) {
  pacer.AddKey(Char('a'));
  pacer.AddAction([this] { log += "[move]"; });
  pacer.AddAction([this] { log += "[dump]"; });
  pacer.AddKey(Char('b'));
  pacer.AddKey(Char('c'));
  EXPECT_TRUE(pacer.Advance());
  EXPECT_EQ(log, "a");
  EXPECT_FALSE(pacer.Advance()) << "actions wait until a has been read";
  Read();
  EXPECT_TRUE(pacer.Advance());
  EXPECT_EQ(log, "a[move][dump]b") << "due actions and then one key in the same poll";
}

TEST_F(ConsoleInputPacerTest, AnActionMayAddSteps) {
  pacer.AddAction([this] { pacer.AddKey(Char('z')); });
  EXPECT_TRUE(pacer.Advance());
  EXPECT_EQ(log, "z");
}

}  // namespace
}  // namespace hostfw::console

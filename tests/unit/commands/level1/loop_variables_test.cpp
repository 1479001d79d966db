// The loop variables of a script record: set, replaced, tested and dropped by name, the name
// compared exactly.
#include "commands/level1/loop_variables.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixtures/command_library_fixture.h"
#include "kit/memory/pool.h"

namespace {

// The list head is a member of the fixture, while its nodes come from the pool through
// PutScriptVariable.
class LoopVariablesTest : public CommandLibraryTest {
 protected:
  LoopVariablesTest() { InitializeListHead(&variables); }
  void TearDown() override {
    while (!IsListEmpty(&variables)) {
      auto* variable =
          RecordFromLink<SCRIPT_VARIABLE, &SCRIPT_VARIABLE::Link>(GetFirstNode(&variables));
      // The link lies inside the record, so it is taken off the list before the record is freed.
      // Name and value are allocations of their own.
      RemoveEntryList(&variable->Link);
      PoolFree(variable->Name);
      PoolFree(variable->Value);
      PoolFree(variable);
    }
    CommandLibraryTest::TearDown();
  }
  std::vector<std::pair<std::u16string, std::u16string>> List() {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    // The list is circular: the walk ends when it comes back to the head, which holds no variable.
    for (LIST_ENTRY* link = GetFirstNode(&variables); link != &variables;
         link = GetNextNode(&variables, link)) {
      auto* variable = RecordFromLink<SCRIPT_VARIABLE, &SCRIPT_VARIABLE::Link>(link);
      out.emplace_back(variable->Name, variable->Value);
    }
    return out;
  }
  LIST_ENTRY variables;
};

using LIST = std::vector<std::pair<std::u16string, std::u16string>>;

// The third put finds %a and changes its value in place, so %a stays ahead of %A. The two names
// differ only in case and remain separate variables.
TEST_F(LoopVariablesTest, PutReplacesOrAppendsInOrderOfCreation) {
  EXPECT_EQ(PutScriptVariable(u"%a", u"1", &variables), EFI_SUCCESS);
  EXPECT_EQ(PutScriptVariable(u"%A", u"2", &variables), EFI_SUCCESS);
  EXPECT_EQ(PutScriptVariable(u"%a", u"3", &variables), EFI_SUCCESS);
  EXPECT_EQ(List(), (LIST{{u"%a", u"3"}, {u"%A", u"2"}}));
  EXPECT_TRUE(HasScriptVariable(u"%A", &variables));
  EXPECT_FALSE(HasScriptVariable(u"%b", &variables));
  EXPECT_TRUE(DropScriptVariable(u"%a", &variables));
  EXPECT_FALSE(DropScriptVariable(u"%a", &variables));
  EXPECT_EQ(List(), (LIST{{u"%A", u"2"}}));
}

TEST_F(LoopVariablesTest, WithoutMemoryAReplacedValueStays) {
  ASSERT_EQ(PutScriptVariable(u"%a", u"old", &variables), EFI_SUCCESS);
  // Lets zero, one or two allocations succeed before one fails, to reach the different steps of a
  // put.
  for (UINTN failing = 0; failing < 3; ++failing) {
    firmware.FailAllocationAfter(failing);
    const EFI_STATUS replaced = PutScriptVariable(u"%a", u"new", &variables);
    const EFI_STATUS added = PutScriptVariable(u"%b", u"x", &variables);
    // Memory must be back before the puts and drops that restore the list for the next round.
    NeverFailAllocations();
    SCOPED_TRACE(failing);
    // Only with no allocation at all is the replacement sure to fail; in later rounds it may
    // succeed.
    if (failing == 0) {
      EXPECT_EQ(replaced, EFI_OUT_OF_RESOURCES);
      EXPECT_EQ(List()[0].second, u"old");
    }
    // A put that fails must not leave a half-made variable on the list.
    if (added != EFI_SUCCESS) EXPECT_FALSE(HasScriptVariable(u"%b", &variables));
    DropScriptVariable(u"%b", &variables);
    PutScriptVariable(u"%a", u"old", &variables);
  }
}

}  // namespace

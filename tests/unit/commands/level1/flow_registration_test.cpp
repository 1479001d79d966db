// The level-1 set registers the flow statements among its other commands in its fixed order,
// none of them allowed to set "Lasterror" (so `if` sees the status of the command before it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/level1/level1_set.h"
#include "fixtures/command_library_fixture.h"
#include "support/command_registry/command_registry.h"

namespace {

TEST_F(CommandLibraryTest, LevelOneSetRegistersTheFlowStatementsInOrder) {
  ASSERT_EQ(ScriptingCommandsOnLoad(gImageHandle, gST), EFI_SUCCESS);
  struct REGISTERED {
    std::u16string name;
    bool may_set_last_error;
    EFI_STRING_ID help_id;
    bool operator==(const REGISTERED&) const = default;
  };
  std::vector<REGISTERED> got;
  const LIST_ENTRY* head = GetCommandList();
  for (const LIST_ENTRY* node = GetFirstNode(head); !IsListHead(head, node);
       node = GetNextNode(head, node)) {
    const auto* record = RecordFromLink<COMMAND_RECORD, &COMMAND_RECORD::Link>(node);
    got.push_back({record->CommandName, record->MaySetLastError != FALSE, record->HelpStringId});
  }
  const std::vector<REGISTERED> expected = {
      {u"stall", false, STR_LEVEL1_HELP_STALL},  {u"for", false, STR_LEVEL1_HELP_FOR},
      {u"goto", false, STR_LEVEL1_HELP_GOTO},    {u"if", false, STR_LEVEL1_HELP_IF},
      {u"shift", false, STR_LEVEL1_HELP_SHIFT},  {u"exit", true, STR_LEVEL1_HELP_EXIT},
      {u"else", false, STR_LEVEL1_HELP_ELSE},    {u"endif", false, STR_LEVEL1_HELP_ENDIF},
      {u"endfor", false, STR_LEVEL1_HELP_ENDFOR}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(ScriptingCommandsOnUnload(gImageHandle, gST), EFI_SUCCESS);
}

}  // namespace

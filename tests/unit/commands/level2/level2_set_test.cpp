// The level-2 set's constructor and destructor: what it registers (commands and built-in
// aliases), with which flags and manual page, and what happens when it may not or cannot.
#include "commands/level2/level2_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/command_library_fixture.h"
#include "kit/memory/pool.h"
#include "support/command_registry/builtin_aliases.h"

namespace {

std::vector<std::u16string> RegisteredNames() {
  std::vector<std::u16string> names;
  const LIST_ENTRY* head = GetCommandList();
  for (const LIST_ENTRY* node = GetFirstNode(head); !IsListHead(head, node);
       node = GetNextNode(head, node))
    names.push_back(RecordFromLink<COMMAND_RECORD, &COMMAND_RECORD::Link>(node)->CommandName);
  return names;
}

// "command=alias" for each built-in alias, in order.
std::vector<std::u16string> AliasPairs() {
  std::vector<std::u16string> pairs;
  const LIST_ENTRY* head = GetBuiltInAliasList();
  for (const LIST_ENTRY* node = GetFirstNode(head); !IsListHead(head, node);
       node = GetNextNode(head, node)) {
    const auto* record = RecordFromLink<BUILTIN_ALIAS_RECORD, &BUILTIN_ALIAS_RECORD::Link>(node);
    pairs.push_back(std::u16string(record->CommandText) + u"=" + record->AliasText);
  }
  return pairs;
}

class BasicSetTest : public CommandLibraryTest {};

TEST_F(BasicSetTest, RegistersRmWithItsManualPageAndTheDelAlias) {
  ASSERT_EQ(LoadBasicCommands(gImageHandle, 2), EFI_SUCCESS);
  ASSERT_NE(BasicHiiHandle, nullptr);
  EXPECT_EQ(RegisteredNames(), std::vector<std::u16string>{u"rm"});
  const auto* record =
      RecordFromLink<COMMAND_RECORD, &COMMAND_RECORD::Link>(GetFirstNode(GetCommandList()));
  EXPECT_EQ(record->HelpStringId, 132);
  EXPECT_TRUE(record->MaySetLastError);
  EXPECT_EQ(record->HiiHandle, BasicHiiHandle);
  EXPECT_EQ(std::u16string(record->ManualName()), u"ShellCommands");
  EXPECT_EQ(AliasPairs(), std::vector<std::u16string>{u"rm=del"});

  CHAR16* help = CommandHelpText(u"rm");
  ASSERT_NE(help, nullptr);
  const std::u16string page = help;
  PoolFree(help);
  EXPECT_EQ(page.rfind(u".TH rm 0 \"", 0), 0u);
  size_t at = 0;
  for (const char16_t* section :
       {u"NAME", u"SYNOPSIS", u"OPTIONS", u"DESCRIPTION", u"EXAMPLES", u"RETURNVALUES"}) {
    at = page.find(u"\r\n.SH " + std::u16string(section) + u"\r\n", at);
    EXPECT_NE(at, std::u16string::npos) << "section in order";
  }
  EXPECT_NE(page.find(u"RM [-q] file/directory [file/directory ...]\r\n"), std::u16string::npos);
  EXPECT_EQ(BasicCommandsOnUnload(gImageHandle, gST), EFI_SUCCESS);
  EXPECT_EQ(hii.remove_package_list_calls, 1);
}

TEST_F(BasicSetTest, WhenItRegistersNothing) {
  const struct {
    const char* name;
    UINT32 level;
    bool no_database;
    EFI_STATUS status;
  } rows[] = {
      {"support_level_1", 1, false, EFI_SUCCESS},
      {"support_level_0", 0, false, EFI_SUCCESS},
      {"package_not_registered", 2, true, EFI_DEVICE_ERROR},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    hii.no_database = row.no_database;
    const int calls_before = hii.new_package_list_calls;
    EXPECT_EQ(LoadBasicCommands(gImageHandle, row.level), row.status);
    EXPECT_EQ(BasicHiiHandle, nullptr);
    EXPECT_TRUE(RegisteredNames().empty());
    EXPECT_TRUE(AliasPairs().empty());
    if (row.level < 2) EXPECT_EQ(hii.new_package_list_calls, calls_before);
    EXPECT_EQ(BasicCommandsOnUnload(gImageHandle, gST), EFI_SUCCESS);
    EXPECT_EQ(hii.remove_package_list_calls, 0);
  }
}

}  // namespace

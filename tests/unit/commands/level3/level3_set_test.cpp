// The level-3 set's constructor and destructor: what it registers, in which order and with
// which flags, and what happens when it may not or cannot register.
#include "commands/level3/level3_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/command_library_fixture.h"
#include "fixtures/manual_page_checks.h"
#include "fixtures/registry_listing.h"
#include "kit/memory/pool.h"

namespace {

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

class InteractiveSetTest : public CommandLibraryTest {};

TEST_F(InteractiveSetTest, RegistersItsCommandsInOrder) {
  ASSERT_EQ(LoadInteractiveCommands(gImageHandle, 3), EFI_SUCCESS);
  ASSERT_NE(InteractiveHiiHandle, nullptr);
  const std::vector<REGISTERED> got = RegisteredCommands(InteractiveHiiHandle);
  // echo alone leaves "Lasterror" to the command before it.
  const struct {
    const char16_t* name;
    bool may_set_last_error;
    EFI_STRING_ID help_id;
  } expected[] = {{u"type", true, 36},  {u"touch", true, 35},  {u"ver", true, 37},
                  {u"alias", true, 30}, {u"cls", true, 31},    {u"echo", false, 32},
                  {u"pause", true, 34}, {u"getmtc", true, 33}, {u"help", true, 29}};
  ASSERT_EQ(got.size(), std::size(expected));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(Narrow(got[i].name));
    EXPECT_EQ(got[i].name, expected[i].name);
    EXPECT_EQ(got[i].may_set_last_error, expected[i].may_set_last_error);
    EXPECT_EQ(got[i].help_id, expected[i].help_id);
    EXPECT_EQ(got[i].manual, u"ShellCommands");
    EXPECT_TRUE(got[i].package_is_the_sets);
  }
  EXPECT_EQ(InteractiveCommandsOnUnload(gImageHandle, gST), EFI_SUCCESS);
  EXPECT_EQ(hii.remove_package_list_calls, 1);
}

// Each command's manual page is in the form the help-text reader looks for: the title line
// ".TH name 0 " with its description in quotes, the sections help shows, lines ended by CR LF.
TEST_F(InteractiveSetTest, EveryManualPageHasItsTitleAndSections) {
  ASSERT_EQ(LoadInteractiveCommands(gImageHandle, 3), EFI_SUCCESS);
  for (const char16_t* command :
       {u"type", u"touch", u"ver", u"alias", u"cls", u"echo", u"pause", u"getmtc", u"help"}) {
    SCOPED_TRACE(Narrow(command));
    CHAR16* help = CommandHelpText(command);
    ASSERT_NE(help, nullptr);
    const std::u16string page = help;
    PoolFree(help);
    ExpectManualPageForm(
        page, command, {u"NAME", u"SYNOPSIS", u"DESCRIPTION", u"RETURNVALUES", u"EXAMPLES"}, true);
  }
  InteractiveCommandsOnUnload(gImageHandle, gST);
}

TEST_F(InteractiveSetTest, WhenItRegistersNothing) {
  struct ROW {
    const char* name;
    UINT32 level;
    bool no_database;
    EFI_STATUS status;
  } rows[] = {
      {"support_level_2", 2, false, EFI_SUCCESS},
      {"support_level_1", 1, false, EFI_SUCCESS},
      {"package_not_registered", 3, true, EFI_DEVICE_ERROR},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    hii.no_database = row.no_database;
    const int calls_before = hii.new_package_list_calls;
    EXPECT_EQ(LoadInteractiveCommands(gImageHandle, row.level), row.status);
    EXPECT_EQ(InteractiveHiiHandle, nullptr);
    EXPECT_TRUE(RegisteredCommands(InteractiveHiiHandle).empty());
    if (row.level < 3) EXPECT_EQ(hii.new_package_list_calls, calls_before);
    EXPECT_EQ(InteractiveCommandsOnUnload(gImageHandle, gST), EFI_SUCCESS);
    EXPECT_EQ(hii.remove_package_list_calls, 0);
  }
}

// U-Boot's database reads no skip blocks; the set's ids have gaps, which then go in as empty
// strings, and the commands are still registered.
TEST_F(InteractiveSetTest, RegistersOnADatabaseWithoutSkipBlocks) {
  hii.refuse_skip_blocks = true;
  ASSERT_EQ(LoadInteractiveCommands(gImageHandle, 3), EFI_SUCCESS);
  EXPECT_EQ(RegisteredCommands(InteractiveHiiHandle).size(), 9u);
  CHAR16* help = CommandHelpText(u"getmtc");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(std::u16string(help).rfind(u".TH getmtc 0 ", 0), 0u);
  PoolFree(help);
  InteractiveCommandsOnUnload(gImageHandle, gST);
}

}  // namespace

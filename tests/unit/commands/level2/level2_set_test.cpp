// The level-2 set's constructor and destructor: what it registers, in which order and with
// which flags, its built-in aliases, and what happens when it may not or cannot register.
#include "commands/level2/level2_set.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixtures/command_library_fixture.h"
#include "fixtures/manual_page_checks.h"
#include "fixtures/registry_listing.h"
#include "kit/memory/pool.h"
#include "support/command_registry/builtin_aliases.h"

namespace {


// Makes names printable in failure traces; a character outside ASCII becomes a question mark.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

class BasicSetTest : public CommandLibraryTest {};

// Level 2 is the lowest support level at which the set registers. The expected order is that of
// registration, not of the alphabet: ls comes after set.
TEST_F(BasicSetTest, RegistersItsCommandsAndAliasesInOrder) {
  ASSERT_EQ(LoadBasicCommands(gImageHandle, 2), EFI_SUCCESS);
  ASSERT_NE(BasicHiiHandle, nullptr);
  const std::vector<REGISTERED> got = RegisteredCommands(BasicHiiHandle);
  const struct {
    const char16_t* name;
    // Compared as plain numbers, so a change to the string identifiers has to be repeated here.
    EFI_STRING_ID help_id;
  } expected[] = {{u"attrib", 124}, {u"cd", 125}, {u"cp", 126},    {u"map", 127},
                  {u"mkdir", 128},  {u"mv", 129}, {u"reset", 131}, {u"set", 133},
                  {u"ls", 137},     {u"rm", 132}, {u"vol", 139}};
  // Has to stop the test on a mismatch, because the loop indexes both lists by the same count.
  ASSERT_EQ(got.size(), std::size(expected));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(Narrow(got[i].name));
    EXPECT_EQ(got[i].name, expected[i].name);
    EXPECT_TRUE(got[i].may_set_last_error);
    EXPECT_EQ(got[i].help_id, expected[i].help_id);
    EXPECT_EQ(got[i].manual, u"ShellCommands");
    EXPECT_TRUE(got[i].package_is_the_sets);
  }
  // Each pair holds the command first and its alias second. The command may carry an argument, as
  // in "cd .." for "cd..".
  const std::vector<ALIAS_PAIR> aliases = {
      {u"rm", u"del"},     {u"ls", u"dir"},     {u"cp", u"copy"}, {u"mkdir", u"md"},
      {u"cd ..", u"cd.."}, {u"cd \\", u"cd\\"}, {u"mv", u"ren"}};
  EXPECT_EQ(DeclaredAliasPairs(), aliases);
  EXPECT_EQ(BasicCommandsOnUnload(gImageHandle, gST), EFI_SUCCESS);
  // Unloading gives the package list back exactly once.
  EXPECT_EQ(hii.remove_package_list_calls, 1);
}

// Each command's manual page is in the form the help-text reader looks for: the title line
// ".TH name 0 " with its description in quotes, the sections help shows, lines ended by CR LF.
TEST_F(BasicSetTest, EveryManualPageHasItsTitleAndSections) {
  // Level 3 registers the commands too, so the pages are checked above the minimum level.
  ASSERT_EQ(LoadBasicCommands(gImageHandle, 3), EFI_SUCCESS);
  for (const char16_t* command :
       {u"attrib", u"cd", u"cp", u"map", u"mkdir", u"mv", u"reset", u"set", u"ls", u"rm", u"vol"}) {
    SCOPED_TRACE(Narrow(command));
    CHAR16* help = CommandHelpText(command);
    ASSERT_NE(help, nullptr);
    const std::u16string page = help;
    PoolFree(help);
    ExpectManualPageForm(
        page, command,
        {u"NAME", u"SYNOPSIS", u"OPTIONS", u"DESCRIPTION", u"RETURNVALUES", u"EXAMPLES"}, true);
  }
  BasicCommandsOnUnload(gImageHandle, gST);
}

// Two reasons to register nothing: a support level below 2, which still counts as success, and a
// package list that cannot be registered, which is reported as a device error. Neither may leave a
// handle, a command or an alias behind.
TEST_F(BasicSetTest, WhenItRegistersNothing) {
  struct ROW {
    const char* name;
    UINT32 level;
    bool no_database;
    EFI_STATUS status;
  } rows[] = {
      {"support_level_1", 1, false, EFI_SUCCESS},
      {"support_level_0", 0, false, EFI_SUCCESS},
      {"package_not_registered", 3, true, EFI_DEVICE_ERROR},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    hii.no_database = row.no_database;
    const int calls_before = hii.new_package_list_calls;
    EXPECT_EQ(LoadBasicCommands(gImageHandle, row.level), row.status);
    EXPECT_EQ(BasicHiiHandle, nullptr);
    EXPECT_TRUE(RegisteredCommands(BasicHiiHandle).empty());
    EXPECT_TRUE(DeclaredAliasPairs().empty());
    if (row.level < 2) {
      // Below level 2 the load gives up before it asks for a package list at all.
      EXPECT_EQ(hii.new_package_list_calls, calls_before);
    }
    // Unloading after a load that registered nothing succeeds, and with a null handle there is no
    // package list to remove.
    EXPECT_EQ(BasicCommandsOnUnload(gImageHandle, gST), EFI_SUCCESS);
    EXPECT_EQ(hii.remove_package_list_calls, 0);
  }
}

}  // namespace

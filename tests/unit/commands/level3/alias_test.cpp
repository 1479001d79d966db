// How alias lists what the shell gives it: the names cut at each ";" (also when the last one has
// none, and skipping empty pieces), a star for a volatile alias but none for a built-in one, a
// name that no longer reads left out, and a walk that has no memory reported rather than passed
// over as an empty list.
#include "commands/level3/alias.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "commands/level3/level3_set.h"
#include "fixtures/command_library_fixture.h"
#include "support/command_registry/builtin_aliases.h"

namespace {

struct STORED_ALIAS {
  std::u16string command;
  bool is_volatile;
};

// A shell whose aliases are a map and whose list of names is whatever a row gives.
struct ALIAS_SHELL {
  static inline ALIAS_SHELL* current = nullptr;
  const char16_t* names = nullptr;
  std::map<std::u16string, STORED_ALIAS> aliases;
  EFI_SHELL_PROTOCOL shell{};

  static const CHAR16* EFIAPI GetAlias(const CHAR16* Alias, BOOLEAN* Volatile) {
    if (Alias == nullptr) return current->names;
    const auto found = current->aliases.find(Alias);
    if (found == current->aliases.end()) return nullptr;
    if (Volatile != nullptr) *Volatile = found->second.is_volatile;
    return found->second.command.c_str();
  }
  ALIAS_SHELL() {
    current = this;
    shell.GetAlias = GetAlias;
  }
  ~ALIAS_SHELL() { current = nullptr; }
};

struct LISTING_ROW {
  const char* name;
  const char16_t* names;
  std::u16string lines;
};

class AliasListingTest : public CommandLibraryTest,
                         public ::testing::WithParamInterface<LISTING_ROW> {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadInteractiveCommands(gImageHandle, 3), EFI_SUCCESS);
    ASSERT_EQ(AddBuiltInAlias(u"ls", u"dir"), EFI_SUCCESS);
    fake.aliases = {{u"dir", {u"ls", true}},
                    {u"la", {u"ls -a", false}},
                    {u"now", {u"echo now", true}},
                    {u"averylongname", {u"ver", false}}};
    BoundShell = &fake.shell;
    firmware.console_text.clear();
  }
  void TearDown() override {
    BoundShell = nullptr;
    InteractiveCommandsOnUnload(gImageHandle, gST);
    CommandLibraryTest::TearDown();
  }
  ALIAS_SHELL fake;
};

TEST_P(AliasListingTest, PrintsALineForEachAlias) {
  fake.names = GetParam().names;
  EXPECT_EQ(ListAliasesWithFlags(), SHELL_SUCCESS);
  EXPECT_EQ(firmware.console_text, GetParam().lines);
}

const LISTING_ROW LISTING_ROWS[] = {
    {"marks_volatile_but_not_built_in", u"dir;la;now;",
     u"         dir:ls\r\n          la:ls -a\r\n*        now:echo now\r\n"},
    {"a_long_name_is_printed_whole", u"averylongname;", u"  averylongname:ver\r\n"},
    {"the_last_name_without_its_separator", u"la;now",
     u"          la:ls -a\r\n*        now:echo now\r\n"},
    {"empty_pieces_are_skipped", u";la;;", u"          la:ls -a\r\n"},
    {"a_name_that_no_longer_reads_is_left_out", u"gone;la;", u"          la:ls -a\r\n"},
    {"no_alias_at_all", nullptr, u""},
};

INSTANTIATE_TEST_SUITE_P(Names, AliasListingTest, ::testing::ValuesIn(LISTING_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AliasListingTest, WithoutMemoryForTheWalkNothingIsListedAndTheFailureReported) {
  fake.names = u"la;now;";
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(ListAliasesWithFlags(), SHELL_OUT_OF_RESOURCES);
  NeverFailAllocations();
  EXPECT_EQ(firmware.console_text, u"");
}

}  // namespace

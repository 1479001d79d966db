/*
 * Defines, reads, lists and deletes shell aliases against a fake variable store and looks at what
 * ends up in it. Aliases and shell variables may share a name and differ only in the vendor GUID,
 * so several tests seed both kinds to show that one never touches the other. Built-in aliases are
 * registered after the command library is loaded, and the refusals are checked against them. Text
 * returned by GetAlias stays queued until FreeDeferredBuffers runs, while the list from
 * JoinAliasNames belongs to the caller. The last test repeats the operations with each of their
 * allocations failing in turn.
 */
#include "Application/Shell/environment/shell_aliases.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Application/Shell/session/deferred_frees.h"
#include "Application/Shell/environment/shell_variables.h"
#include "kit/memory/pool.h"
#include "fixtures/command_library_fixture.h"
#include "fakes/fake_variables.h"
#include "support/command_registry/builtin_aliases.h"

namespace {

constexpr UINT32 VOLATILE = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 NON_VOLATILE = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
// Differs from a non-volatile shell alias only in the runtime access bit, which is what makes the
// shell ignore it.
constexpr UINT32 PLANTED = NON_VOLATILE | EFI_VARIABLE_RUNTIME_ACCESS;
// Neither the alias nor the shell variable GUID, so a listing must pass over names under it.
constexpr EFI_GUID OTHER_VENDOR = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};

// Keeps a null result apart from an empty text in comparisons, and makes it readable in a failure
// message.
std::u16string TextOrNull(const CHAR16* text) {
  return text != nullptr ? std::u16string(text) : u"<null>";
}

class ShellAliasesTest : public CommandLibraryTest {
 protected:
  ShellAliasesTest() {
    // As the level-2 set declares them, plus one that needs the collation's Latin-1 folding.
    AddBuiltInAlias(u"rm", u"del");
    // The command comes first and the alias second. Here the command contains a blank and the
    // alias does not.
    AddBuiltInAlias(u"cd ..", u"cd..");
    AddBuiltInAlias(u"echo", u"\u00e9cho");
  }
  void TearDown() override {
    // The base class checks that no block is left, and texts handed out by GetAlias are still
    // queued at this point.
    FreeDeferredBuffers();
    CommandLibraryTest::TearDown();
  }

  // The firmware belongs to the base class, so it is built before the store and outlives it.
  FakeVariableStore store{firmware};
};

TEST_F(ShellAliasesTest, SetAliasStoresTheCommandUnderTheAlias) {
  struct Row {
    const char* name;
    BOOLEAN is_volatile;
    UINT32 attributes;
    BOOLEAN reported_volatile;
  };
  const Row ROWS[] = {
      {"volatile", TRUE, VOLATILE, TRUE},
      {"non_volatile", FALSE, NON_VOLATILE, FALSE},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    store.variables.clear();
    ASSERT_EQ(SetAlias(u"ls -b", u"dir", FALSE, row.is_volatile), EFI_SUCCESS);
    const auto* variable = store.Find(u"dir", AliasVariableGuid);
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->attributes, row.attributes);
    // The terminator is stored with the text: 6 characters, 12 bytes.
    EXPECT_EQ(variable->data.size(), sizeof(u"ls -b"));
    EXPECT_EQ(TextOrNull(GetAlias(u"dir", nullptr)), u"ls -b");
    // Starts as the opposite of the expected answer, so an output that is never written fails the
    // check.
    BOOLEAN reported = !row.reported_volatile;
    EXPECT_EQ(TextOrNull(GetAlias(u"dir", &reported)), u"ls -b");
    EXPECT_EQ(reported, row.reported_volatile);
    EXPECT_EQ(store.Find(u"dir", EnvironmentVariableGuid), nullptr);  // not a shell variable
  }
}

TEST_F(ShellAliasesTest, SetAliasRefusals) {
  struct Row {
    const char* name;
    const CHAR16* command;
    const CHAR16* alias;
    BOOLEAN replace;
    EFI_STATUS status;
  };
  // A null alias asks for deletion, and then the command holds the name to delete. Both sides of a
  // built-in are protected, "rm" as well as "del". An empty command for "del" is denied and not
  // called invalid, so the built-in check comes before the check of the command. É (0xC9) must
  // fold to é (0xE9), which takes the collation.
  const Row ROWS[] = {
      {"nothing_named", nullptr, nullptr, TRUE, EFI_INVALID_PARAMETER},
      {"built_in_alias", u"ls", u"del", TRUE, EFI_ACCESS_DENIED},
      {"built_in_alias_in_capitals", u"ls", u"DEL", TRUE, EFI_ACCESS_DENIED},
      {"built_in_command", u"ls", u"rm", TRUE, EFI_ACCESS_DENIED},
      {"built_in_with_blank_in_capitals", u"ls", u"CD..", TRUE, EFI_ACCESS_DENIED},
      {"built_in_folded_by_the_collation", u"ls", u"\u00c9CHO", TRUE, EFI_ACCESS_DENIED},
      {"deleting_a_built_in", u"del", nullptr, TRUE, EFI_ACCESS_DENIED},
      {"built_in_before_empty_command", u"", u"del", TRUE, EFI_ACCESS_DENIED},
      {"empty_command", u"", u"dir", TRUE, EFI_INVALID_PARAMETER},
      {"no_command", nullptr, u"dir", TRUE, EFI_INVALID_PARAMETER},
      {"deleting_nothing", u"", nullptr, TRUE, EFI_INVALID_PARAMETER},
      {"existing_without_replace", u"ls", u"md", FALSE, EFI_ACCESS_DENIED},
      {"deleting_existing_without_replace", u"md", nullptr, FALSE, EFI_ACCESS_DENIED},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    store.variables.clear();
    store.SeedText(u"md", AliasVariableGuid, NON_VOLATILE, u"mkdir");
    // Cleared after seeding, so an entry found later can only come from SetAlias.
    store.set_calls.clear();
    EXPECT_EQ(SetAlias(row.command, row.alias, row.replace, TRUE), row.status);
    EXPECT_TRUE(store.set_calls.empty());
    EXPECT_EQ(store.TextOf(u"md", AliasVariableGuid), u"mkdir");
  }
}

TEST_F(ShellAliasesTest, ReplaceTrueReplacesAlsoAcrossVolatility) {
  store.SeedText(u"md", AliasVariableGuid, NON_VOLATILE, u"mkdir");
  ASSERT_EQ(SetAlias(u"mkdir -p", u"md", TRUE, TRUE), EFI_SUCCESS);
  EXPECT_EQ(store.TextOf(u"md", AliasVariableGuid), u"mkdir -p");
  // UEFI does not let a write change the attributes of an existing variable, so going from
  // non-volatile to volatile takes a delete before the new write.
  EXPECT_EQ(store.Find(u"md", AliasVariableGuid)->attributes, VOLATILE);
  BOOLEAN is_volatile = FALSE;
  EXPECT_EQ(TextOrNull(GetAlias(u"md", &is_volatile)), u"mkdir -p");
  EXPECT_TRUE(is_volatile);
  // A name the store only holds as a shell variable is no alias yet.
  store.SeedText(u"x", EnvironmentVariableGuid, VOLATILE, u"ls");
  EXPECT_EQ(SetAlias(u"type", u"x", FALSE, TRUE), EFI_SUCCESS);
  // Replace was FALSE and the define still succeeded, so only the alias GUID counts when looking
  // for an existing name.
  EXPECT_EQ(store.TextOf(u"x", EnvironmentVariableGuid), u"ls");
}

TEST_F(ShellAliasesTest, DeletingAnAlias) {
  struct Row {
    const char* name;
    bool exists;
    EFI_STATUS status;
  };
  const Row ROWS[] = {
      {"existing", true, EFI_SUCCESS},
      {"absent", false, EFI_NOT_FOUND},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    store.variables.clear();
    if (row.exists) store.SeedText(u"md", AliasVariableGuid, NON_VOLATILE, u"mkdir");
    // Seeded in both rows: in the "absent" row the same name as a shell variable must neither
    // count as the alias nor be deleted.
    store.SeedText(u"md", EnvironmentVariableGuid, VOLATILE, u"shell variable");
    // Replace must be TRUE for a deletion too; the refusals above show it denied with FALSE.
    EXPECT_EQ(SetAlias(u"md", nullptr, TRUE, TRUE), row.status);
    EXPECT_EQ(store.Find(u"md", AliasVariableGuid), nullptr);
    EXPECT_EQ(store.TextOf(u"md", EnvironmentVariableGuid), u"shell variable");
  }
}

// Start-up defines the built-in aliases through StoreAliasVariable, which has no checks.
TEST_F(ShellAliasesTest, StoreAliasVariableWritesBuiltInsVolatile) {
  // SetAlias would refuse "del" as a built-in, so start-up cannot go through it.
  ASSERT_EQ(StoreAliasVariable(u"rm", u"del", TRUE), EFI_SUCCESS);
  EXPECT_EQ(store.TextOf(u"del", AliasVariableGuid), u"rm");
  EXPECT_EQ(store.Find(u"del", AliasVariableGuid)->attributes, VOLATILE);
  // Deletion has the same form as in SetAlias: the name in the command's place and a null alias.
  EXPECT_EQ(StoreAliasVariable(u"del", nullptr, TRUE), EFI_SUCCESS);
  EXPECT_EQ(store.Find(u"del", AliasVariableGuid), nullptr);
  EXPECT_EQ(StoreAliasVariable(nullptr, u"del", TRUE), EFI_INVALID_PARAMETER);
}

TEST_F(ShellAliasesTest, GetAliasWithoutANameJoinsTheAliasNames) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::u16string, const EFI_GUID*>> seeds;
    int failure_after;  // the enumeration fails after this many names (-1: never)
    std::u16string expected;
  };
  // Names come in store order, each followed by a semicolon, and with no alias the result is null
  // and not "". When the walk fails after two names, those two are still returned.
  const Row ROWS[] = {
      {"two", {{u"md", &AliasVariableGuid}, {u"rd", &AliasVariableGuid}}, -1, u"md;rd;"},
      {"store_order", {{u"rd", &AliasVariableGuid}, {u"md", &AliasVariableGuid}}, -1, u"rd;md;"},
      {"others_left_out",
       {{u"path", &EnvironmentVariableGuid}, {u"md", &AliasVariableGuid},
        {u"Boot0000", &OTHER_VENDOR}, {u"rd", &AliasVariableGuid}},
       -1, u"md;rd;"},
      {"none", {{u"path", &EnvironmentVariableGuid}}, -1, u"<null>"},
      {"walk_fails_part_way",
       {{u"md", &AliasVariableGuid}, {u"rd", &AliasVariableGuid}, {u"cp", &AliasVariableGuid}}, 2,
       u"md;rd;"},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    store.variables.clear();
    for (const auto& seed : row.seeds) store.SeedText(seed.first, *seed.second, VOLATILE, u"x");
    store.next_name_failure_after = row.failure_after;
    EXPECT_EQ(TextOrNull(GetAlias(nullptr, nullptr)), row.expected);
    // The same list without the deferred release, so the test has to free it.
    CHAR16* joined = JoinAliasNames();
    EXPECT_EQ(TextOrNull(joined), row.expected);
    PoolFree(joined);
  }
}

// Runtime access means an operating system could have planted the alias to change what a word
// runs at every boot; the shell never writes one like that.
TEST_F(ShellAliasesTest, AliasesWithRuntimeAccessAreIgnored) {
  store.SeedText(u"fs0:", AliasVariableGuid, PLANTED, u"evil.efi");
  store.SeedText(u"md", AliasVariableGuid, VOLATILE, u"mkdir");
  BOOLEAN is_volatile = FALSE;
  EXPECT_EQ(GetAlias(u"fs0:", &is_volatile), nullptr);
  // An ignored alias is treated like a missing one, which leaves the caller's value as it was.
  EXPECT_FALSE(is_volatile);
  EXPECT_EQ(ReadAliasCommand(u"fs0:", nullptr), nullptr);
  EXPECT_EQ(TextOrNull(GetAlias(nullptr, nullptr)), u"md;");
  // Defining the name replaces the planted variable with a shell alias.
  EXPECT_EQ(SetAlias(u"map", u"fs0:", FALSE, TRUE), EFI_SUCCESS);
  // The define went through with Replace FALSE, so the planted variable did not count as an
  // existing alias, and its runtime and non-volatile bits are gone.
  EXPECT_EQ(store.Find(u"fs0:", AliasVariableGuid)->attributes, VOLATILE);
}

TEST_F(ShellAliasesTest, AMissingAliasLeavesTheVolatileAnswerAlone) {
  // Both starting values are tried because a single one could match a value written by mistake.
  for (BOOLEAN initial : {TRUE, FALSE}) {
    BOOLEAN is_volatile = initial;
    EXPECT_EQ(GetAlias(u"absent", &is_volatile), nullptr);
    EXPECT_EQ(is_volatile, initial);
  }
  EXPECT_EQ(GetAlias(u"absent", nullptr), nullptr);
}

TEST_F(ShellAliasesTest, AllocationFailuresLeakNothing) {
  struct Row {
    const char* name;
    // The sweep requires true only from the first run, where no allocation fails; in the failing
    // runs the result is ignored and only leaks and the store are checked.
    std::function<bool()> run;  // true when the operation gave a correct full result
  };
  const Row ROWS[] = {
      {"list", [] { return TextOrNull(GetAlias(nullptr, nullptr)) == u"md;rd;"; }},
      {"read", [] {
         // "md" is seeded non-volatile, so starting from TRUE shows that the answer was really
         // written.
         BOOLEAN is_volatile = TRUE;
         return TextOrNull(GetAlias(u"md", &is_volatile)) == u"mkdir" && !is_volatile;
       }},
      {"join", [] {
         CHAR16* joined = JoinAliasNames();
         const bool full = TextOrNull(joined) == u"md;rd;";
         PoolFree(joined);
         return full;
       }},
      {"define", [] { return SetAlias(u"ls", u"dir", FALSE, TRUE) == EFI_SUCCESS; }},
      {"refuse_existing", [] { return SetAlias(u"ls", u"md", FALSE, TRUE) == EFI_ACCESS_DENIED; }},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    // Runs before every attempt. Without the clearing, "dir" from an earlier "define" run would
    // still exist and the next define without Replace would be refused.
    auto seed = [this] {
      store.variables.clear();
      store.SeedText(u"md", AliasVariableGuid, NON_VOLATILE, u"mkdir");
      store.SeedText(u"rd", AliasVariableGuid, VOLATILE, u"rm");
    };
    // FreeDeferredBuffers is the settle step because the texts GetAlias returns would otherwise
    // count as leaked blocks.
    SweepAllocationFailures(seed, row.run, FreeDeferredBuffers, [this] {
      // A failed existence test never lets a define without Replace overwrite an alias.
      EXPECT_EQ(store.TextOf(u"md", AliasVariableGuid), u"mkdir");
    });
  }
}

}  // namespace

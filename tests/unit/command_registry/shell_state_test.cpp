// The command library as a whole: its echo and exit state, its lifetime (what the constructor
// resets, what the destructor frees), the shared protocols and the pointer lists.
#include "support/command_registry/shell_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "fixtures/command_library_fixture.h"
#include "support/command_registry/builtin_aliases.h"
#include "support/command_registry/command_registry.h"
#include "support/command_registry/mapping_list.h"
#include "support/command_registry/open_file_registry.h"
#include "support/command_registry/pointer_list.h"
#include "support/command_registry/script_stack.h"

namespace {

// Fills the handler argument of RegisterCommand; no test here runs a command.
SHELL_STATUS NoOpHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) { return SHELL_SUCCESS; }

class ShellStateTest : public CommandLibraryTest {};

// ---- Exit request ---------------------------------------------------------------------------

struct TOGGLE {
  BOOLEAN script_only;
  UINT64 code;
};
struct EXIT_ROW {
  const char* name;
  std::vector<TOGGLE> toggles;
  BOOLEAN requested, script_only;
  UINT64 code;
};

class ExitRequestTest : public ShellStateTest, public ::testing::WithParamInterface<EXIT_ROW> {};

// A row starts with no request pending, because loading the library clears it. Each call flips the
// request and stores its code, also when it turns the request off.
TEST_P(ExitRequestTest, TogglesOnAndOff) {
  const EXIT_ROW& row = GetParam();
  for (const TOGGLE& toggle : row.toggles) ToggleExitRequest(toggle.script_only, toggle.code);
  EXPECT_EQ(ExitRequested(), row.requested);
  EXPECT_EQ(ExitScriptOnly(), row.script_only);
  EXPECT_EQ(GetExitCode(), row.code);
}

// In three_toggles_on_again the request goes on, off and on, and the last call supplies both
// script_only and code 5. In turning_off_drops_script_only the second call passes TRUE, but the
// request is then off, so script-only reads FALSE while the code becomes 9.
const EXIT_ROW EXIT_ROWS[] = {
    {"exit_with_code", {{FALSE, 3}}, TRUE, FALSE, 3},
    {"exit_b_in_a_script", {{TRUE, 0x12345678ABCDull}}, TRUE, TRUE, 0x12345678ABCDull},
    // The interpreter clears a script-only request with (FALSE, 0).
    {"second_toggle_clears_and_overwrites_the_code", {{TRUE, 3}, {FALSE, 0}}, FALSE, FALSE, 0},
    {"turning_off_drops_script_only", {{FALSE, 1}, {TRUE, 9}}, FALSE, FALSE, 9},
    {"three_toggles_on_again", {{TRUE, 1}, {FALSE, 2}, {TRUE, 5}}, TRUE, TRUE, 5},
};
INSTANTIATE_TEST_SUITE_P(Rows, ExitRequestTest, ::testing::ValuesIn(EXIT_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Echo -------------------------------------------------------------------------------------

// The interpreter tells "@echo -off" (which sets the state it already had during the line) from a
// line that left echo alone by this count, so setting the same state counts too.
TEST_F(ShellStateTest, EverySetOfTheEchoStateCounts) {
  // Only differences are checked, as the count need not start at zero.
  const UINT64 before = EchoStateChanges();
  SetEchoState(TRUE);
  SetEchoState(TRUE);
  EXPECT_EQ(EchoStateChanges(), before + 2);
  EXPECT_TRUE(GetEchoState());
  SetEchoState(FALSE);
  EXPECT_EQ(EchoStateChanges(), before + 3);
}

// ---- Lifetime ---------------------------------------------------------------------------------

TEST_F(ShellStateTest, ConstructorResetsFlagsButKeepsExitCode) {
  EXPECT_TRUE(GetEchoState());
  EXPECT_FALSE(ExitRequested());
  EXPECT_FALSE(ExitScriptOnly());
  SetEchoState(FALSE);
  EXPECT_FALSE(GetEchoState());
  // Leaves a script-only request pending, so the reload below has each flag in a state it must
  // reset.
  ToggleExitRequest(TRUE, 7);

  ASSERT_EQ(CommandLibraryOnUnload(gImageHandle, gST), EFI_SUCCESS);
  ASSERT_EQ(CommandLibraryOnLoad(gImageHandle, gST), EFI_SUCCESS);
  EXPECT_TRUE(GetEchoState());
  EXPECT_FALSE(ExitRequested());
  EXPECT_FALSE(ExitScriptOnly());
  // The code set before the unload outlives it, unlike the request it came with.
  EXPECT_EQ(GetExitCode(), 7u);
  EXPECT_EQ(GetProfileList(), nullptr);
}

TEST_F(ShellStateTest, UnloadFreesEverythingTheLibraryHolds) {
  // From here the test fills the library with commands, an alias, a script, mappings, an open file
  // record and located protocols, so that the unload below has something of each to release.
  ASSERT_EQ(RegisterCommand(u"ls", NoOpHandler, nullptr, 3, u"Driver1", TRUE, nullptr, 1),
            EFI_SUCCESS);
  ASSERT_EQ(RegisterCommand(u"mm", NoOpHandler, nullptr, 3, u"Debug1", TRUE, nullptr, 1),
            EFI_SUCCESS);
  ASSERT_EQ(AddBuiltInAlias(u"rm", u"del"), EFI_SUCCESS);

  auto* script = static_cast<SCRIPT_RECORD*>(PoolAllocateZeroed(sizeof(SCRIPT_RECORD)));
  script->ScriptName = WideDuplicate(u"s.nsh");
  InitializeListHead(&script->Lines);
  InitializeListHead(&script->Variables);
  ASSERT_EQ(PushOrPopScript(script), script);

  for (const CHAR16* name : {u"FS0:", u"BLK0:"}) {
    auto* mapping = static_cast<MAPPING_RECORD*>(PoolAllocateZeroed(sizeof(MAPPING_RECORD)));
    mapping->MapName = WideDuplicate(name);
    // The block only has to be freed, so its four zero bytes need not form a valid device path.
    mapping->DevicePath = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(PoolAllocateZeroed(4));
    InsertTailList(&MappingList, &mapping->Link);
    // Ends on "BLK0:", the last one inserted. Only that mapping gets a directory, so unload also
    // meets one whose CurrentDirectory is NULL.
    CurrentMapping = mapping;
  }
  CurrentMapping->CurrentDirectory = WideDuplicate(u"\\efi\\");

  static EFI_FILE_PROTOCOL file{};
  ASSERT_NE(RememberFileHandle(&file, u"FS0:\\f"), nullptr);
  ASSERT_EQ(PrepareCommandServices(), EFI_SUCCESS);
  ASSERT_NE(SharedDevicePathToText, nullptr);
  // Guards against an empty test: the block count of 0 below proves something only if blocks were
  // held before.
  EXPECT_GT(firmware.LiveBlocks(), 10u);

  ASSERT_EQ(CommandLibraryOnUnload(gImageHandle, gST), EFI_SUCCESS);
  EXPECT_EQ(firmware.LiveBlocks(), 0u);
  EXPECT_TRUE(IsListEmpty(GetCommandList()));
  EXPECT_TRUE(IsListEmpty(GetBuiltInAliasList()));
  EXPECT_TRUE(IsListEmpty(&MappingList));
  EXPECT_EQ(GetCurrentScript(), nullptr);
  EXPECT_EQ(PathOfFileHandle(&file), nullptr);
  EXPECT_EQ(GetProfileList(), nullptr);
  // The mapping it pointed to is freed, so a value left here would dangle.
  EXPECT_EQ(CurrentMapping, nullptr);
  EXPECT_EQ(SharedUnicodeCollation, nullptr);
  EXPECT_EQ(SharedDevicePathToText, nullptr);
  // TearDown unloads once more: a second unload finds nothing to free.
}

// ---- Shared protocols ------------------------------------------------------------------------

struct PREPARE_ROW {
  const char* name;
  bool collation, device_path_to_text;
  EFI_STATUS expected;
  bool collation_found, device_path_to_text_found;
};

class PrepareServicesTest : public ShellStateTest,
                            public ::testing::WithParamInterface<PREPARE_ROW> {};

TEST_P(PrepareServicesTest, LocatesWhatIsMissing) {
  const PREPARE_ROW& row = GetParam();
  // The fixture has already loaded the library and found the collation. Unloading clears the
  // shared pointers, so the offers set below decide what is found.
  ASSERT_EQ(CommandLibraryOnUnload(gImageHandle, gST), EFI_SUCCESS);
  offer_collation = row.collation;
  offer_device_path_to_text = row.device_path_to_text;
  EXPECT_EQ(PrepareCommandServices(), row.expected);
  EXPECT_EQ(SharedUnicodeCollation != nullptr, row.collation_found);
  EXPECT_EQ(SharedDevicePathToText != nullptr, row.device_path_to_text_found);
  if (row.expected == EFI_SUCCESS) {
    // Both found: further calls change nothing and ask the firmware nothing.
    const int calls = locate_calls;
    EXPECT_EQ(PrepareCommandServices(), EFI_SUCCESS);
    EXPECT_EQ(locate_calls, calls);
    EXPECT_EQ(SharedUnicodeCollation, &collation.protocol);
    EXPECT_EQ(SharedDevicePathToText, &device_path_to_text);
  }
}

// The collation is looked for first. Without it the call gives up, so the text protocol stays NULL
// although it is offered; without the text protocol, the collation already found is kept despite
// the error.
const PREPARE_ROW PREPARE_ROWS[] = {
    {"both_present", true, true, EFI_SUCCESS, true, true},
    {"no_collation_stops_at_once", false, true, EFI_DEVICE_ERROR, false, false},
    {"no_device_path_to_text", true, false, EFI_DEVICE_ERROR, true, false},
};
INSTANTIATE_TEST_SUITE_P(Rows, PrepareServicesTest, ::testing::ValuesIn(PREPARE_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellStateTest, ConstructorLocatesOnlyTheCollation) {
  ASSERT_EQ(CommandLibraryOnUnload(gImageHandle, gST), EFI_SUCCESS);
  // Load must succeed with this protocol absent, as it is left to PrepareCommandServices to find.
  offer_device_path_to_text = false;
  EXPECT_EQ(CommandLibraryOnLoad(gImageHandle, gST), EFI_SUCCESS);
  EXPECT_EQ(SharedUnicodeCollation, &collation.protocol);
  EXPECT_EQ(SharedDevicePathToText, nullptr);
}

TEST_F(ShellStateTest, WithoutCollationLoadFailsButNamesStillCompare) {
  ASSERT_EQ(CommandLibraryOnUnload(gImageHandle, gST), EFI_SUCCESS);
  offer_collation = false;
  EXPECT_EQ(CommandLibraryOnLoad(gImageHandle, gST), EFI_DEVICE_ERROR);
  EXPECT_EQ(SharedUnicodeCollation, nullptr);
  // Baseline for the check at the end that no name comparison reached the collation.
  const int calls = FakeCollation::calls;

  // Registration must still work after the failed load.
  ASSERT_EQ(RegisterCommand(u"help", NoOpHandler, nullptr, 3, u"", TRUE, nullptr, 1), EFI_SUCCESS);
  ASSERT_EQ(RegisterCommand(u"caf\u00C9", NoOpHandler, nullptr, 3, u"", TRUE, nullptr, 1),
            EFI_SUCCESS);
  const struct {
    const CHAR16* name;
    BOOLEAN registered;
  } rows[] = {
      {u"HELP", TRUE},      {u"hElp", TRUE},       {u"helq", FALSE}, {u"caf\u00C9", TRUE},
      {u"CAF\u00C9", TRUE}, {u"caf\u00E9", FALSE},  // ASCII folding only, without a collation
  };
  for (const auto& row : rows) EXPECT_EQ(IsRegisteredCommand(row.name), row.registered);
  EXPECT_EQ(FakeCollation::calls, calls);
}

// Plain ASCII decides without the firmware (every lookup of a script line's command compares
// with every registered name); a character above 0x7F before the texts differ needs the
// collation.
TEST_F(ShellStateTest, NamesMatchAsksTheCollationOnlyBeyondAscii) {
  int before = FakeCollation::calls;
  EXPECT_TRUE(NamesMatch(u"EndFor", u"eNDfOR"));
  EXPECT_FALSE(NamesMatch(u"a", u"b"));
  EXPECT_FALSE(NamesMatch(u"for", u"forx"));
  // The texts already differ at a and b, before the first character beyond ASCII, so no collation
  // is needed.
  EXPECT_FALSE(NamesMatch(u"a\u00E9", u"b\u00E9"));
  EXPECT_FALSE(NamesMatch(nullptr, u"b"));
  EXPECT_FALSE(NamesMatch(u"a", nullptr));
  EXPECT_EQ(FakeCollation::calls, before);
  EXPECT_TRUE(NamesMatch(u"\u00C9T\u00C9", u"\u00E9t\u00E9"));
  EXPECT_TRUE(NamesMatch(u"caf\u00E9", u"CAF\u00C9"));
  // One collation call for each of the two comparisons above.
  EXPECT_EQ(FakeCollation::calls, before + 2);
}

// ---- Pointer lists -----------------------------------------------------------------------------

TEST_F(ShellStateTest, FreePointerListFreesNodesAndBlocks) {
  LIST_ENTRY head;
  InitializeListHead(&head);
  // Four nodes and three text blocks, seven allocations in all; the second node has no block, so
  // freeing has to cope with NULL in the middle of the list.
  for (bool with_block : {true, false, true, true}) {
    auto* node = static_cast<POINTER_LIST_NODE*>(PoolAllocateZeroed(sizeof(POINTER_LIST_NODE)));
    node->Block = with_block ? WideDuplicate(u"queued text") : nullptr;
    InsertTailList(&head, &node->Link);
  }
  // The head is a local variable and is not freed; it must be left as a valid empty list, which
  // the second call relies on.
  FreePointerList(&head);
  EXPECT_TRUE(IsListEmpty(&head));
  EXPECT_EQ(firmware.LiveBlocks(), 0u);
  FreePointerList(&head);  // empty: nothing to do
  FreePointerList(nullptr);
}

}  // namespace

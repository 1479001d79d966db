/*
 * Checks how the shell puts its own protocol instance on handles, hands earlier instances back on
 * removal, and answers calls made through the instance. The tests share two globals,
 * ShellProtocolInstance and ShellAppState, and a fake handle database that records events,
 * reinstallations and unregistered keys. The table tests follow one path: prepare earlier handles
 * or key slots, install, inspect, remove, inspect again. Removal works from what ShellAppState
 * holds by then, the displaced list and the key slots, so those must be in place before it runs.
 * The remaining tests read members, page-break, root and script state, and the manual name chosen
 * for a command.
 */
#include "Application/Shell/protocol/shell_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Application/Shell/files/file_lists.h"
#include "Application/Shell/runner/image_start.h"
#include "Application/Shell/mappings/mappings.h"
#include "Application/Shell/environment/shell_aliases.h"
#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/environment/shell_variables.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "fixtures/command_library_fixture.h"
#include "fakes/fake_handles.h"
#include "support/command_registry/command_registry.h"
#include "support/command_registry/script_stack.h"
#include "support/shell_layer/build_settings.h"
#include "support/shell_layer/file_operations.h"

namespace {

// Both globals outlive a test, so the state record and the break event are cleared on the way in
// and on the way out. A test that stops at a failed ASSERT, or returns without removing the
// instance, therefore leaves nothing for the next one.
class ShellProtocolTest : public CommandLibraryTest {
 protected:
  ShellProtocolTest() : handles(firmware) {
    ShellAppState = {};
    ShellProtocolInstance.ExecutionBreak = nullptr;
  }
  ~ShellProtocolTest() override {
    ShellAppState = {};
    ShellProtocolInstance.ExecutionBreak = nullptr;
  }

  // Handles that carry another shell's instance before this one starts, in the order made.
  void MakeEarlierShells(int count) {
    // earlier_shells has room for two, so count may be at most 2. Handle i carries the address of
    // earlier_shells[i], and that shared index lets a test tell whose instance a handle holds.
    for (int i = 0; i < count; ++i) {
      earlier_handles.push_back(handles.NewHandle());
      handles.Install(earlier_handles.back(), EFI_SHELL_PROTOCOL_GUID, &earlier_shells[i]);
    }
  }

  // Walks the linked list in ShellAppState from its head and turns each link back into the record
  // around it. The vector keeps list order but owns nothing: the pointers are good only until
  // removal empties the list.
  std::vector<DISPLACED_SHELL_NODE*> DisplacedNodes() {
    std::vector<DISPLACED_SHELL_NODE*> nodes;
    const LIST_ENTRY* head = &ShellAppState.DisplacedShells;
    for (LIST_ENTRY* node = GetFirstNode(head); !IsListHead(head, node);
         node = GetNextNode(head, node))
      nodes.push_back(RecordFromLink<DISPLACED_SHELL_NODE, &DISPLACED_SHELL_NODE::Link>(node));
    return nodes;
  }

  FakeHandleDatabase handles;
  // Only the addresses of these matter. They stand for other shells' instances, and their members
  // stay null because no test calls through them.
  EFI_SHELL_PROTOCOL earlier_shells[2]{};
  std::vector<EFI_HANDLE> earlier_handles;
};

// ---- Installing and removing ---------------------------------------------------------------

struct INSTALL_ROW {
  const char* name;
  int earlier_shells;
  int fail_open_at;       // index of an earlier handle whose protocol cannot be opened, or -1
  int fail_reinstall_at;  // index of an earlier handle that refuses the reinstallation, or -1
  EFI_STATUS status;
  // Kept apart from status because the two can disagree: with two handles and a failure on the
  // last, the status is an error and the pointer is still set.
  bool pointer_set;
  // True only when no earlier handle carries the protocol; otherwise the instance goes onto the
  // earlier handles and the image handle stays without it.
  bool on_image_handle;
  std::vector<int> displaced;  // the earlier handles now carrying this instance, in list order
};

class ShellProtocolInstallTest : public ShellProtocolTest,
                                 public ::testing::WithParamInterface<INSTALL_ROW> {};

TEST_P(ShellProtocolInstallTest, PutsTheInstanceInPlaceAndGivesEveryHandleItsOwnBack) {
  const INSTALL_ROW& row = GetParam();
  MakeEarlierShells(row.earlier_shells);
  // An index of -1 means no failure is planned, so it must be filtered out before it is used to
  // index earlier_handles.
  if (row.fail_open_at >= 0) handles.fail_open_on.insert(earlier_handles[row.fail_open_at]);
  if (row.fail_reinstall_at >= 0)
    handles.fail_reinstall_on.insert(earlier_handles[row.fail_reinstall_at]);

  // A real address rather than null, so that a pointer left alone can be told from one that was
  // set to null.
  EFI_SHELL_PROTOCOL sentinel{};
  EFI_SHELL_PROTOCOL* installed = &sentinel;
  EXPECT_EQ(InstallShellProtocolInstance(&installed), row.status);
  EXPECT_EQ(installed, row.pointer_set ? &ShellProtocolInstance : &sentinel);

  // The break event: one plain event, no notification.
  ASSERT_EQ(handles.created_events.size(), 1u);
  // Kept in a local because removal clears ExecutionBreak, and the last check still needs the
  // event to prove that this very one was closed.
  EFI_EVENT event = handles.created_events[0].get();
  const auto& record = *handles.created_events[0];
  EXPECT_EQ(ShellProtocolInstance.ExecutionBreak, event);
  EXPECT_EQ(record.type, 0u);
  EXPECT_EQ(record.notify_tpl, 0u);
  EXPECT_EQ(record.notify_function, nullptr);

  EXPECT_EQ(handles.InterfaceOn(gImageHandle, EFI_SHELL_PROTOCOL_GUID),
            row.on_image_handle ? &ShellProtocolInstance : nullptr);
  for (int i = 0; i < row.earlier_shells; ++i) {
    // In the row with displaced {1}, handle 0 is not in the list and must still carry
    // earlier_shells[0], while handle 1 must carry this shell's instance.
    const bool displaced =
        std::find(row.displaced.begin(), row.displaced.end(), i) != row.displaced.end();
    EXPECT_EQ(handles.InterfaceOn(earlier_handles[i], EFI_SHELL_PROTOCOL_GUID),
              displaced ? static_cast<VOID*>(&ShellProtocolInstance) : &earlier_shells[i])
        << "earlier handle " << i;
  }
  const std::vector<DISPLACED_SHELL_NODE*> nodes = DisplacedNodes();
  // Stops the test on a wrong count, since the loop below uses the same index for the nodes and
  // for row.displaced.
  ASSERT_EQ(nodes.size(), row.displaced.size());
  for (size_t n = 0; n < nodes.size(); ++n) {
    // Each node must pair the handle with the interface it carried before; removal needs both to
    // undo the replacement.
    EXPECT_EQ(nodes[n]->CarrierHandle, earlier_handles[row.displaced[n]]);
    EXPECT_EQ(nodes[n]->ReplacedInterface, &earlier_shells[row.displaced[n]]);
  }
  if (!row.pointer_set) return;  // teardown removes only an instance it was given

  // Forgets the calls made while installing, so the count and the indexes below cover removal
  // alone.
  handles.reinstall_calls.clear();
  EXPECT_EQ(RemoveShellProtocolInstance(installed), EFI_SUCCESS);
  EXPECT_FALSE(handles.Carries(gImageHandle, EFI_SHELL_PROTOCOL_GUID));
  for (int i = 0; i < row.earlier_shells; ++i)
    EXPECT_EQ(handles.InterfaceOn(earlier_handles[i], EFI_SHELL_PROTOCOL_GUID), &earlier_shells[i])
        << "earlier handle " << i;
  // Given back in the order found, and only where this shell had put its instance.
  ASSERT_EQ(handles.reinstall_calls.size(), row.displaced.size());
  for (size_t n = 0; n < row.displaced.size(); ++n) {
    EXPECT_EQ(handles.reinstall_calls[n].handle, earlier_handles[row.displaced[n]]);
    // The reverse of the installation: this shell's instance is now the old interface and the
    // earlier shell's is the new one.
    EXPECT_EQ(handles.reinstall_calls[n].old_interface, &ShellProtocolInstance);
    EXPECT_EQ(handles.reinstall_calls[n].new_interface, &earlier_shells[row.displaced[n]]);
  }
  EXPECT_TRUE(IsListEmpty(&ShellAppState.DisplacedShells));
  EXPECT_EQ(ShellProtocolInstance.ExecutionBreak, nullptr);
  // Exactly one close, of the event created during installation; a second close or another event
  // would make the vectors differ.
  EXPECT_EQ(handles.closed_events, std::vector<EFI_EVENT>{event});
}

// Row names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. The status follows the last handle tried: with two handles, a failed open on
// handle 0 still ends in EFI_SUCCESS, because handle 1 takes the instance.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShellProtocolInstallTest,
    ::testing::Values(
        INSTALL_ROW{"FirstShellGoesOnItsImageHandle", 0, -1, -1, EFI_SUCCESS, true, true, {}},
        INSTALL_ROW{"NestedShellDisplacesTheOneInstance", 1, -1, -1, EFI_SUCCESS, true, false, {0}},
        INSTALL_ROW{"NestedShellDisplacesBothInstancesInOrder",
                    2,
                    -1,
                    -1,
                    EFI_SUCCESS,
                    true,
                    false,
                    {0, 1}},
        INSTALL_ROW{"HandleThatCannotBeOpenedIsSkipped", 2, 0, -1, EFI_SUCCESS, true, false, {1}},
        // The failure on the last handle shows, and the first handle, which carries this
        // instance, is still handed to teardown so that it gets its own back.
        INSTALL_ROW{"FailureOnTheLastHandleShowsButTheFirstIsRestored",
                    2,
                    -1,
                    1,
                    EFI_ACCESS_DENIED,
                    true,
                    false,
                    {0}},
        INSTALL_ROW{"FailureOnTheOnlyHandleLeavesThePointerUntouched",
                    1,
                    -1,
                    0,
                    EFI_ACCESS_DENIED,
                    false,
                    false,
                    {}},
        INSTALL_ROW{"UnopenableOnlyHandleLeavesThePointerUntouched",
                    1,
                    0,
                    -1,
                    EFI_UNSUPPORTED,
                    false,
                    false,
                    {}}),
    [](const ::testing::TestParamInfo<INSTALL_ROW>& info) { return info.param.name; });

// A null pointer is refused before any event is created. When the event itself cannot be created,
// its status comes back and neither the caller's pointer, ExecutionBreak nor the image handle
// changes.
TEST_F(ShellProtocolTest, InstallRefusesAMissingPointerAndPassesOnAFailedEvent) {
  EXPECT_EQ(InstallShellProtocolInstance(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(handles.created_events.empty());

  handles.create_event_status = EFI_OUT_OF_RESOURCES;
  EFI_SHELL_PROTOCOL* installed = nullptr;
  EXPECT_EQ(InstallShellProtocolInstance(&installed), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(installed, nullptr);
  EXPECT_EQ(ShellProtocolInstance.ExecutionBreak, nullptr);
  EXPECT_FALSE(handles.Carries(gImageHandle, EFI_SHELL_PROTOCOL_GUID));
}

// The node is the only record of what a handle carried before, so without one the handle must keep
// its own instance. It is the only handle here, so the failure is also the final status and the
// pointer stays null.
TEST_F(ShellProtocolTest, NoMemoryForADisplacedNodeSkipsThatHandle) {
  MakeEarlierShells(1);
  EFI_SHELL_PROTOCOL* installed = nullptr;
  // The handle buffer is allocated; the node for the handle is not.
  firmware.FailAllocationAfter(1);
  EXPECT_EQ(InstallShellProtocolInstance(&installed), EFI_OUT_OF_RESOURCES);
  firmware.StopFailingAllocations();
  EXPECT_EQ(installed, nullptr);
  EXPECT_EQ(handles.InterfaceOn(earlier_handles[0], EFI_SHELL_PROTOCOL_GUID), &earlier_shells[0]);
  EXPECT_TRUE(DisplacedNodes().empty());
}

TEST_F(ShellProtocolTest, RemoveRefusesAMissingInstance) {
  // Any non-null address counts as a registered key. With one slot filled, the empty list below
  // shows that the null instance is refused before the keys are touched.
  ShellAppState.BreakKeyHandles[0] = &handles;
  EXPECT_EQ(RemoveShellProtocolInstance(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(handles.unregistered_notifications.empty());
}

// ---- The key notifications ---------------------------------------------------------------

struct KEY_ROW {
  const char* name;
  UINT8 break_mask;  // bit i: BreakKeyHandles[i] registered
  UINT8 pause_mask;
  bool input_ex;  // the console-input handle carries the extended text input
  EFI_STATUS status;
};

class ShellProtocolKeyTest : public ShellProtocolTest,
                             public ::testing::WithParamInterface<KEY_ROW> {};

// Fills the key slots by hand, installs and removes. Keys must be unregistered in slot order, all
// break keys before the pause keys, with null slots passed over.
TEST_P(ShellProtocolKeyTest, RemovingUnregistersEveryRegisteredKeyOnce) {
  const KEY_ROW& row = GetParam();
  if (!row.input_ex)
    handles.Remove(handles.console_in_handle, EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID);
  // Supplies eight distinct addresses to act as notification handles; the bytes are never read.
  // Break slots use marks 0 to 3 and pause slots 4 to 7, which fits because the masks set no bit
  // above 3.
  char marks[8];
  std::vector<VOID*> expected;
  for (UINTN i = 0; i < CONTROL_KEY_REGISTRATIONS; ++i) {
    if (row.break_mask & (1u << i)) ShellAppState.BreakKeyHandles[i] = &marks[i];
  }
  for (UINTN i = 0; i < CONTROL_KEY_REGISTRATIONS; ++i) {
    if (row.pause_mask & (1u << i)) ShellAppState.PauseKeyHandles[i] = &marks[4 + i];
  }
  // Builds the expected order from the slots themselves, before removal clears them. Masks 0x05
  // and 0x0A give marks 0 and 2, then marks 5 and 7.
  for (VOID* handle : ShellAppState.BreakKeyHandles)
    if (handle != nullptr) expected.push_back(handle);
  for (VOID* handle : ShellAppState.PauseKeyHandles)
    if (handle != nullptr) expected.push_back(handle);

  EFI_SHELL_PROTOCOL* installed = nullptr;
  ASSERT_EQ(InstallShellProtocolInstance(&installed), EFI_SUCCESS);
  EXPECT_EQ(RemoveShellProtocolInstance(installed), row.status);
  // The protocol goes away even when the keys cannot be reached.
  EXPECT_FALSE(handles.Carries(gImageHandle, EFI_SHELL_PROTOCOL_GUID));
  EXPECT_EQ(ShellProtocolInstance.ExecutionBreak, nullptr);
  // Without the extended input there is nothing to unregister through, so no call may be recorded.
  // The checks on cleared slots apply only when the input was present.
  if (!row.input_ex) {
    EXPECT_TRUE(handles.unregistered_notifications.empty());
    return;
  }
  EXPECT_EQ(handles.unregistered_notifications, expected);
  // Cleared slots are what make a repeated pass harmless, since a null slot is skipped.
  for (VOID* handle : ShellAppState.BreakKeyHandles) EXPECT_EQ(handle, nullptr);
  for (VOID* handle : ShellAppState.PauseKeyHandles) EXPECT_EQ(handle, nullptr);
  // A second pass (teardown's own) finds nothing left to unregister.
  EXPECT_EQ(UnregisterControlKeys(), EFI_SUCCESS);
  // The count must not have grown: a second unregistration of the same handle would add to it.
  EXPECT_EQ(handles.unregistered_notifications.size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShellProtocolKeyTest,
    ::testing::Values(KEY_ROW{"AllEightInOrder", 0x0F, 0x0F, true, EFI_SUCCESS},
                      KEY_ROW{"OnlyTheBreakKeys", 0x0F, 0x00, true, EFI_SUCCESS},
                      KEY_ROW{"NullSlotsAreSkipped", 0x05, 0x0A, true, EFI_SUCCESS},
                      KEY_ROW{"NothingRegistered", 0x00, 0x00, true, EFI_SUCCESS},
                      KEY_ROW{"NoExtendedInput", 0x0F, 0x0F, false, EFI_UNSUPPORTED}),
    [](const ::testing::TestParamInfo<KEY_ROW>& info) { return info.param.name; });

// ---- The members of the instance ---------------------------------------------------------

struct SLOT_ROW {
  const char* member;
  const void* slot;
  const void* function;
};

// Turns function pointers of different signatures into one comparable type, so that all members
// fit in a single table. The result is only compared, never called.
template <typename T>
const void* Address(T function) {
  return reinterpret_cast<const void*>(function);
}

// Compares each slot with the function expected behind it. Some names differ on purpose: ReadFile
// leads to ReadFileObject and GetFileSize to GetFileObjectSize, so a row cannot be derived from
// the member's name alone.
TEST_F(ShellProtocolTest, EveryMemberIsWiredToItsFunction) {
  const EFI_SHELL_PROTOCOL& p = ShellProtocolInstance;
  const SLOT_ROW rows[] = {
      {"Execute", Address(p.Execute), Address(Execute)},
      {"GetEnv", Address(p.GetEnv), Address(GetEnv)},
      {"SetEnv", Address(p.SetEnv), Address(SetEnv)},
      {"GetAlias", Address(p.GetAlias), Address(GetAlias)},
      {"SetAlias", Address(p.SetAlias), Address(SetAlias)},
      {"GetHelpText", Address(p.GetHelpText), Address(GetHelpText)},
      {"GetDevicePathFromMap", Address(p.GetDevicePathFromMap), Address(GetDevicePathFromMap)},
      {"GetMapFromDevicePath", Address(p.GetMapFromDevicePath), Address(GetMapFromDevicePath)},
      {"GetDevicePathFromFilePath", Address(p.GetDevicePathFromFilePath),
       Address(GetDevicePathFromFilePath)},
      {"GetFilePathFromDevicePath", Address(p.GetFilePathFromDevicePath),
       Address(GetFilePathFromDevicePath)},
      {"SetMap", Address(p.SetMap), Address(SetMap)},
      {"GetCurDir", Address(p.GetCurDir), Address(GetCurDir)},
      {"SetCurDir", Address(p.SetCurDir), Address(SetCurDir)},
      {"OpenFileList", Address(p.OpenFileList), Address(OpenFileList)},
      {"FreeFileList", Address(p.FreeFileList), Address(FreeFileList)},
      {"RemoveDupInFileList", Address(p.RemoveDupInFileList), Address(RemoveDupInFileList)},
      {"BatchIsActive", Address(p.BatchIsActive), Address(BatchIsActive)},
      {"IsRootShell", Address(p.IsRootShell), Address(IsRootShell)},
      {"EnablePageBreak", Address(p.EnablePageBreak), Address(EnablePageBreak)},
      {"DisablePageBreak", Address(p.DisablePageBreak), Address(DisablePageBreak)},
      {"GetPageBreak", Address(p.GetPageBreak), Address(GetPageBreak)},
      {"GetDeviceName", Address(p.GetDeviceName), Address(GetDeviceName)},
      {"GetFileInfo", Address(p.GetFileInfo), Address(GetFileObjectInfo)},
      {"SetFileInfo", Address(p.SetFileInfo), Address(SetFileObjectInfo)},
      {"OpenFileByName", Address(p.OpenFileByName), Address(OpenFileByName)},
      {"CloseFile", Address(p.CloseFile), Address(CloseFile)},
      {"CreateFile", Address(p.CreateFile), Address(CreateFile)},
      {"ReadFile", Address(p.ReadFile), Address(ReadFileObject)},
      {"WriteFile", Address(p.WriteFile), Address(WriteFileObject)},
      {"DeleteFile", Address(p.DeleteFile), Address(DeleteFileObject)},
      {"DeleteFileByName", Address(p.DeleteFileByName), Address(DeleteFileByName)},
      {"GetFilePosition", Address(p.GetFilePosition), Address(GetFileObjectPosition)},
      {"SetFilePosition", Address(p.SetFilePosition), Address(SetFileObjectPosition)},
      {"FlushFile", Address(p.FlushFile), Address(FlushFileObject)},
      {"FindFiles", Address(p.FindFiles), Address(FindFiles)},
      {"FindFilesInDir", Address(p.FindFilesInDir), Address(FindFilesInDir)},
      {"GetFileSize", Address(p.GetFileSize), Address(GetFileObjectSize)},
      {"OpenRoot", Address(p.OpenRoot), Address(OpenRoot)},
      {"OpenRootByHandle", Address(p.OpenRootByHandle), Address(OpenRootByHandle)},
  };
  // The loop only sees rows that exist, so a row lost in an edit would pass unnoticed; the fixed
  // count stops the build instead.
  static_assert(sizeof(rows) / sizeof(rows[0]) == 39, "the 39 members of revision 2.0");
  for (const SLOT_ROW& row : rows) {
    // Separates an empty slot from one wired to the wrong function, which the next check reports.
    EXPECT_NE(row.slot, nullptr) << row.member;
    EXPECT_EQ(row.slot, row.function) << row.member;
  }
}

// The members added after 2.0 must stay null to agree with the version numbers. ExecutionBreak is
// null here because the fixture's constructor clears it and nothing has been installed.
TEST_F(ShellProtocolTest, IsVersionTwoPointZeroWithoutTheLaterMembers) {
  EXPECT_EQ(ShellProtocolInstance.MajorVersion, 2u);
  EXPECT_EQ(ShellProtocolInstance.MinorVersion, 0u);
  EXPECT_EQ(ShellProtocolInstance.RegisterGuidName, nullptr);
  EXPECT_EQ(ShellProtocolInstance.GetGuidName, nullptr);
  EXPECT_EQ(ShellProtocolInstance.GetGuidFromName, nullptr);
  EXPECT_EQ(ShellProtocolInstance.GetEnvEx, nullptr);
  EXPECT_EQ(ShellProtocolInstance.ExecutionBreak, nullptr) << "no event before installation";
}

// One call through the instance and the page-break state it leaves.
struct PAGE_BREAK_STEP {
  // PROMPT calls no member: the test writes the state record directly for that step.
  enum { ENABLE, DISABLE, PROMPT } action;
  BOOLEAN expected;
};

TEST_F(ShellProtocolTest, PageBreakFollowsTheMembersUntilThePromptResetsIt) {
  const EFI_SHELL_PROTOCOL& shell = ShellProtocolInstance;
  // The state carries over from step to step. Two ENABLE steps followed by one DISABLE must give
  // FALSE, which shows a plain flag and not a counter of nested calls.
  const PAGE_BREAK_STEP steps[] = {
      {PAGE_BREAK_STEP::PROMPT, FALSE},  {PAGE_BREAK_STEP::ENABLE, TRUE},
      {PAGE_BREAK_STEP::ENABLE, TRUE},   {PAGE_BREAK_STEP::DISABLE, FALSE},
      {PAGE_BREAK_STEP::DISABLE, FALSE}, {PAGE_BREAK_STEP::ENABLE, TRUE},
      {PAGE_BREAK_STEP::PROMPT, FALSE},
  };
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
    switch (steps[i].action) {
      case PAGE_BREAK_STEP::ENABLE:
        shell.EnablePageBreak();
        break;
      case PAGE_BREAK_STEP::DISABLE:
        shell.DisablePageBreak();
        break;
      // What start-up does before every prompt.
      case PAGE_BREAK_STEP::PROMPT:
        // The PROMPT rows expect FALSE, so they hold only while INITIAL_PAGE_BREAK is false;
        // changing that setting means changing the rows too.
        ShellAppState.PageBreakOn = SHELL_BUILD_SETTINGS::INITIAL_PAGE_BREAK;
        break;
    }
    EXPECT_EQ(shell.GetPageBreak(), steps[i].expected) << "step " << i;
    // Reads the field as well as the member, so a getter that answered from some other copy of the
    // state would be caught.
    EXPECT_EQ(ShellAppState.PageBreakOn, steps[i].expected) << "step " << i;
  }
}

TEST_F(ShellProtocolTest, IsRootShellAnswersTheStateRecord) {
  // Tries both values, because a member that returned a constant would pass with either one alone.
  for (BOOLEAN root : {FALSE, TRUE}) {
    ShellAppState.IsRoot = root;
    EXPECT_EQ(ShellProtocolInstance.IsRootShell(), root);
  }
}

// An empty stack gives false, one script gives true, and taking that script off gives false again.
TEST_F(ShellProtocolTest, BatchIsActiveWhileAScriptIsOnTheStack) {
  EXPECT_FALSE(ShellProtocolInstance.BatchIsActive());
  // The record and its name both come from the pool. They are handed over with the push, and the
  // test frees neither.
  auto* script = static_cast<SCRIPT_RECORD*>(PoolAllocateZeroed(sizeof(SCRIPT_RECORD)));
  script->ScriptName = WideDuplicate(u"test.nsh");
  // Zeroed memory is not an empty list: an empty head has to point to itself, so both lists are
  // initialized before the push.
  InitializeListHead(&script->Lines);
  InitializeListHead(&script->Variables);
  // Pointing at the list head rather than at an entry means that there is no current line, the
  // only valid position while Lines is empty.
  script->CurrentLine = &script->Lines;
  ASSERT_EQ(PushOrPopScript(script), script);
  EXPECT_TRUE(ShellProtocolInstance.BatchIsActive());
  // A null argument takes the top script off, and the result is the script now on top; null here
  // means that none is left.
  EXPECT_EQ(PushOrPopScript(nullptr), nullptr);
  EXPECT_FALSE(ShellProtocolInstance.BatchIsActive());
}

// ---- Help-text routing -------------------------------------------------------------------

SHELL_STATUS QuietHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) { return SHELL_SUCCESS; }
// Returns a literal, so the pointer stays valid after the callback ends.
const CHAR16* LevelTwoManual() { return u"ShellCommands"; }

struct MANUAL_ROW {
  const char* name;
  const CHAR16* command;
  const CHAR16* manual;
};

// Registers one command with a manual callback and one without. The callback's answer wins when
// there is one; otherwise the command's own name is used, as it is for a name that was never
// registered.
TEST_F(ShellProtocolTest, HelpIsLookedUpUnderTheManualNameOrTheCommandItself) {
  ASSERT_EQ(RegisterCommand(u"ls", QuietHandler, LevelTwoManual, 2, u"", TRUE, nullptr, 1),
            EFI_SUCCESS);
  ASSERT_EQ(RegisterCommand(u"quiet", QuietHandler, nullptr, 2, u"", TRUE, nullptr, 1),
            EFI_SUCCESS);
  // The lookup ignores case: LS finds the entry registered as ls and gets ShellCommands, not LS.
  const MANUAL_ROW rows[] = {
      {"registered command", u"ls", u"ShellCommands"},
      {"registered name in capitals", u"LS", u"ShellCommands"},
      {"registered without a manual callback", u"quiet", u"quiet"},
      {"not a registered command", u"mytool", u"mytool"},
  };
  for (const MANUAL_ROW& row : rows) {
    const CHAR16* manual = ChooseManualName(row.command);
    // Must stop the test on null, because building a string from a null pointer in the next check
    // is undefined.
    ASSERT_NE(manual, nullptr) << row.name;
    // Compares the text and not the pointers, so it does not matter whether the name is the
    // caller's own string or another one.
    EXPECT_EQ(std::u16string(manual), std::u16string(row.manual)) << row.name;
  }
}

}  // namespace

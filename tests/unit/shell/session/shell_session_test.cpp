#include "Application/Shell/session/shell_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Application/Shell/console/break_keys.h"
#include "Application/Shell/environment/shell_aliases.h"
#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/streams/stream_files.h"
#include "kit/device_path/path_build.h"
#include "kit/device_path/path_nodes.h"
#include "kit/memory/pool.h"
#include "fixtures/shell_core_fixture.h"
#include "fixtures/stream_file_helpers.h"
#include "support/command_registry/builtin_aliases.h"
#include "support/command_registry/shell_state.h"
#include "uefi/protocol/loaded_image.h"
#include "uefi/protocol/simple_text_input.h"

namespace {

using ARGV = std::vector<std::u16string>;

const std::u16string BANNER =
    u"UEFI Interactive Shell v2.0. UEFI v2.70 (Fake firmware, 0x00000000). Revision 1.02\r\n";
const std::u16string PROMPT = u"2.0 Shell> ";

class ShellSessionTest : public ShellCoreTest {
 protected:
  ShellSessionTest() {
    handles.Install(gImageHandle, EFI_LOADED_IMAGE_PROTOCOL_GUID, &loaded_image);
    RegisterTestCommands();
  }

  // Starts the shell with these load options (the image name first) and keys typed.
  EFI_STATUS Run(const std::u16string& options, const std::u16string& keys = u"") {
    load_options = options;
    loaded_image.LoadOptions = load_options.data();
    loaded_image.LoadOptionsSize = static_cast<UINT32>((load_options.size() + 1) * 2);
    firmware.TypeKeys(keys);
    return RunShellSession(gImageHandle, gST);
  }

  std::vector<std::u16string> CommandWords() const {
    std::vector<std::u16string> words;
    for (const ARGV& argv : CallArgvs()) words.push_back(argv.empty() ? u"" : argv[0]);
    return words;
  }

  // Whether everything start-up installed is gone again.
  void ExpectNothingLeftInstalled() {
    EXPECT_FALSE(handles.Carries(gImageHandle, EFI_SHELL_PROTOCOL_GUID));
    EXPECT_EQ(ShellAppState.Parameters, nullptr);
    EXPECT_EQ(ShellAppState.ShellProtocol, nullptr);
    EXPECT_EQ(ShellAppState.StringPackage, nullptr);
    EXPECT_TRUE(hii.lists.empty());
    EXPECT_EQ(ShellAppState.StartupFileName, nullptr);
    EXPECT_EQ(ShellAppState.ShellDevicePath, nullptr);
    EXPECT_EQ(handles.unregistered_notifications.size(), registered_keys.size());
  }

  EFI_LOADED_IMAGE_PROTOCOL loaded_image{};
  std::u16string load_options;
};

TEST_F(ShellSessionTest, ARootShellPromptsUntilACommandAsksToExit) {
  TEST_COMMANDS::exit_code = 3;
  SeedVariable(u"cwd", u"FS0:\\");
  EXPECT_EQ(Run(u"Shell.efi -nostartup", u"args x\rquit\r"), static_cast<EFI_STATUS>(3));
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(firmware.console_text, BANNER + u"2.0 FS0:\\> args x\r\n2.0 FS0:\\> quit\r\n");
  EXPECT_EQ(CallArgvs(), (std::vector<ARGV>{{u"args", u"x"}, {u"quit"}}));
  // The fixed variables, and "cwd" gone with the root shell.
  EXPECT_EQ(Variable(u"uefishellsupport"), u"3");
  EXPECT_EQ(Variable(u"uefishellversion"), u"2.0");
  EXPECT_EQ(Variable(u"uefiversion"), u"2.70");
  EXPECT_EQ(Variable(u"cwd"), u"<absent>");
  EXPECT_FALSE(handles.Carries(gImageHandle, EFI_SHELL_PARAMETERS_PROTOCOL_GUID));
  ExpectNothingLeftInstalled();
}

TEST_F(ShellSessionTest, CtrlCAndCtrlSAreWatchedInEachFormConsolesReportThem) {
  TEST_COMMANDS::exit_code = 0;
  EXPECT_EQ(Run(u"Shell.efi -nostartup", u"quit\r"), EFI_SUCCESS);
  struct FORM {
    CHAR16 c;
    UINT32 shift;
  };
  const FORM forms[] = {{u'c', 0x80000008}, {u'c', 0x80000004}, {0x03, 0x80000008},
                        {0x03, 0x80000004}, {u's', 0x80000008}, {u's', 0x80000004},
                        {0x13, 0x80000008}, {0x13, 0x80000004}};
  ASSERT_EQ(registered_keys.size(), 8u);
  for (UINTN i = 0; i < 8; ++i) {
    EXPECT_EQ(registered_keys[i].Key.UnicodeChar, forms[i].c);
    EXPECT_EQ(registered_keys[i].Key.ScanCode, 0);
    EXPECT_EQ(registered_keys[i].KeyState.KeyShiftState, forms[i].shift);
  }
  ExpectNothingLeftInstalled();
}

TEST_F(ShellSessionTest, WithoutExtendedInputTheShellSaysSoAndRunsOn) {
  handles.Remove(handles.console_in_handle, EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID);
  EXPECT_EQ(Run(u"Shell.efi -nostartup -noversion", u"quit\r"), EFI_SUCCESS);
  // Once for Ctrl+C, once for Ctrl+S.
  const std::u16string no_input_ex =
      u"Error. Error.  No SimpleTextInputEx was found.  CTRL based features are not usable.\r\n";
  EXPECT_EQ(firmware.console_text, no_input_ex + no_input_ex + PROMPT + u"quit\r\n");
  EXPECT_TRUE(registered_keys.empty());
}

// The countdown's rows, one message a tick on the same row, and the line that ends it.
std::u16string Countdown(int seconds) {
  std::u16string text;
  for (int ticks = seconds * 10; ticks > 0; --ticks) {
    const std::string left = std::to_string(ticks / 10);
    text += u"Press ESC in " + std::u16string(left.begin(), left.end()) +
            u" seconds to skip startup.nsh or any other key to continue.";
  }
  return text + u"\r\n";
}

TEST_F(ShellSessionTest, StartOptionsShapeTheStart) {
  // "-noconsolein" reads no keys and offers no prompt: the run ends after the start.
  struct ROW {
    const char* name;
    const CHAR16* options;
    std::u16string printed;
    std::vector<std::u16string> commands;
    int stalls;
  } rows[] = {
      {"banner_then_countdown", u"Shell.efi -noconsolein", BANNER + Countdown(5), {}, 50},
      {"noversion", u"Shell.efi -nostartup -noversion -noconsolein", u"", {}, 0},
      {"delay", u"Shell.efi -noversion -noconsolein -delay 2", Countdown(2), {}, 20},
      {"nointerrupt", u"Shell.efi -noversion -noconsolein -nointerrupt -delay 2", u"\r\n", {}, 0},
      // A named file runs instead of the countdown, unless "-startup" asks for startup.nsh.
      {"file", u"Shell.efi -noversion -noconsolein args 1", u"", {u"args"}, 0},
      {"startup_over_file",
       u"Shell.efi -noversion -noconsolein -startup -delay 1 args 1",
       Countdown(1),
       {},
       10},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    TEST_COMMANDS::calls.clear();
    firmware.console_text.clear();
    stalls = 0;
    EXPECT_EQ(Run(row.options), EFI_SUCCESS);
    EXPECT_EQ(firmware.console_text, row.printed);
    EXPECT_EQ(CommandWords(), row.commands);
    EXPECT_EQ(stalls, row.stalls);
    ExpectNothingLeftInstalled();
  }
}

TEST_F(ShellSessionTest, MapRunsOnceUnlessNomapSaysNo) {
  ASSERT_EQ(RegisterCommand(u"map", TEST_COMMANDS::Record, nullptr, 0, u"", TRUE, nullptr, 0),
            EFI_SUCCESS);
  EXPECT_EQ(Run(u"Shell.efi -nostartup -noconsolein"), EFI_SUCCESS);
  EXPECT_EQ(CallArgvs(), (std::vector<ARGV>{{u"map"}}));
  TEST_COMMANDS::calls.clear();
  EXPECT_EQ(Run(u"Shell.efi -nostartup -noconsolein -nomap"), EFI_SUCCESS);
  EXPECT_TRUE(TEST_COMMANDS::calls.empty());
}

TEST_F(ShellSessionTest, ABadOptionDropsEveryOptionAndTheCountdownIsOver) {
  EXPECT_EQ(Run(u"Shell.efi -noversion -noconsolein -zz", u"quit\r"), EFI_SUCCESS);
  EXPECT_EQ(firmware.console_text, u"Error. The argument '-zz' is incorrect.\r\n" + BANNER +
                                       u"\r\n" + PROMPT + u"quit\r\n");
  EXPECT_EQ(stalls, 0);
}

TEST_F(ShellSessionTest, EscapeEndsTheCountdownAndAnyOtherKeyCutsItShort) {
  firmware.pending_keys.push_back({SCAN_ESC, 0});
  EXPECT_EQ(Run(u"Shell.efi -noversion", u"quit\r"), EFI_SUCCESS);
  EXPECT_EQ(stalls, 1);
  EXPECT_EQ(firmware.console_text,
            u"Press ESC in 5 seconds to skip startup.nsh or any other key to continue.\r\n" +
                PROMPT + u"quit\r\n");
  ResetShellState();
  stalls = 0;
  // The key that cut the countdown short is taken: the prompt reads what follows it.
  EXPECT_EQ(Run(u"Shell.efi -noversion", u"xquit\r"), EFI_SUCCESS);
  EXPECT_EQ(stalls, 1);
  EXPECT_EQ(CommandWords(), (std::vector<std::u16string>{u"quit", u"quit"}));
}

// A console input at its end (a file-backed ConIn) answers every key read with
// EFI_DEVICE_ERROR: the countdown stops reading at the first such answer and runs out, and the
// prompt that follows ends at once, as no line can be read.
struct INPUT_AT_ITS_END {
  static inline int reads = 0;
  static EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL*, EFI_INPUT_KEY* Key) {
    ++reads;
    *Key = {};
    return EFI_DEVICE_ERROR;
  }
};

TEST_F(ShellSessionTest, AnInputAtItsEndIsReadOnceByTheCountdownAndEndsThePrompt) {
  INPUT_AT_ITS_END::reads = 0;
  firmware.con_in.ReadKeyStroke = INPUT_AT_ITS_END::ReadKeyStroke;
  // A queued key lets the line editor's wait through to the read.
  firmware.pending_keys.push_back({SCAN_NULL, u'x'});
  EXPECT_EQ(Run(u"Shell.efi -noversion"), EFI_SUCCESS);
  EXPECT_EQ(stalls, 50);
  EXPECT_EQ(INPUT_AT_ITS_END::reads, 2) << "one by the countdown, one by the line editor";
  EXPECT_EQ(firmware.console_text, Countdown(5) + PROMPT);
  ExpectNothingLeftInstalled();
}

TEST_F(ShellSessionTest, TheFileRunsWithTheBuiltInAliasesInPlace) {
  ASSERT_EQ(AddBuiltInAlias(u"args", u"aa"), EFI_SUCCESS);
  EXPECT_EQ(Run(u"Shell.efi -noversion aa \"x y\"", u"quit\r"), EFI_SUCCESS);
  EXPECT_EQ(store.TextOf(u"aa", AliasVariableGuid), u"args");
  EXPECT_EQ(CallArgvs(), (std::vector<ARGV>{{u"args", u"x y"}, {u"quit"}}));
}

TEST_F(ShellSessionTest, TheShellEndsWithoutPromptWhenItsFileAsksToExitOrFails) {
  TEST_COMMANDS::exit_code = 7;
  EXPECT_EQ(Run(u"Shell.efi quit"), static_cast<EFI_STATUS>(7));
  EXPECT_EQ(CommandWords(), (std::vector<std::u16string>{u"quit"}));
  ExpectNothingLeftInstalled();
  ResetShellState();
  TEST_COMMANDS::calls.clear();
  firmware.console_text.clear();
  TEST_COMMANDS::next_status = SHELL_NOT_FOUND;
  EXPECT_EQ(Run(u"Shell.efi goto nowhere"), EFI_ABORTED);
  EXPECT_EQ(firmware.console_text.find(PROMPT), std::u16string::npos);
}

TEST_F(ShellSessionTest, WithoutConsoleInputThereIsNoPromptLoop) {
  EXPECT_EQ(Run(u"Shell.efi -nostartup -noconsolein"), EFI_SUCCESS);
  EXPECT_EQ(firmware.console_text, BANNER);
  ExpectNothingLeftInstalled();
}

TEST_F(ShellSessionTest, WithoutItsStringsTheShellDoesNotStart) {
  hii.no_database = true;
  ForgetHiiProtocols();
  EXPECT_EQ(Run(u"Shell.efi -nostartup"), EFI_NOT_STARTED);
  EXPECT_EQ(firmware.console_text, u"");
  EXPECT_FALSE(handles.Carries(gImageHandle, EFI_SHELL_PARAMETERS_PROTOCOL_GUID));
  ExpectNothingLeftInstalled();
}

// ---- Console sizes ---------------------------------------------------------------------------

struct CONSOLE_SIZE_ROW {
  const char* name;
  EFI_STATUS query;  // what QueryMode answers for the current mode
  UINTN columns;
  UINTN rows;
};

class PromptConsoleSizeTest : public ShellSessionTest,
                              public ::testing::WithParamInterface<CONSOLE_SIZE_ROW> {
 protected:
  static constexpr int QUERIES_ALLOWED = 20;
  static constexpr UINT64 RUNAWAY = 99;
  static inline CONSOLE_SIZE_ROW reported{};
  static inline int queries = 0;

  // Every prompt asks for the size. A prompt that comes back without reading a key would ask for
  // ever; such a run is ended here with an exit code of its own.
  static EFI_STATUS EFIAPI QueryReported(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN, UINTN* columns,
                                         UINTN* rows) {
    if (++queries > QUERIES_ALLOWED) ToggleExitRequest(TRUE, RUNAWAY);
    *columns = reported.columns;
    *rows = reported.rows;
    return reported.query;
  }
};

TEST_P(PromptConsoleSizeTest, EverySizeLeavesAPromptThatReadsWholeLines) {
  reported = GetParam();
  queries = 0;
  firmware.con_out.QueryMode = QueryReported;
  TEST_COMMANDS::exit_code = 0;
  // Longer than any of these screens holds, and no longer than an 80 x 25 one.
  const std::u16string word(1990, u'w');
  EXPECT_EQ(Run(u"Shell.efi -nostartup -noversion", u"args " + word + u"\rquit\r"), EFI_SUCCESS);
  EXPECT_EQ(CallArgvs(), (std::vector<ARGV>{{u"args", word}, {u"quit"}}));
  ExpectNothingLeftInstalled();
}

constexpr UINTN HUGE = static_cast<UINTN>(-1);

INSTANTIATE_TEST_SUITE_P(
    Sizes, PromptConsoleSizeTest,
    ::testing::Values(CONSOLE_SIZE_ROW{"one_by_one", EFI_SUCCESS, 1, 1},
                      CONSOLE_SIZE_ROW{"one_column", EFI_SUCCESS, 1, 50},
                      CONSOLE_SIZE_ROW{"one_row", EFI_SUCCESS, 132, 1},
                      CONSOLE_SIZE_ROW{"two_by_three", EFI_SUCCESS, 2, 3},
                      CONSOLE_SIZE_ROW{"nothing", EFI_SUCCESS, 0, 0},
                      CONSOLE_SIZE_ROW{"no_rows", EFI_SUCCESS, 80, 0},
                      CONSOLE_SIZE_ROW{"query_fails", EFI_DEVICE_ERROR, 80, 25},
                      CONSOLE_SIZE_ROW{"unsupported_mode", EFI_UNSUPPORTED, 0, 0},
                      CONSOLE_SIZE_ROW{"cells_overflow", EFI_SUCCESS, HUGE, HUGE},
                      CONSOLE_SIZE_ROW{"wider_than_memory", EFI_SUCCESS, HUGE / 2, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Start-up and prompt without memory -------------------------------------------------------

class PromptWithoutMemoryTest : public ShellSessionTest {
 protected:
  static constexpr UINT64 KEYS_RAN_OUT = 90;
  static constexpr UINT64 RUNAWAY = 91;
  // The prompt's own question and the line editor's.
  static constexpr UINTN QUERIES_PER_PROMPT = 2;
  static inline FakeFirmware* keys = nullptr;
  static inline UINTN keys_at_last_prompt = 0;
  static inline UINTN queries_without_keys = 0;

  // Every prompt asks for the size, and so does the line editor it reads with. Like the host
  // firmware, this ends the run once the keys are gone; prompts that come back with keys still
  // queued and none read since the last one would come back for ever, and end the run too, with
  // a code of its own. (The scroll-back console asks once as well when it is installed, before
  // the first prompt.)
  static EFI_STATUS EFIAPI QueryWatchingKeys(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN,
                                             UINTN* columns, UINTN* rows) {
    const UINTN queued = keys->pending_keys.size();
    queries_without_keys = queued == keys_at_last_prompt ? queries_without_keys + 1 : 0;
    if (!ExitRequested() && queued == 0) ToggleExitRequest(FALSE, KEYS_RAN_OUT);
    if (!ExitRequested() && queries_without_keys > QUERIES_PER_PROMPT)
      ToggleExitRequest(FALSE, RUNAWAY);
    keys_at_last_prompt = queued;
    *columns = 80;
    *rows = 25;
    return EFI_SUCCESS;
  }
};

// Whichever allocation of start-up or of a prompt fails, the session still ends: the prompt
// never comes back without reading a key. (Without memory for its parameters record the shell
// has no standard input and ends at once.)
TEST_F(PromptWithoutMemoryTest, EveryFailingAllocationLeavesASessionThatEnds) {
  keys = &firmware;
  firmware.con_out.QueryMode = QueryWatchingKeys;
  TEST_COMMANDS::exit_code = 0;
  EFI_STATUS status = EFI_SUCCESS;
  SweepAllocationFailures(
      [&] {
        ResetShellState();
        TEST_COMMANDS::calls.clear();
        firmware.pending_keys.clear();
        keys_at_last_prompt = ~static_cast<UINTN>(0);
        queries_without_keys = 0;
      },
      [&] {
        status = Run(u"Shell.efi -nostartup -noversion", u"args a\rquit\r");
        return status == EFI_SUCCESS &&
               CallArgvs() == std::vector<ARGV>{{u"args", u"a"}, {u"quit"}};
      },
      [&] { FreeDeferredBuffers(); }, [&] { EXPECT_NE(status, static_cast<EFI_STATUS>(RUNAWAY)); });
}

class NestedShellSessionTest : public ShellSessionTest {
 protected:
  NestedShellSessionTest() {
    parent_input = NewMemoryFile(TRUE);
    parent = {nullptr, 0, parent_input, &ConsoleStdOutFile, &ConsoleStdErrFile};
    handles.Install(gImageHandle, EFI_SHELL_PARAMETERS_PROTOCOL_GUID, &parent);
    SeedVariable(u"cwd", u"FS0:\\");
  }
  void TearDown() override {
    parent_input->Close(parent_input);
    ShellSessionTest::TearDown();
  }

  EFI_FILE_PROTOCOL* parent_input;
  EFI_SHELL_PARAMETERS_PROTOCOL parent{};
};

TEST_F(NestedShellSessionTest, GivenAFileItRunsItForItsCallerAndEnds) {
  TEST_COMMANDS::next_status = SHELL_NOT_FOUND;
  // The command's result is the nested shell's, so that Execute's caller sees it.
  EXPECT_EQ(Run(u"Shell.efi status \"a b\" -r"), EFI_NOT_FOUND);
  EXPECT_EQ(clears, 0);
  EXPECT_EQ(firmware.console_text, u"");
  EXPECT_EQ(CallArgvs(), (std::vector<ARGV>{{u"status", u"a b", u"-r"}}));
  EXPECT_EQ(Variable(u"Lasterror"), u"0x0000000E");
  // The caller's instance and current directory are as they were.
  EXPECT_EQ(handles.InterfaceOn(gImageHandle, EFI_SHELL_PARAMETERS_PROTOCOL_GUID), &parent);
  EXPECT_EQ(Variable(u"cwd"), u"FS0:\\");
  ExpectNothingLeftInstalled();
}

TEST_F(NestedShellSessionTest, WithoutAFileItPromptsUntilItsInputEnds) {
  ASSERT_EQ(WriteText(parent_input, u"args from the pipe"), EFI_SUCCESS);
  parent_input->SetPosition(parent_input, 0);
  EXPECT_EQ(Run(u"Shell.efi -nostartup"), EFI_SUCCESS);
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(CallArgvs(), (std::vector<ARGV>{{u"args", u"from", u"the", u"pipe"}}));
  EXPECT_EQ(firmware.console_text, BANNER + u"2.0 FS0:\\> 2.0 FS0:\\> ");
  EXPECT_EQ(Variable(u"cwd"), u"FS0:\\");
  ExpectNothingLeftInstalled();
}

TEST_F(ShellSessionTest, DuplicatesThePathsTheImageWasLoadedFrom) {
  EFI_DEVICE_PATH_PROTOCOL* device = MakeFilePathNode(u"device");
  EFI_DEVICE_PATH_PROTOCOL* device_path = PathAddNode(nullptr, device);
  EFI_DEVICE_PATH_PROTOCOL* file = MakeFilePathNode(u"\\EFI\\BOOT\\Shell.efi");
  EFI_DEVICE_PATH_PROTOCOL* file_path = PathAddNode(nullptr, file);
  loaded_image.DeviceHandle = handles.NewHandle();
  loaded_image.FilePath = file_path;
  handles.Install(loaded_image.DeviceHandle, EFI_DEVICE_PATH_PROTOCOL_GUID, device_path);

  EFI_DEVICE_PATH_PROTOCOL* device_copy = nullptr;
  EFI_DEVICE_PATH_PROTOCOL* file_copy = nullptr;
  ASSERT_EQ(DuplicateImagePaths(&device_copy, &file_copy), EFI_SUCCESS);
  ASSERT_NE(device_copy, device_path);
  ASSERT_EQ(PathByteSize(device_copy), PathByteSize(device_path));
  EXPECT_EQ(std::memcmp(device_copy, device_path, PathByteSize(device_path)), 0);
  ASSERT_EQ(PathByteSize(file_copy), PathByteSize(file_path));
  EXPECT_EQ(std::memcmp(file_copy, file_path, PathByteSize(file_path)), 0);
  for (VOID* block :
       {static_cast<VOID*>(device_copy), static_cast<VOID*>(file_copy), static_cast<VOID*>(device),
        static_cast<VOID*>(device_path), static_cast<VOID*>(file), static_cast<VOID*>(file_path)})
    PoolFree(block);

  // Without the device's path nothing is stored.
  loaded_image.DeviceHandle = handles.NewHandle();
  device_copy = file_copy = nullptr;
  EXPECT_TRUE(EFI_ERROR(DuplicateImagePaths(&device_copy, &file_copy)));
  EXPECT_EQ(device_copy, nullptr);
  EXPECT_EQ(file_copy, nullptr);
}

TEST_F(ShellCoreTest, OnlyExactlyOneCtrlWithCOrSSignalsOrPauses) {
  ASSERT_EQ(InstallShellProtocolInstance(&ShellAppState.ShellProtocol), EFI_SUCCESS);
  EFI_EVENT event = ShellProtocolInstance.ExecutionBreak;
  struct ROW {
    CHAR16 c;
    UINT32 shift;
    bool breaks;
    bool pauses;
  } rows[] = {
      {u'c', 0x80000008, true, false},  {0x03, 0x80000004, true, false},
      {u'c', 0x8000000C, false, false},  // both Ctrl keys
      {u'c', 0x8000000A, false, false},  // Ctrl and Shift
      {u'c', 0x00000008, false, false},  // no valid bit
      {u'x', 0x80000008, false, false}, {u's', 0x80000004, false, true},
      {0x13, 0x80000008, false, true},
  };
  for (const ROW& row : rows) {
    ShellAppState.PauseRequested = FALSE;
    EFI_KEY_DATA key{};
    key.Key.UnicodeChar = row.c;
    key.KeyState.KeyShiftState = row.shift;
    EXPECT_EQ(OnControlKey(&key), EFI_SUCCESS);
    EXPECT_EQ(gBS->CheckEvent(event) == EFI_SUCCESS, row.breaks) << static_cast<int>(row.c);
    EXPECT_EQ(ShellAppState.PauseRequested != FALSE, row.pauses) << static_cast<int>(row.c);
  }
  RemoveShellProtocolInstance(ShellAppState.ShellProtocol);
  EFI_KEY_DATA key{};
  key.Key.UnicodeChar = u'c';
  key.KeyState.KeyShiftState = 0x80000008;
  EXPECT_EQ(OnControlKey(&key), EFI_UNSUPPORTED);
}

}  // namespace

// The interpreter over a script held in a memory file (whose end cannot be learned from its
// information, so reading must stop at a read that gets nowhere), with the runner and the test
// commands of the shell-core fixture and a few of its own that look at the script record.
#include "Application/Shell/scripts/script_interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application/Shell/console/break_keys.h"
#include "Application/Shell/scripts/script_line_text.h"
#include "Application/Shell/streams/stream_files.h"
#include "kit/string/wide_string.h"
#include "fixtures/shell_core_fixture.h"
#include "support/command_registry/script_stack.h"
#include "support/command_registry/shell_state.h"

namespace {

struct SEEN_LINE {
  UINT64 number;
  bool reset_loop;
  bool operator==(const SEEN_LINE&) const = default;
};

// What the commands of this test saw, and the text of the script "inner" runs.
struct SCRIPT_COMMANDS {
  static inline std::vector<SEEN_LINE> seen;
  static inline std::string inner_text;

  static const SCRIPT_LINE* Current() {
    const SCRIPT_RECORD* script = GetCurrentScript();
    if (script == nullptr || script->CurrentLine == &script->Lines) return nullptr;
    return RecordFromLink<SCRIPT_LINE, &SCRIPT_LINE::Link>(script->CurrentLine);
  }
  // Records the line it runs on.
  static SHELL_STATUS Where(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    const SCRIPT_LINE* line = Current();
    seen.push_back({line ? line->LineNumber : 0, line ? line->ResetLoop == TRUE : false});
    return SHELL_SUCCESS;
  }
  // Makes the line with the number of its word the next to run, as a flow command does.
  static SHELL_STATUS Jump(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    EnsureShellProtocols();
    const UINT64 target = std::stoull(std::string(
        BoundParameters->Argv[1], BoundParameters->Argv[1] + WideLength(BoundParameters->Argv[1])));
    SCRIPT_RECORD* script = GetCurrentScript();
    for (LIST_ENTRY* link = GetFirstNode(&script->Lines); link != &script->Lines;
         link = GetNextNode(&script->Lines, link))
      if (RecordFromLink<SCRIPT_LINE, &SCRIPT_LINE::Link>(link)->LineNumber == target)
        script->CurrentLine = link;
    return SHELL_SUCCESS;
  }
  static SHELL_STATUS EchoOff(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    SetEchoState(FALSE);
    return SHELL_SUCCESS;
  }
  static SHELL_STATUS ExitScript(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    ToggleExitRequest(TRUE, 3);
    return SHELL_SUCCESS;
  }
  // Ctrl+C, through the key notification.
  static SHELL_STATUS Break(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    EFI_KEY_DATA ctrl_c{};
    ctrl_c.Key.UnicodeChar = 0x03;
    ctrl_c.KeyState.KeyShiftState = EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED;
    OnControlKey(&ctrl_c);
    return SHELL_SUCCESS;
  }
  // Ctrl+C during a command that polls for it and stops, taking the break event.
  static SHELL_STATUS BreakTaken(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    Break(nullptr, nullptr);
    return gBS->CheckEvent(ShellProtocolInstance.ExecutionBreak) == EFI_SUCCESS ? SHELL_ABORTED
                                                                                : SHELL_SUCCESS;
  }
  // Runs inner_text as a script of its own.
  static SHELL_STATUS Inner(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    RunText(inner_text, u"inner.nsh");
    return SHELL_SUCCESS;
  }
  static EFI_STATUS RunText(const std::string& bytes, const CHAR16* name) {
    EFI_FILE_PROTOCOL* file = NewMemoryFile(TRUE);
    if (file == nullptr) return EFI_OUT_OF_RESOURCES;
    UINTN size = bytes.size();
    if (size != 0 && EFI_ERROR(file->Write(file, &size, bytes.data()))) {
      file->Close(file);
      return EFI_OUT_OF_RESOURCES;
    }
    file->SetPosition(file, 0);
    const EFI_STATUS status = InterpretScript(file, name);
    file->Close(file);
    return status;
  }
};

class ScriptInterpreterTest : public ShellCoreTest {
 protected:
  void SetUp() override {
    SetUpRunner();
    struct ROW {
      const CHAR16* name;
      COMMAND_HANDLER handler;
    };
    const ROW rows[] = {
        {u"where", SCRIPT_COMMANDS::Where},      {u"jump", SCRIPT_COMMANDS::Jump},
        {u"echooff", SCRIPT_COMMANDS::EchoOff},  {u"exitb", SCRIPT_COMMANDS::ExitScript},
        {u"brk", SCRIPT_COMMANDS::Break},        {u"inner", SCRIPT_COMMANDS::Inner},
        {u"polled", SCRIPT_COMMANDS::BreakTaken}};
    for (const ROW& row : rows)
      ASSERT_EQ(RegisterCommand(row.name, row.handler, nullptr, 0, u"", FALSE, nullptr, 0),
                EFI_SUCCESS);
    SCRIPT_COMMANDS::seen.clear();
    SCRIPT_COMMANDS::inner_text.clear();
  }
  void TearDown() override {
    EXPECT_EQ(GetCurrentScript(), nullptr) << "a record stayed on the script stack";
    while (GetCurrentScript() != nullptr) PushOrPopScript(nullptr);
    if (ExitRequested()) ToggleExitRequest(FALSE, 0);
    SetEchoState(TRUE);
    parameters.Argv = nullptr;
    parameters.Argc = 0;
    UndoRunnerSetUp();
    ShellCoreTest::TearDown();
  }
  EFI_STATUS Run(const std::string& bytes) { return SCRIPT_COMMANDS::RunText(bytes, u"t.nsh"); }
  // The script is started by a line with these words, the script's own first.
  void StartedWith(std::vector<const CHAR16*> words) {
    argv.assign(words.begin(), words.end());
    parameters.Argv = const_cast<CHAR16**>(argv.data());
    parameters.Argc = argv.size();
  }
  std::vector<const CHAR16*> argv;
};

const std::u16string PROMPT = u"2.0 Shell> ";

// ---- Lines, numbers and the move to the next line ----------------------------------------------

TEST_F(ScriptInterpreterTest, RunsTheLinesInFileOrderCountingEveryLine) {
  SetEchoState(FALSE);
  EXPECT_EQ(Run("where\r\n\r\nwhere # a comment\n# only a comment\n  :label\n\twhere\n"),
            EFI_SUCCESS);
  // The first line is where the script starts, not a line reached from the one before.
  EXPECT_EQ(SCRIPT_COMMANDS::seen, (std::vector<SEEN_LINE>{{1, false}, {3, true}, {6, true}}));
  EXPECT_EQ(firmware.console_text, u"");
}

TEST_F(ScriptInterpreterTest, ALineAFlowCommandChoseRunsWithoutALoopRestart) {
  SetEchoState(FALSE);
  EXPECT_EQ(Run("jump 3\nwhere\nwhere\n"), EFI_SUCCESS);
  EXPECT_EQ(SCRIPT_COMMANDS::seen, (std::vector<SEEN_LINE>{{3, false}}));
}

TEST_F(ScriptInterpreterTest, ReadsUcs2WithAByteOrderMark) {
  SetEchoState(FALSE);
  const std::u16string text = u"where\r\n\r\nwhere\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  EXPECT_EQ(Run(bytes), EFI_SUCCESS);
  EXPECT_EQ(SCRIPT_COMMANDS::seen, (std::vector<SEEN_LINE>{{1, false}, {3, true}}));
}

// ---- Echo ------------------------------------------------------------------------------------

struct ECHO_ROW {
  const char* name;
  const char* script;
  std::u16string screen;
};

class ScriptEchoTest : public ScriptInterpreterTest,
                       public ::testing::WithParamInterface<ECHO_ROW> {};

TEST_P(ScriptEchoTest, EchoesLinesWithTheirArgumentsFilledIn) {
  const ECHO_ROW& row = GetParam();
  StartedWith({u"t.nsh", u"one"});
  SeedVariable(u"v", u"value");
  EXPECT_EQ(Run(row.script), EFI_SUCCESS);
  EXPECT_EQ(firmware.console_text, row.screen);
  // The outermost script gives back the echo state it found.
  EXPECT_TRUE(GetEchoState());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptEchoTest,
    ::testing::Values(
        // Arguments are in, variables not yet: the runner expands those afterwards.
        ECHO_ROW{"prompt_then_the_line", "  say %1 %v%\n", PROMPT + u"  say one %v%\r\none value "},
        ECHO_ROW{"at_sign_is_not_echoed", "@say quiet\nsay loud\n",
                 u"quiet " + PROMPT + u"say loud\r\nloud "},
        // "@echo -off": the line's own choice stands.
        ECHO_ROW{"at_sign_line_that_turns_echo_off", "@echooff\nsay after\n", u"after "},
        ECHO_ROW{"plain_line_that_turns_echo_off", "echooff\nsay after\n",
                 PROMPT + u"echooff\r\nafter "},
        ECHO_ROW{"labels_and_comments_are_not_echoed", ":x\n# c\n", u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptInterpreterTest, ANestedScriptThatTurnsEchoOffLeavesItOffForItsCaller) {
  SCRIPT_COMMANDS::inner_text = "echooff\n";
  EXPECT_EQ(Run("@inner\nsay after\n"), EFI_SUCCESS);
  EXPECT_EQ(firmware.console_text, u"after ");
  EXPECT_TRUE(GetEchoState());
}

// ---- What ends a script ----------------------------------------------------------------------

TEST_F(ScriptInterpreterTest, ExitWithBEndsOnlyThisScriptAndSetsLasterror) {
  SetEchoState(FALSE);
  EXPECT_EQ(Run("exitb\nwhere\n"), EFI_SUCCESS);
  EXPECT_TRUE(SCRIPT_COMMANDS::seen.empty());
  EXPECT_EQ(Variable(u"Lasterror"), u"0x3");
  EXPECT_EQ(Variable(u"DebugLasterror"), u"0x3");
  EXPECT_FALSE(ExitRequested());

  SCRIPT_COMMANDS::inner_text = "exitb\nwhere\n";
  EXPECT_EQ(Run("inner\nwhere\n"), EFI_SUCCESS);
  EXPECT_EQ(SCRIPT_COMMANDS::seen, (std::vector<SEEN_LINE>{{2, true}}));
  EXPECT_FALSE(ExitRequested());
}

TEST_F(ScriptInterpreterTest, AFullExitEndsEveryScript) {
  SetEchoState(FALSE);
  TEST_COMMANDS::exit_code = 5;
  SCRIPT_COMMANDS::inner_text = "quit\nwhere\n";
  EXPECT_EQ(Run("inner\nwhere\n"), EFI_SUCCESS);
  EXPECT_TRUE(SCRIPT_COMMANDS::seen.empty());
  EXPECT_TRUE(ExitRequested());
  EXPECT_EQ(GetExitCode(), 5u);
}

TEST_F(ScriptInterpreterTest, AFailingFlowCommandEndsTheScriptButNotItsCaller) {
  SetEchoState(FALSE);
  TEST_COMMANDS::next_status = SHELL_NOT_FOUND;
  SCRIPT_COMMANDS::inner_text = "goto nowhere\nwhere\n";
  EXPECT_EQ(Run("inner\nstatus\nwhere\n"), EFI_SUCCESS);
  // A failing ordinary command ("status") does not end a script either.
  EXPECT_EQ(SCRIPT_COMMANDS::seen, (std::vector<SEEN_LINE>{{3, true}}));
}

TEST_F(ScriptInterpreterTest, CtrlCEndsTheScriptAndTheScriptsThatCalledIt) {
  SetEchoState(FALSE);
  SCRIPT_COMMANDS::inner_text = "where\nbrk\nwhere\n";
  EXPECT_EQ(Run("inner\nwhere\n"), EFI_SUCCESS);
  EXPECT_EQ(SCRIPT_COMMANDS::seen, (std::vector<SEEN_LINE>{{1, false}}));
  EXPECT_EQ(ShellAppState.LastShellStatus, SHELL_ABORTED);
  // The next script runs again.
  SCRIPT_COMMANDS::seen.clear();
  EXPECT_EQ(Run("where\n"), EFI_SUCCESS);
  EXPECT_EQ(SCRIPT_COMMANDS::seen.size(), 1u);
}

TEST_F(ScriptInterpreterTest, ACtrlCThatACommandTookStillEndsTheScript) {
  SetEchoState(FALSE);
  SCRIPT_COMMANDS::inner_text = "where\npolled\nwhere\n";
  EXPECT_EQ(Run("inner\nwhere\n"), EFI_SUCCESS);
  EXPECT_EQ(SCRIPT_COMMANDS::seen, (std::vector<SEEN_LINE>{{1, false}}));
  EXPECT_FALSE(ShellAppState.BreakPressed) << "the script took it";
}

// As for any command of the line, a Ctrl+C since the prompt counts: a script started by that
// line ends before its first line (Ctrl+C during the start-up countdown ends startup.nsh so).
TEST_F(ScriptInterpreterTest, ACtrlCTypedAheadEndsTheScriptBeforeItsFirstLine) {
  SetEchoState(FALSE);
  SCRIPT_COMMANDS::Break(nullptr, nullptr);
  EXPECT_EQ(Run("where\nwhere\n"), EFI_SUCCESS);
  EXPECT_TRUE(SCRIPT_COMMANDS::seen.empty());
  EXPECT_FALSE(ShellAppState.BreakPressed);
  EXPECT_EQ(gBS->CheckEvent(ShellProtocolInstance.ExecutionBreak), EFI_NOT_READY);
}

TEST_F(ScriptInterpreterTest, AScriptThatStartsItselfStopsAtTheNestingLimit) {
  SetEchoState(FALSE);
  SCRIPT_COMMANDS::inner_text = "inner\nwhere\n";
  EXPECT_EQ(Run("inner\nwhere\n"), EFI_SUCCESS);
  EXPECT_TRUE(SCRIPT_COMMANDS::seen.empty()) << "every script ends, not only the last";
  EXPECT_EQ(firmware.console_text,
            u"Error. Scripts are nested too deeply to start 'inner.nsh'. Line: 1\r\n");
  EXPECT_EQ(ShellAppState.LastShellStatus, SHELL_OUT_OF_RESOURCES);
}

// ---- Scripts that cannot run as written ------------------------------------------------------

struct BAD_ROW {
  const char* name;
  std::string script;
  std::vector<const CHAR16*> started_with;
  std::vector<SEEN_LINE> ran;
  std::u16string message;
  SHELL_STATUS status;  // what a nested shell's caller learns
};

class BadScriptTest : public ScriptInterpreterTest,
                      public ::testing::WithParamInterface<BAD_ROW> {};

TEST_P(BadScriptTest, ReportsTheLineAndStops) {
  const BAD_ROW& row = GetParam();
  SetEchoState(FALSE);
  if (!row.started_with.empty()) StartedWith(row.started_with);
  EXPECT_EQ(Run(row.script), EFI_SUCCESS);
  EXPECT_EQ(SCRIPT_COMMANDS::seen, row.ran);
  EXPECT_EQ(firmware.console_text, row.message);
  EXPECT_EQ(ShellAppState.LastShellStatus, row.status);
}

const std::string LONGEST = "where " + std::string(SCRIPT_LINE_CHARS - 1 - 6, 'x');
const std::u16string LONG_ARGUMENT(SCRIPT_LINE_CHARS, u'a');

INSTANTIATE_TEST_SUITE_P(
    Scripts, BadScriptTest,
    ::testing::Values(
        BAD_ROW{"longest_line_runs",
                LONGEST + "\nwhere\n",
                {},
                {{1, false}, {2, true}},
                u"",
                SHELL_SUCCESS},
        BAD_ROW{"line_one_longer",
                "where\n" + LONGEST + "x\nwhere\n",
                {},
                {{1, false}},
                u"Error. The line is too long in the script 't.nsh'. Line: 2\r\n",
                SHELL_BUFFER_TOO_SMALL},
        BAD_ROW{"line_too_long_once_filled_in",
                "where\nwhere %1\nwhere\n",
                {u"t.nsh", LONG_ARGUMENT.c_str()},
                {{1, false}},
                u"Error. The line is too long in the script 't.nsh'. Line: 2\r\n",
                SHELL_BUFFER_TOO_SMALL},
        // Nothing of a file that is no text runs, not even the lines before the first fault.
        BAD_ROW{"nul_in_a_line",
                std::string("where\nwh\0ere\nwhere\n", 19),
                {},
                {},
                u"Error. The script 't.nsh' is not a text file. Line: 2\r\n",
                SHELL_LOAD_ERROR},
        BAD_ROW{"ucs2_without_byte_order_mark",
                std::string("w\0h\0e\0r\0e\0", 10),
                {},
                {},
                u"Error. The script 't.nsh' is not a text file. Line: 1\r\n",
                SHELL_LOAD_ERROR},
        BAD_ROW{"empty_file", "", {}, {}, u"", SHELL_SUCCESS}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Reads that fail -----------------------------------------------------------------------

// The memory file's Read, failing once when the count of reads reaches failing_read.
struct FAILING_READS {
  static inline EFI_FILE_READ read = nullptr;
  static inline UINTN reads = 0, failing_read = 0;
  static EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL* This, UINTN* Size, VOID* Buffer) {
    if (reads++ == failing_read) {
      *Size = 0;
      return EFI_DEVICE_ERROR;
    }
    return read(This, Size, Buffer);
  }
};

// Wherever a read of the file fails, the script runs whole or not at all: a line is never lost,
// nor the end of a line cut by the failure run as a line of its own, nor the file taken as
// ended where the read failed.
TEST_F(ScriptInterpreterTest, AFailedReadRunsNothingAndNamesTheLine) {
  SetEchoState(FALSE);
  const std::string text = "where\r\nwhere one\r\nwhere\n";
  bool refused_once = false;
  for (UINTN failing = 0; failing < 3 * text.size(); ++failing) {
    SCOPED_TRACE("read " + std::to_string(failing) + " fails");
    SCRIPT_COMMANDS::seen.clear();
    firmware.console_text.clear();
    ShellAppState.LastShellStatus = SHELL_SUCCESS;
    EFI_FILE_PROTOCOL* file = NewMemoryFile(TRUE);
    ASSERT_NE(file, nullptr);
    UINTN size = text.size();
    ASSERT_EQ(file->Write(file, &size, text.data()), EFI_SUCCESS);
    file->SetPosition(file, 0);
    FAILING_READS::read = file->Read;
    FAILING_READS::reads = 0;
    FAILING_READS::failing_read = failing;
    file->Read = FAILING_READS::Read;
    EXPECT_EQ(InterpretScript(file, u"t.nsh"), EFI_SUCCESS);
    file->Close(file);
    if (SCRIPT_COMMANDS::seen.empty()) {
      refused_once = true;
      EXPECT_EQ(ShellAppState.LastShellStatus, SHELL_DEVICE_ERROR);
      EXPECT_EQ(
          firmware.console_text.rfind(u"Error. The script 't.nsh' could not be read. Line: ", 0),
          0u);
    } else {
      EXPECT_EQ(SCRIPT_COMMANDS::seen, (std::vector<SEEN_LINE>{{1, false}, {2, true}, {3, true}}));
      EXPECT_EQ(firmware.console_text, u"");
    }
  }
  EXPECT_TRUE(refused_once);
}

// ---- Memory ----------------------------------------------------------------------------------

TEST_F(ScriptInterpreterTest, RunningOutOfMemoryLeavesNothingBehind) {
  SetEchoState(FALSE);
  StartedWith({u"t.nsh", u"a"});
  SweepAllocationFailures([] { SCRIPT_COMMANDS::seen.clear(); },
                          [this] { return Run("where %1\n\nwhere\n") == EFI_SUCCESS; },
                          FreeDeferredBuffers, [] { EXPECT_EQ(GetCurrentScript(), nullptr); });
}

}  // namespace

// The level-1 set's simple commands through the runner, at the prompt and inside a script
// record: what each prints, the status the runner stores, and what it asks of the shell. (The
// fixture registers a `goto` of its own, which the set's registration leaves in place, so goto
// is shown by the scenarios.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application/Shell/console/break_keys.h"
#include "Application/Shell/runner/command_runner.h"
#include "commands/level1/level1_set.h"
#include "fixtures/shell_core_fixture.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/script_stack.h"
#include "support/command_registry/shell_state.h"

namespace {

// Every test starts with the level-1 set registered and with Stall replaced by a recorder, so a
// stall takes no real time. Scripts and exit requests that a test leaves behind are cleared in
// TearDown, because both live in the shell's own state and not in the fixture.
class Level1CommandsTest : public ShellCoreTest {
 protected:
  void SetUp() override {
    SetUpRunner();
    ASSERT_EQ(ScriptingCommandsOnLoad(gImageHandle, gST), EFI_SUCCESS);
    // A boot service is a plain function pointer with no context argument, so the recorder has to
    // be a static member with static data. That data outlives a test, which is why the three
    // fields are reset here each time.
    firmware.boot_services.Stall = RecordStall;
    stall_calls.clear();
    stall_status = EFI_SUCCESS;
    break_on_stall = 0;
  }
  void TearDown() override {
    while (GetCurrentScript() != nullptr) PushOrPopScript(nullptr);
    // The exit rows end with a request pending. Left standing, it would be seen by the next test
    // that asks ExitRequested().
    if (ExitRequested()) ToggleExitRequest(FALSE, 0);
    // The set is unloaded while the runner's set-up still stands, and its HII handle must be null
    // afterwards so that the next SetUp can load it afresh.
    EXPECT_EQ(ScriptingCommandsOnUnload(gImageHandle, gST), EFI_SUCCESS);
    EXPECT_EQ(ScriptingHiiHandle, nullptr);
    UndoRunnerSetUp();
    ShellCoreTest::TearDown();
  }
  // A running script with these words as its arguments, the script's own first.
  void StartScript(const std::vector<std::u16string>& argv) {
    // Zeroed memory matters here: with an empty argv the count stays 0 and the argument array
    // stays null.
    auto* script = static_cast<SCRIPT_RECORD*>(PoolAllocateZeroed(sizeof(SCRIPT_RECORD)));
    InitializeListHead(&script->Lines);
    InitializeListHead(&script->Variables);
    // Pointing at the list head means that no line is current; the record holds arguments but no
    // lines.
    script->CurrentLine = &script->Lines;
    script->ScriptName = WideDuplicate(u"s.nsh");
    if (!argv.empty()) {
      script->ScriptArgc = argv.size();
      // The array and each word in it are separate pool allocations, so the record does not depend
      // on the caller's vector once this returns.
      script->ScriptArgv = static_cast<CHAR16**>(PoolAllocateZeroed(argv.size() * sizeof(CHAR16*)));
      for (std::size_t i = 0; i < argv.size(); ++i)
        script->ScriptArgv[i] = WideDuplicate(argv[i].c_str());
    }
    // A push returns the record it made current. A failed ASSERT leaves only this helper, not the
    // test that called it.
    ASSERT_EQ(PushOrPopScript(script), script);
  }
  // Notes the requested time, presses Ctrl+C during the chosen call, and returns at once with the
  // status the test picked.
  static EFI_STATUS EFIAPI RecordStall(UINTN microseconds) {
    stall_calls.push_back(microseconds);
    // The call was recorded just above, so calls count from 1: with break_on_stall at 2 the key
    // comes during the second call. Zero turns the key off.
    if (break_on_stall != 0 && stall_calls.size() == break_on_stall) {
      EFI_KEY_DATA ctrl_c{};
      ctrl_c.Key.UnicodeChar = 0x03;
      // A shift state counts only with its valid bit set, so the control bit alone would not do.
      ctrl_c.KeyState.KeyShiftState = EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED;
      // The key is handled before Stall returns, so the command finds the break already marked
      // when it gets control back.
      OnControlKey(&ctrl_c);
    }
    return stall_status;
  }
  static inline std::vector<UINTN> stall_calls;
  static inline EFI_STATUS stall_status = EFI_SUCCESS;
  static inline std::size_t break_on_stall = 0;  // the Stall call during which Ctrl+C comes
};

// ---- A table of lines -------------------------------------------------------------------------

struct COMMAND_ROW {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  std::vector<std::u16string> script;  // the script's arguments; PROMPT: no script runs
  const CHAR16* line;
  std::u16string screen;
  std::u16string debug_last_error;
  std::u16string last_error;  // only exit may set it
  bool exit_requested = false;
  // This and script_only are compared only when exit_requested is true; the other rows leave the
  // defaults.
  UINT64 exit_code = 0;
  bool script_only = false;
};

class Level1LineTest : public Level1CommandsTest,
                       public ::testing::WithParamInterface<COMMAND_ROW> {};

// A marker compared by content. It has to differ from {u"s.nsh"}, which is a running script that
// was given no arguments.
const std::vector<std::u16string> PROMPT = {u"<no script>"};

// The script, if the row has one, must be on the stack before the line runs, since shift and "exit
// /b" act differently inside a script. The whole console text is compared, so a stray extra line
// fails the row as well.
TEST_P(Level1LineTest, PrintsItsMessageAndStoresItsStatus) {
  const COMMAND_ROW& row = GetParam();
  if (row.script != PROMPT) StartScript(row.script);
  RunOneLine(row.line);
  EXPECT_EQ(firmware.console_text, row.screen);
  EXPECT_EQ(Variable(u"DebugLasterror"), row.debug_last_error);
  EXPECT_EQ(Variable(u"Lasterror"), row.last_error);
  EXPECT_EQ(ExitRequested() == TRUE, row.exit_requested);
  if (row.exit_requested) {
    EXPECT_EQ(GetExitCode(), row.exit_code);
    EXPECT_EQ(ExitScriptOnly() == TRUE, row.script_only);
  }
}

// The stored statuses carry no error bit: 2 is invalid parameter and 3 is unsupported. "exit 0x10"
// is read as hexadecimal and gives 16. "exit one" is refused, so it requests no exit, yet it
// stores 2 in both variables because exit may set Lasterror. For shift, a script's own name does
// not count as something to move: {u"s.nsh"} is refused, while {u"s.nsh", u"a"} succeeds.
INSTANTIATE_TEST_SUITE_P(
    Lines, Level1LineTest,
    ::testing::Values(
        COMMAND_ROW{"stall_waits", PROMPT, u"stall 250000", u"", u"0x00000000", u"<absent>"},
        COMMAND_ROW{"stall_with_two_numbers", PROMPT, u"stall 1 2",
                    u"Error. Too many arguments specified.\r\n", u"0x00000002", u"<absent>"},
        COMMAND_ROW{"stall_without_a_number", PROMPT, u"stall",
                    u"Error. Too few arguments specified.\r\n", u"0x00000002", u"<absent>"},
        COMMAND_ROW{"stall_with_no_number", PROMPT, u"stall 1x",
                    u"Error. The argument '1x' has incorrect value.\r\n", u"0x00000002",
                    u"<absent>"},
        COMMAND_ROW{"stall_with_an_option", PROMPT, u"stall -q",
                    u"Error. The argument '-q' is incorrect.\r\n", u"0x00000002", u"<absent>"},
        COMMAND_ROW{"exit_with_a_hexadecimal_code", PROMPT, u"exit 0x10", u"", u"0x00000000",
                    u"0x00000000", true, 16, false},
        // Outside a script "/b" has nothing of its own to end.
        COMMAND_ROW{"exit_b_at_the_prompt", PROMPT, u"exit /b 5", u"", u"0x00000000", u"0x00000000",
                    true, 5, false},
        COMMAND_ROW{"exit_b_in_a_script",
                    {u"s.nsh"},
                    u"exit /b 5",
                    u"",
                    u"0x00000000",
                    u"0x00000000",
                    true,
                    5,
                    true},
        COMMAND_ROW{"exit_without_a_code",
                    {u"s.nsh"},
                    u"exit",
                    u"",
                    u"0x00000000",
                    u"0x00000000",
                    true,
                    0,
                    false},
        COMMAND_ROW{"exit_with_a_word", PROMPT, u"exit one",
                    u"Error. The argument 'one' is incorrect.\r\n", u"0x00000002", u"0x00000002"},
        COMMAND_ROW{"shift_at_the_prompt", PROMPT, u"shift",
                    u"Error. The command 'Shift' is incorrect outside of a script.\r\n",
                    u"0x00000003", u"<absent>"},
        COMMAND_ROW{"shift_with_nothing_to_move",
                    {u"s.nsh"},
                    u"shift",
                    u"Error. Too few arguments specified.\r\n",
                    u"0x00000003",
                    u"<absent>"},
        COMMAND_ROW{"shift_ignores_its_words",
                    {u"s.nsh", u"a"},
                    u"shift x y",
                    u"",
                    u"0x00000000",
                    u"<absent>"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- shift --------------------------------------------------------------------------------------

TEST_F(Level1CommandsTest, ShiftBringsTheArgumentBeyondTheTenthDown) {
  // Twelve words: the script's name, then a to k. One shift drops the name and leaves 11, with a
  // in slot 0, j in slot 9 and k in slot 10. A shift that moved only the ten slots %0 to %9 can
  // reach would get the last two wrong.
  std::vector<std::u16string> argv = {u"s.nsh"};
  for (int i = 1; i <= 11; ++i) argv.push_back(std::u16string(1, u'a' + i - 1));
  StartScript(argv);
  RunOneLine(u"shift");
  const SCRIPT_RECORD* script = GetCurrentScript();
  ASSERT_EQ(script->ScriptArgc, 11u);
  EXPECT_EQ(std::u16string(script->ScriptArgv[0]), u"a");
  EXPECT_EQ(std::u16string(script->ScriptArgv[9]), u"j");
  EXPECT_EQ(std::u16string(script->ScriptArgv[10]), u"k");
}

// ---- stall --------------------------------------------------------------------------------------

// Stall takes a UINTN: on IA32 one call of 2^32 + 1 would wait a microsecond.
TEST_F(Level1CommandsTest, StallWaitsTheWholeTimeInSlicesThatFitAnyWidth) {
  RunOneLine(u"stall 4294967297");
  // The sum is 64 bits wide because a UINTN total would itself wrap to 1 on IA32.
  UINT64 total = 0;
  for (UINTN slice : stall_calls) {
    EXPECT_LE(slice, 0xFFFFFFFFu);
    total += slice;
  }
  EXPECT_EQ(total, 4294967297ull);
  EXPECT_EQ(Variable(u"DebugLasterror"), u"0x00000000");
}

TEST_F(Level1CommandsTest, AFailingStallIsReported) {
  // The first failure ends the wait: one call is recorded, nothing is retried, and the device
  // error is stored as 7.
  stall_status = EFI_DEVICE_ERROR;
  RunOneLine(u"stall 300000");
  EXPECT_EQ(stall_calls.size(), 1u);
  EXPECT_EQ(firmware.console_text, u"Error. BootService Stall() failed with Device Error.\r\n");
  EXPECT_EQ(Variable(u"DebugLasterror"), u"0x00000007");
}

TEST_F(Level1CommandsTest, CtrlCEndsAStallAndStaysMarkedForTheScript) {
  // The key comes during the second slice. Exactly two recorded calls show that a second's wait is
  // cut into more than one slice and that none follows the break. The stored 0x15 is 21,
  // EFI_ABORTED without its error bit.
  break_on_stall = 2;
  RunOneLine(u"stall 1000000");
  EXPECT_EQ(stall_calls.size(), 2u);
  EXPECT_EQ(Variable(u"DebugLasterror"), u"0x00000015");
  // The stall took the break event; the key's mark is what a running script ends on.
  EXPECT_EQ(gBS->CheckEvent(ShellProtocolInstance.ExecutionBreak), EFI_NOT_READY);
  EXPECT_TRUE(ShellAppState.BreakPressed);
}

// ---- The set ------------------------------------------------------------------------------------

TEST_F(Level1CommandsTest, RegistersItsCommandsWithTheirHelpAndOnlyExitSetsLasterror) {
  struct ROW {
    const CHAR16* name;
    BOOLEAN may_set_last_error;
    const CHAR16* help_title;
  };
  const ROW rows[] = {{u"stall", FALSE, u".TH stall 0 "}, {u"for", FALSE, u".TH for 0 "},
                      {u"if", FALSE, u".TH if 0 "},       {u"shift", FALSE, u".TH shift 0 "},
                      {u"exit", TRUE, u".TH exit 0 "},    {u"else", FALSE, u".TH else 0 "},
                      {u"endif", FALSE, u".TH endif 0 "}, {u"endfor", FALSE, u".TH endfor 0 "}};
  for (const ROW& row : rows) {
    // Starts as the opposite of the expected flag, so the check passes only if running the command
    // really writes it.
    BOOLEAN may_set = !row.may_set_last_error;
    UINT32 status = 0;
    TEST_COMMANDS::calls.clear();
    firmware.console_text.clear();
    ASSERT_TRUE(IsRegisteredCommand(row.name));
    EXPECT_EQ(std::u16string(CommandManualName(row.name)), u"ShellCommands");
    CHAR16* help = CommandHelpText(row.name);
    ASSERT_NE(help, nullptr);
    // Searching backward from position 0 can match only there, which makes this a test for a
    // prefix.
    EXPECT_EQ(std::u16string(help).rfind(row.help_title, 0), 0u);
    // The caller owns the help text and gives it back to the pool.
    PoolFree(help);
    // The flag the runner reads: run the command where it does nothing harmful.
    if (WideCompare(row.name, u"exit") != 0) {
      // exit is left out because running it would ask the shell to end. Its flag shows in the
      // table of lines instead, where the exit rows store Lasterror.
      RunRegisteredCommand(row.name, &status, &may_set);
      EXPECT_EQ(may_set, row.may_set_last_error);
    }
  }
}

}  // namespace

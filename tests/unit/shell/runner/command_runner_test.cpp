#include "Application/Shell/runner/command_runner.h"
#include "Application/Shell/runner/line_nesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application/Shell/environment/shell_aliases.h"
#include "support/command_registry/script_variables.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "fixtures/shell_core_fixture.h"
#include "support/command_registry/script_stack.h"
#include "uefi/protocol/loaded_image.h"

namespace {

using ARGV = std::vector<std::u16string>;

constexpr EFI_STATUS SUCCESS = EFI_SUCCESS;

const std::u16string NOT_RECOGNIZED =
    u"' is not recognized as an internal or external command, operable program, or script "
    u"file.\r\n";

class CommandRunnerTest : public ShellCoreTest {
 protected:
  void SetUp() override { SetUpRunner(); }
  void TearDown() override {
    while (GetCurrentScript() != nullptr) PushOrPopScript(nullptr);
    UndoRunnerSetUp();
    ShellCoreTest::TearDown();
  }

  void SeedAlias(const std::u16string& alias, const std::u16string& command) {
    store.SeedText(alias, AliasVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, command);
  }

  // Pushes a script record with the loop variables given as name, value pairs.
  void StartScript(const std::vector<std::pair<std::u16string, std::u16string>>& variables) {
    auto* script = static_cast<SCRIPT_RECORD*>(PoolAllocateZeroed(sizeof(SCRIPT_RECORD)));
    InitializeListHead(&script->Lines);
    InitializeListHead(&script->Variables);
    script->CurrentLine = &script->Lines;
    for (const auto& [name, value] : variables) {
      auto* variable = static_cast<SCRIPT_VARIABLE*>(PoolAllocateZeroed(sizeof(SCRIPT_VARIABLE)));
      variable->Name = WideDuplicate(name.c_str());
      variable->Value = WideDuplicate(value.c_str());
      InsertTailList(&script->Variables, &variable->Link);
    }
    ASSERT_EQ(PushOrPopScript(script), script);
  }
};

// ---- What a registered command sees ---------------------------------------------------------

struct WORDS_ROW {
  const char* name;
  const CHAR16* line;
  ARGV argv;  // what the one command that ran saw
};

class RunnerWordsTest : public CommandRunnerTest, public ::testing::WithParamInterface<WORDS_ROW> {
 protected:
  void SetUp() override {
    CommandRunnerTest::SetUp();
    SeedVariable(u"x", u"args");
    SeedVariable(u"chain", u"%tail%");  // a value holding the pattern of a later name
    SeedVariable(u"tail", u"args");
    SeedVariable(u"empty", u"");
    SeedVariable(u"Lasterror", u"0x0000000E");
    SeedVariable(u"mode", u"small");
    SeedVariable(u"MODE", u"capital");
    SeedAlias(u"dir", u"args -b");
    SeedAlias(u"args", u"help");  // never applied: args is a command
  }
};

TEST_P(RunnerWordsTest, RunsTheCommandWithTheWordsOfTheLine) {
  const WORDS_ROW& row = GetParam();
  EXPECT_EQ(RunOneLine(row.line), SUCCESS);
  EXPECT_EQ(CallArgvs(), std::vector<ARGV>{row.argv});
  // The shell's own vector is back once the line is over.
  EXPECT_EQ(parameters.Argv, nullptr);
  EXPECT_EQ(parameters.Argc, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RunnerWordsTest,
    ::testing::Values(WORDS_ROW{"plain", u"args a b", {u"args", u"a", u"b"}},
                      WORDS_ROW{"blanks_around", u"   args   a   ", {u"args", u"a"}},
                      WORDS_ROW{"tab_is_text", u"args a\tb", {u"args", u"a\tb"}},
                      // A tab-indented line runs as a blank-indented one.
                      WORDS_ROW{"tabs_at_the_ends", u"\t \targs a \t", {u"args", u"a"}},
                      WORDS_ROW{"quotes", u"args \"a b\" c", {u"args", u"a b", u"c"}},
                      WORDS_ROW{"name_without_regard_to_case", u"ARGS a", {u"ARGS", u"a"}},
                      WORDS_ROW{"help_option_last", u"args -?", {u"help", u"args"}},
                      // The command's other words go: they are not help's.
                      WORDS_ROW{
                          "help_option_first_of_several", u"args a -? b -?", {u"help", u"args"}},
                      WORDS_ROW{"help_option_with_more", u"args -?x y", {u"help", u"args"}},
                      // As the command word, the words after it are help's own.
                      WORDS_ROW{"help_option_first", u"-? args -b", {u"help", u"args", u"-b"}},
                      WORDS_ROW{"question_mark_word", u"? args", {u"help", u"args"}},
                      WORDS_ROW{"alias_first_word", u"dir fs0:", {u"args", u"-b", u"fs0:"}},
                      WORDS_ROW{"alias_not_for_a_command", u"args z", {u"args", u"z"}},
                      WORDS_ROW{"variable", u"%x% fs0:", {u"args", u"fs0:"}},
                      WORDS_ROW{"escaped_variable", u"args ^%x%", {u"args", u"^%x%"}},
                      // Without an exact name, a name that differs only in case expands.
                      WORDS_ROW{"variable_name_without_regard_to_case",
                                u"args %X% %lasterror%",
                                {u"args", u"args", u"0x0000000E"}},
                      WORDS_ROW{"exact_name_wins_over_other_case",
                                u"args %mode% %MODE% %Mode%",
                                {u"args", u"small", u"capital", u"small"}},
                      WORDS_ROW{"escaped_pattern_of_other_case", u"args ^%X%", {u"args", u"^%X%"}},
                      WORDS_ROW{"unknown_variable", u"args %nosuch%", {u"args", u"%nosuch%"}},
                      WORDS_ROW{"value_brings_later_pattern", u"%chain% q", {u"args", u"q"}},
                      WORDS_ROW{"empty_value", u"args a%empty%b", {u"args", u"ab"}},
                      WORDS_ROW{"escaped_bar", u"args a^|b", {u"args", u"a^|b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandRunnerTest, LinesThatHoldNothingRunNothing) {
  SeedVariable(u"blank", u"   ");
  for (const CHAR16* line : {u"", u"    ", u"%blank%"}) {
    EXPECT_EQ(RunOneLine(line), SUCCESS);
    EXPECT_EQ(RunOneLine(line), SUCCESS);
  }
  EXPECT_EQ(RunOneLine(nullptr), SUCCESS);
  EXPECT_TRUE(TEST_COMMANDS::calls.empty());
  EXPECT_EQ(firmware.console_text, u"");
}

// ---- Statuses and "Lasterror" ---------------------------------------------------------------

struct STATUS_ROW {
  const char* name;
  const CHAR16* line;
  SHELL_STATUS command_status;
  EFI_STATUS result;
  std::u16string last_error;        // "<absent>" when not written
  std::u16string debug_last_error;  // likewise
};

class RunnerStatusTest : public CommandRunnerTest,
                         public ::testing::WithParamInterface<STATUS_ROW> {};

TEST_P(RunnerStatusTest, StoresTheCommandsStatusAsText) {
  const STATUS_ROW& row = GetParam();
  TEST_COMMANDS::next_status = row.command_status;
  EXPECT_EQ(RunOneLine(row.line), row.result);
  EXPECT_EQ(Variable(u"Lasterror"), row.last_error);
  EXPECT_EQ(Variable(u"DebugLasterror"), row.debug_last_error);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RunnerStatusTest,
    ::testing::Values(
        STATUS_ROW{"success", u"status", SHELL_SUCCESS, SUCCESS, u"0x00000000", u"0x00000000"},
        // A command's failure is no failure of the line: only the variables show it.
        STATUS_ROW{"not_found", u"status", SHELL_NOT_FOUND, SUCCESS, u"0x0000000E", u"0x0000000E"},
        STATUS_ROW{"may_not_set_last_error", u"quiet", SHELL_NOT_FOUND, SUCCESS, u"<absent>",
                   u"0x0000000E"},
        STATUS_ROW{"failing_flow_command", u"goto nowhere", SHELL_NOT_FOUND, EFI_ABORTED,
                   u"0x0000000E", u"0x0000000E"},
        STATUS_ROW{"flow_command_that_succeeds", u"goto there", SHELL_SUCCESS, SUCCESS,
                   u"0x00000000", u"0x00000000"},
        // Neither scripts nor unknown words set either variable.
        STATUS_ROW{"unknown_word", u"nosuchcommand", SHELL_NOT_FOUND, SUCCESS, u"<absent>",
                   u"<absent>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandRunnerTest, AnExitRequestMakesTheCommandsStatusTheResult) {
  TEST_COMMANDS::exit_code = 3;
  EXPECT_EQ(RunOneLine(u"quit"), static_cast<EFI_STATUS>(3));
  EXPECT_TRUE(ExitRequested());
  ToggleExitRequest(FALSE, 0);
}

TEST_F(CommandRunnerTest, InsideAScriptOnlyFlowCommandsFail) {
  StartScript({});
  TEST_COMMANDS::next_status = SHELL_NOT_FOUND;
  EXPECT_EQ(RunOneLine(u"goto nowhere"), EFI_ABORTED);
  EXPECT_EQ(RunOneLine(u"status"), SUCCESS);
  TEST_COMMANDS::exit_code = 3;
  EXPECT_EQ(RunOneLine(u"quit"), SUCCESS);
  ToggleExitRequest(FALSE, 0);
}

TEST_F(CommandRunnerTest, ExpandsTheRunningScriptsLoopVariablesAfterShellVariables) {
  SeedVariable(u"v", u"%a");
  StartScript({{u"%a", u"first"}, {u"%b", u"%a"}});
  EXPECT_EQ(RunOneLine(u"args %v %a %b %A"), SUCCESS);
  // In list order: %b brings in "%a" after %a was done, so it stays.
  EXPECT_EQ(CallArgvs(), (std::vector<ARGV>{{u"args", u"%v", u"first", u"%a", u"%A"}}));
  EXPECT_EQ(RunOneLine(u"args %v%"), SUCCESS);
  EXPECT_EQ(CallArgvs().back(), (ARGV{u"args", u"first"}));
}

// ---- Words that name no command, and mapping changes ----------------------------------------

TEST_F(CommandRunnerTest, AWordThatNamesNothingPrintsStrShellNotRecognized) {
  EXPECT_EQ(RunOneLine(u"  nosuch  a b "), SUCCESS);
  EXPECT_EQ(firmware.console_text, u"'nosuch" + NOT_RECOGNIZED);
  EXPECT_TRUE(TEST_COMMANDS::calls.empty());
}

TEST_F(CommandRunnerTest, AOneWordLineEndingInAColonChangesTheMapping) {
  // No mapping exists yet, so every change is refused with STR_SHELL_BAD_MAPPING.
  EXPECT_TRUE(EFI_ERROR(RunOneLine(u"fs9:")));
  EXPECT_EQ(firmware.console_text, u"'fs9:' is not a correct mapping.\r\n");
  EXPECT_EQ(Variable(u"Lasterror"), u"<absent>");
  firmware.console_text.clear();
  EXPECT_EQ(RunOneLine(u"fs9: x"), SUCCESS);
  EXPECT_EQ(firmware.console_text, u"'fs9:" + NOT_RECOGNIZED);
}

// ---- Pipes ------------------------------------------------------------------------------------

struct PIPE_ROW {
  const char* name;
  const CHAR16* line;
  std::u16string screen;
  std::vector<std::u16string> commands;  // the command words that ran, in order
  EFI_STATUS result;
};

class RunnerPipeTest : public CommandRunnerTest, public ::testing::WithParamInterface<PIPE_ROW> {};

TEST_P(RunnerPipeTest, TheLeftSideWritesWhatTheRightSideReads) {
  const PIPE_ROW& row = GetParam();
  TEST_COMMANDS::next_status = SHELL_NOT_FOUND;
  EXPECT_EQ(RunOneLine(row.line), row.result);
  EXPECT_EQ(firmware.console_text, row.screen);
  std::vector<std::u16string> words;
  for (const ARGV& argv : CallArgvs()) words.push_back(argv.empty() ? u"" : argv[0]);
  EXPECT_EQ(words, row.commands);
  // Everything is as it was: the streams, and no pipe on the stack.
  EXPECT_EQ(parameters.StdIn, &ConsoleStdInFile);
  EXPECT_EQ(parameters.StdOut, &ConsoleStdOutFile);
  EXPECT_TRUE(IsListEmpty(&ShellAppState.PipeStack));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RunnerPipeTest,
    ::testing::Values(
        PIPE_ROW{"unicode", u"say hello | upper", u"HELLO ", {u"say", u"upper"}, SUCCESS},
        PIPE_ROW{"unicode_bytes", u"say hi | count", u"6", {u"say", u"count"}, SUCCESS},
        // "|a " narrows the text to one byte a character.
        PIPE_ROW{"ascii_bytes", u"say hi |a count", u"3", {u"say", u"count"}, SUCCESS},
        PIPE_ROW{"nested", u"say abc | upper | count", u"8", {u"say", u"upper", u"count"}, SUCCESS},
        // The left side's message goes into the pipe, not onto the screen.
        // 98 characters of STR_SHELL_NOT_RECOGNIZED.
        PIPE_ROW{"unknown_left_side", u"nosuch | count", u"196", {u"count"}, SUCCESS},
        PIPE_ROW{"failing_left_side", u"goto x | args", u"", {u"goto"}, EFI_ABORTED},
        PIPE_ROW{"empty_right_side", u"say a |", u"", {u"say"}, SUCCESS}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Lines nested in lines --------------------------------------------------------------------

const std::u16string NESTED_TOO_DEEPLY = u"Error. Command lines are nested too deeply; '";

std::u16string Joined(const std::u16string& side, int sides) {
  std::u16string line = side;
  for (int i = 1; i < sides; ++i) line += u"|" + side;
  return line;
}

struct NESTING_ROW {
  const char* name;
  const CHAR16* alias_text;  // of the alias "z", typed alone
  std::u16string refused;    // the line past the limit, as the message names it
};

class RunnerNestingTest : public CommandRunnerTest,
                          public ::testing::WithParamInterface<NESTING_ROW> {};

// Without a limit each of these nests pipes until the stack runs out.
TEST_P(RunnerNestingTest, AnAliasPipingIntoItselfEndsTheLineWithOneMessage) {
  const NESTING_ROW& row = GetParam();
  SeedAlias(u"z", row.alias_text);
  const UINTN blocks_before = firmware.LiveBlocks();
  EXPECT_EQ(RunOneLine(u"z"), EFI_ABORTED);
  EXPECT_EQ(firmware.console_text, NESTED_TOO_DEEPLY + row.refused + u"' did not run.\r\n");
  EXPECT_EQ(parameters.StdIn, &ConsoleStdInFile);
  EXPECT_EQ(parameters.StdOut, &ConsoleStdOutFile);
  EXPECT_EQ(parameters.Argv, nullptr);
  EXPECT_TRUE(IsListEmpty(&ShellAppState.PipeStack));
  EXPECT_EQ(firmware.LiveBlocks(), blocks_before);
  // The depth is back at the start: the next line runs.
  firmware.console_text.clear();
  TEST_COMMANDS::calls.clear();
  EXPECT_EQ(RunOneLine(u"args a"), SUCCESS);
  EXPECT_EQ(CallArgvs(), (std::vector<ARGV>{{u"args", u"a"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Aliases, RunnerNestingTest,
    ::testing::Values(NESTING_ROW{"left_side", u"z|", u"z"},
                      NESTING_ROW{"both_sides", u"z|z", u"z"},
                      NESTING_ROW{"right_side", u"|z", u"z"},
                      NESTING_ROW{"left_side_before_a_command", u"z|say a", u"z"},
                      NESTING_ROW{"right_side_after_a_command", u"say a|z", u"say a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandRunnerTest, SixtyFourNestedLinesRunAndTheNextDoesNot) {
  // Each side of a pipeline runs one line deeper than the one before it.
  EXPECT_EQ(RunOneLine(Joined(u"args", 64).c_str()), SUCCESS);
  EXPECT_EQ(TEST_COMMANDS::calls.size(), 64u);
  EXPECT_EQ(firmware.console_text, u"");
  TEST_COMMANDS::calls.clear();
  EXPECT_EQ(RunOneLine(Joined(u"args", 65).c_str()), EFI_ABORTED);
  EXPECT_EQ(TEST_COMMANDS::calls.size(), 63u);
  EXPECT_EQ(firmware.console_text, NESTED_TOO_DEEPLY + u"args' did not run.\r\n");
}

// Each image a shell started, up the parents from this shell, is one more shell around it; an
// image that no shell started (a boot loader, say) counts for nothing.
TEST_F(CommandRunnerTest, EachShellAroundThisOneTakesFourLinesOfTheDepth) {
  EFI_SHELL_PARAMETERS_PROTOCOL theirs{};
  EFI_LOADED_IMAGE_PROTOCOL images[4]{};
  const EFI_HANDLE middle = handles.NewHandle();  // a shell
  const EFI_HANDLE app = handles.NewHandle();     // an image the first shell started
  const EFI_HANDLE first = handles.NewHandle();   // the first shell
  const EFI_HANDLE loader = handles.NewHandle();  // started by no shell
  const EFI_HANDLE chain[] = {gImageHandle, middle, app, first, loader};
  for (UINTN i = 0; i < 4; ++i) {
    images[i].ParentHandle = chain[i + 1];
    handles.Install(chain[i], EFI_LOADED_IMAGE_PROTOCOL_GUID, &images[i]);
  }
  for (EFI_HANDLE shell : {middle, app, first})
    handles.Install(shell, EFI_SHELL_PARAMETERS_PROTOCOL_GUID, &theirs);
  ForgetShellAncestors();

  EXPECT_EQ(RunOneLine(Joined(u"args", 64 - 3 * 4).c_str()), SUCCESS);
  EXPECT_EQ(TEST_COMMANDS::calls.size(), 52u);
  TEST_COMMANDS::calls.clear();
  EXPECT_EQ(RunOneLine(Joined(u"args", 64 - 3 * 4 + 1).c_str()), EFI_ABORTED);
  EXPECT_EQ(TEST_COMMANDS::calls.size(), 51u);
  EXPECT_EQ(firmware.console_text, NESTED_TOO_DEEPLY + u"args' did not run.\r\n");

  // Parents that lead back to this shell end the walk where no line could run any more.
  images[3].ParentHandle = gImageHandle;
  ForgetShellAncestors();
  firmware.console_text.clear();
  TEST_COMMANDS::calls.clear();
  EXPECT_EQ(RunOneLine(u"args"), EFI_ABORTED);
  EXPECT_TRUE(TEST_COMMANDS::calls.empty());
  EXPECT_EQ(firmware.console_text, NESTED_TOO_DEEPLY + u"args' did not run.\r\n");
  for (EFI_HANDLE handle : chain) handles.Remove(handle, EFI_LOADED_IMAGE_PROTOCOL_GUID);
  ForgetShellAncestors();
}

// ---- The pieces -------------------------------------------------------------------------------

TEST(FindPipeBar, FindsTheFirstBarNoCaretEscapes) {
  struct ROW {
    const CHAR16* line;
    int at;  // -1: none
  } rows[] = {
      {u"a|b", 1}, {u"a^|b", -1}, {u"a^|b|c", 4}, {u"|a", 0}, {u"abc", -1}, {u"^^|", -1}, {u"", -1},
  };
  for (const ROW& row : rows) {
    const CHAR16* bar = FindPipeBar(row.line);
    EXPECT_EQ(bar == nullptr ? -1 : static_cast<int>(bar - row.line), row.at);
  }
  EXPECT_EQ(FindPipeBar(nullptr), nullptr);
}

TEST_F(CommandRunnerTest, FlowKeywordsAreKnownWithoutRegardToCase) {
  for (const CHAR16* word : {u"for", u"ENDFOR", u"If", u"else", u"endif", u"goto"})
    EXPECT_TRUE(IsFlowKeyword(word));
  for (const CHAR16* word : {u"fo", u"gotox", u"exit", u"shift", u""})
    EXPECT_FALSE(IsFlowKeyword(word));
  EXPECT_FALSE(IsFlowKeyword(nullptr));
}

TEST_F(CommandRunnerTest, VariableExpansionRunsOutOfMemoryWithoutLeaking) {
  SeedVariable(u"x", u"value");
  const UINTN blocks_before = firmware.LiveBlocks();
  for (UINTN successes = 0;; ++successes) {
    firmware.FailAllocationAfter(successes);
    CHAR16* expanded = ExpandLineVariables(u"a %x% b %x%");
    firmware.StopFailingAllocations();
    if (expanded == nullptr) continue;
    const std::u16string text(expanded);
    PoolFree(expanded);
    // Without memory for the list of names there is no name to expand.
    if (text == u"a %x% b %x%") continue;
    EXPECT_EQ(text, u"a value b value");
    break;
  }
  EXPECT_EQ(firmware.LiveBlocks(), blocks_before);
}

TEST_F(CommandRunnerTest, AFailingAllocationFailsTheLineCleanly) {
  for (UINTN successes = 0;; ++successes) {
    TEST_COMMANDS::calls.clear();
    firmware.FailAllocationAfter(successes);
    const EFI_STATUS status = RunOneLine(u"say a | upper");
    firmware.StopFailingAllocations();
    EXPECT_TRUE(status == SUCCESS || status == EFI_OUT_OF_RESOURCES) << successes;
    EXPECT_EQ(parameters.StdOut, &ConsoleStdOutFile);
    EXPECT_EQ(parameters.Argv, nullptr);
    EXPECT_TRUE(IsListEmpty(&ShellAppState.PipeStack));
    if (status == SUCCESS && TEST_COMMANDS::calls.size() == 2) break;
    ASSERT_LT(successes, 200u);
  }
}

}  // namespace

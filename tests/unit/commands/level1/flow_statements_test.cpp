// The flow statements through the runner inside a script record: where they move the script,
// and that a statement run at every pass of a loop keeps nothing behind for the next prompt
// (a script has no prompt, so such texts would pile up pass after pass).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application/Shell/runner/command_runner.h"
#include "commands/level1/level1_set.h"
#include "fixtures/script_lines.h"
#include "fixtures/shell_core_fixture.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/script_stack.h"

namespace {

class FlowStatementsTest : public ShellCoreTest {
 protected:
  void SetUp() override {
    SetUpRunner();
    ASSERT_EQ(ScriptingCommandsOnLoad(gImageHandle, gST), EFI_SUCCESS);
  }
  void TearDown() override {
    while (GetCurrentScript() != nullptr) PushOrPopScript(nullptr);
    FreeDeferredBuffers();
    EXPECT_EQ(ScriptingCommandsOnUnload(gImageHandle, gST), EFI_SUCCESS);
    UndoRunnerSetUp();
    ShellCoreTest::TearDown();
  }
  // A running script of these lines, its current line the first.
  SCRIPT_RECORD* StartScript(const std::vector<std::u16string>& lines) {
    SCRIPT_RECORD* script = NewScriptOfLines(lines, 0, u"s.nsh");
    EXPECT_EQ(PushOrPopScript(script), script);
    return script;
  }
};

TEST_F(FlowStatementsTest, ProfileTestsAtEveryPassKeepNoTextForThePrompt) {
  SeedVariable(u"profiles", u";Driver1;Debug1;");
  for (const char16_t* line : {u"if profile(Debug1) then", u"if not profile(Other) then"}) {
    SCRIPT_RECORD* script = StartScript({line, u"endif"});
    LIST_ENTRY* const first = GetFirstNode(&script->Lines);
    ASSERT_EQ(RunOneLine(line), EFI_SUCCESS);
    EXPECT_EQ(script->CurrentLine, first) << "a true condition runs its block";
    const UINTN live = firmware.LiveBlocks();
    for (int pass = 0; pass < 20; ++pass) {
      script->CurrentLine = first;
      ASSERT_EQ(RunOneLine(line), EFI_SUCCESS);
    }
    EXPECT_EQ(firmware.LiveBlocks(), live);
    PushOrPopScript(nullptr);
  }
}

TEST_F(FlowStatementsTest, AFalseProfileSkipsTheBlock) {
  SeedVariable(u"profiles", u";Debug1x;Debug1;");
  SCRIPT_RECORD* script = StartScript({u"if profile(Debug) then", u"say", u"endif", u"after"});
  ASSERT_EQ(RunOneLine(u"if profile(Debug) then"), EFI_SUCCESS);
  EXPECT_EQ(
      std::u16string(RecordFromLink<SCRIPT_LINE, &SCRIPT_LINE::Link>(script->CurrentLine)->Text),
      u"after");
  script->CurrentLine = GetFirstNode(&script->Lines);
  ASSERT_EQ(RunOneLine(u"if profile(Debug1) then"), EFI_SUCCESS);
  EXPECT_EQ(script->CurrentLine, GetFirstNode(&script->Lines))
      << "listed after a longer name that holds it";
}

}  // namespace

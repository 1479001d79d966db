/*
 * Tests the stack of running scripts, where one function both pushes a record and, given NULL,
 * pops and frees the top one. Records are built here from pool blocks in the shape the library
 * frees, and a push that succeeds hands them over. Tables of pushes and pops check the returned
 * top against GetCurrentScript, and the other tests count live blocks to see that the owned parts
 * are freed by a pop, by a direct free or at unload.
 */
#include "support/command_registry/script_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_registry/script_variables.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "fixtures/command_library_fixture.h"

namespace {

// A record as the interpreter builds it: pool throughout, with every kind of owned part.
SCRIPT_RECORD* NewScript(const CHAR16* name, UINTN argc = 0, UINTN lines = 0,
                         UINTN variables = 0) {
  auto* script = static_cast<SCRIPT_RECORD*>(PoolAllocateZeroed(sizeof(SCRIPT_RECORD)));
  script->ScriptName = WideDuplicate(name);
  InitializeListHead(&script->Lines);
  InitializeListHead(&script->Variables);
  // Pointing at the list head means that no line is current yet.
  script->CurrentLine = &script->Lines;
  script->ScriptArgc = argc;
  if (argc != 0) {
    script->ScriptArgv = static_cast<CHAR16**>(PoolAllocateZeroed(argc * sizeof(CHAR16*)));
    // Only indices up to 9 are copied; the rest stay NULL.
    for (UINTN i = 0; i < argc && i < 10; ++i) script->ScriptArgv[i] = WideDuplicate(u"arg");
  }
  for (UINTN i = 0; i < lines; ++i) {
    auto* line = static_cast<SCRIPT_LINE*>(PoolAllocateZeroed(sizeof(SCRIPT_LINE)));
    line->LineNumber = i + 1;
    line->Text = WideDuplicate(u"echo hi");
    if (i % 2 == 0) line->FlowData = PoolAllocateZeroed(64);
    InsertTailList(&script->Lines, &line->Link);
  }
  for (UINTN i = 0; i < variables; ++i) {
    auto* variable = static_cast<SCRIPT_VARIABLE*>(PoolAllocateZeroed(sizeof(SCRIPT_VARIABLE)));
    variable->Name = WideDuplicate(u"%a");
    variable->Value = WideDuplicate(u"value");
    InsertTailList(&script->Variables, &variable->Link);
  }
  return script;
}

std::u16string NameOf(const SCRIPT_RECORD* script) {
  return script != nullptr ? std::u16string(script->ScriptName) : u"<NULL>";
}

class ScriptStackTest : public CommandLibraryTest {};

// One step: push a new script of that name, or pop (NULL); then the expected result and top.
struct STACK_STEP {
  const CHAR16* push;
  const CHAR16* result;
};

struct STACK_ROW {
  const char* name;
  std::vector<STACK_STEP> steps;
};

class ScriptStackSequenceTest : public ScriptStackTest,
                                public ::testing::WithParamInterface<STACK_ROW> {};

TEST_P(ScriptStackSequenceTest, TopFollowsPushesAndPops) {
  for (const STACK_STEP& step : GetParam().steps) {
    SCRIPT_RECORD* pushed = step.push != nullptr ? NewScript(step.push, 2, 3, 1) : nullptr;
    // After a pop the old top has been freed; the result is the record below it, or NULL when the
    // stack is empty.
    SCRIPT_RECORD* top = PushOrPopScript(pushed);
    EXPECT_EQ(NameOf(top), step.result != nullptr ? step.result : u"<NULL>");
    EXPECT_EQ(GetCurrentScript(), top);
    if (pushed != nullptr) {
      EXPECT_EQ(top, pushed);
    }
  }
}

// In three_deep, d is pushed after c is popped, so the next pop must uncover b again, not c.
// Scripts left at the end of a row are freed at unload.
const STACK_ROW STACK_ROWS[] = {
    {"pop_on_empty_stack", {{nullptr, nullptr}, {nullptr, nullptr}}},
    {"push_a_push_b_pop_gives_a",
     {{u"a.nsh", u"a.nsh"}, {u"b.nsh", u"b.nsh"}, {nullptr, u"a.nsh"}}},
    {"pop_to_empty_then_again",
     {{u"a.nsh", u"a.nsh"}, {nullptr, nullptr}, {nullptr, nullptr}, {u"c.nsh", u"c.nsh"}}},
    {"three_deep",
     {{u"a", u"a"}, {u"b", u"b"}, {u"c", u"c"}, {nullptr, u"b"}, {u"d", u"d"}, {nullptr, u"b"},
      {nullptr, u"a"}}},
};
INSTANTIATE_TEST_SUITE_P(Rows, ScriptStackSequenceTest, ::testing::ValuesIn(STACK_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptStackTest, PopFreesTheWholeRecord) {
  const struct {
    const char* name;
    UINTN argc, lines, variables;
  } rows[] = {
      {"bare", 0, 0, 0},
      {"arguments_beyond_ten_are_null", 12, 0, 0},
      {"lines_with_flow_data_and_variables", 3, 5, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Taken before NewScript runs, so the balance after the pop covers the record's own parts and
    // whatever the stack allocated for it.
    const UINTN before = firmware.LiveBlocks();
    ASSERT_NE(PushOrPopScript(NewScript(u"x.nsh", row.argc, row.lines, row.variables)), nullptr);
    EXPECT_GT(firmware.LiveBlocks(), before);
    EXPECT_EQ(PushOrPopScript(nullptr), nullptr);
    EXPECT_EQ(firmware.LiveBlocks(), before);
  }
}

TEST_F(ScriptStackTest, FreeScriptRecordAlone) {
  FreeScriptRecord(nullptr);
  FreeScriptRecord(NewScript(u"y.nsh", 4, 2, 3));
  // A record given up before its lists were set up: zero-filled, with only a name.
  auto* unfinished = static_cast<SCRIPT_RECORD*>(PoolAllocateZeroed(sizeof(SCRIPT_RECORD)));
  // Its list heads hold null links instead of pointing to themselves, so a walk that looks only
  // for the head would follow a null pointer.
  unfinished->ScriptName = WideDuplicate(u"z.nsh");
  FreeScriptRecord(unfinished);
  EXPECT_EQ(firmware.LiveBlocks(), 0u);
}

TEST_F(ScriptStackTest, FailedPushLeavesRecordWithCaller) {
  SCRIPT_RECORD* outer = NewScript(u"outer.nsh");
  ASSERT_EQ(PushOrPopScript(outer), outer);
  // Built before the failure is switched on, since NewScript does not check its own allocations.
  SCRIPT_RECORD* inner = NewScript(u"inner.nsh", 1, 1, 0);
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(PushOrPopScript(inner), nullptr);
  firmware.FailAllocationAfter(static_cast<UINTN>(-2));
  EXPECT_EQ(GetCurrentScript(), outer);
  FreeScriptRecord(inner);  // still the caller's: freeing it must not disturb the stack
  EXPECT_EQ(NameOf(GetCurrentScript()), u"outer.nsh");
}

TEST_F(ScriptStackTest, UnloadFreesScriptsStillRunning) {
  // Two records with different contents are left on the stack, so unload has to free more than the
  // top.
  ASSERT_NE(PushOrPopScript(NewScript(u"a", 3, 4, 2)), nullptr);
  ASSERT_NE(PushOrPopScript(NewScript(u"b", 1, 2, 1)), nullptr);
  // TearDown unloads the library and checks that no block is left.
}

}  // namespace

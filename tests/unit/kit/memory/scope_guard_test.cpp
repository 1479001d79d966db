#include <gtest/gtest.h>

#include "kit/memory/scope_guard.h"

namespace {

// A function of the shape the shell's cleanups have: several returns, the last one after the
// resource was handed on. Returns the step it left at; *Runs counts the cleanups.
int LeaveAtStep(int ExitStep, int* Runs) {
  ScopeGuard cleanup{[Runs] { ++*Runs; }};
  for (int step = 0; step < 3; ++step)
    if (step == ExitStep) return step;
  cleanup.Dismiss();
  return 3;
}

TEST(ScopeGuardTest, RunsOnceOnEveryPathThatKeepsIt) {
  struct Row {
    const char* name;
    int exit_step;
    int runs;
  };
  constexpr Row ROWS[] = {
      {"first_return", 0, 1},
      {"middle_return", 1, 1},
      {"last_early_return", 2, 1},
      {"dismissed_before_the_final_return", 3, 0},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    int runs = 0;
    EXPECT_EQ(LeaveAtStep(row.exit_step, &runs), row.exit_step);
    EXPECT_EQ(runs, row.runs);
  }
}

// What a return reads is read before the cleanup runs, so a function may return a field of the
// record its guard frees.
int ReadThenClear(int* Value) {
  ScopeGuard clear{[Value] { *Value = 0; }};
  return *Value;
}

TEST(ScopeGuardTest, RunsAfterTheReturnValueIsTaken) {
  int value = 7;
  EXPECT_EQ(ReadThenClear(&value), 7);
  EXPECT_EQ(value, 0);
}

int Cleanups = 0;
void CountCleanup() { ++Cleanups; }

TEST(ScopeGuardTest, TakesAPlainFunction) {
  Cleanups = 0;
  {
    ScopeGuard cleanup{CountCleanup};
  }
  EXPECT_EQ(Cleanups, 1);
}

}  // namespace

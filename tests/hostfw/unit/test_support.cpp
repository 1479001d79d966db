// The run's hooks for the in-process tests (main.cpp is not linked into them). Weak, so that a
// hook some area defines itself wins over the test's.
#include "test_support.h"

#include <functional>
#include <vector>

namespace hostfw {
namespace {

std::vector<std::function<void()>>& ShutdownHooks() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}

}  // namespace

namespace testing_support {

void RunShutdownHooks() {
  std::vector<std::function<void()>> hooks = ShutdownHooks();
  for (auto hook = hooks.rbegin(); hook != hooks.rend(); ++hook) (*hook)();
}

RunOptions& TestOptions() {
  static RunOptions options;
  return options;
}

}  // namespace testing_support

__attribute__((weak)) void FailSetup(const std::string& message) {
  throw testing_support::SETUP_FAILED(message);
}

__attribute__((weak)) void EndRun(int exit_code) { throw testing_support::RUN_ENDED(exit_code); }

__attribute__((weak)) void AtShutdown(std::function<void()> hook) {
  ShutdownHooks().push_back(std::move(hook));
}

__attribute__((weak)) const RunOptions& Options() { return testing_support::TestOptions(); }

}  // namespace hostfw

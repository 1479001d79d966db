// What main.cpp provides to the service areas, for the in-process tests: setup failures and the
// end of the run become exceptions a test can expect, and shutdown hooks wait to be run.
#pragma once

#include <stdexcept>
#include <string>

#include "hostfw/firmware.h"

namespace hostfw::testing_support {

struct SETUP_FAILED : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct RUN_ENDED : std::runtime_error {
  explicit RUN_ENDED(int code) : std::runtime_error("run ended"), exit_code(code) {}
  int exit_code;
};

// Runs the hooks given to AtShutdown so far, last registered first. They stay registered: an area
// installed again in the next test registers its hook only once per process.
void RunShutdownHooks();
// The options Options() returns.
RunOptions& TestOptions();

}  // namespace hostfw::testing_support

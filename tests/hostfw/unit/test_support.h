// What main.cpp provides to the service areas, for the in-process tests: setup failures and the
// end of the run become exceptions a test can expect, and shutdown hooks wait to be run.
#pragma once

#include <cstring>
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

// A 64-bit variable at a 4-byte boundary, where an IA32 image's stack may put the one whose
// address it hands a service: a 64-bit access there is one the sanitizers refuse.
class MISALIGNED_UINT64 {
 public:
  UINT64* Pointer() { return reinterpret_cast<UINT64*>(bytes + 4); }
  uint64_t Get() const {
    uint64_t value;
    std::memcpy(&value, bytes + 4, sizeof value);
    return value;
  }
  void Set(uint64_t value) { std::memcpy(bytes + 4, &value, sizeof value); }

 private:
  alignas(8) UINT8 bytes[12] = {};
};

}  // namespace hostfw::testing_support

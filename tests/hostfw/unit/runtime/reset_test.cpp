// ResetSystem ends the run with 10 + the reset type and reports the text of its data; the high
// monotonic count only grows.
#include <gtest/gtest.h>

#include <string>

#include "hostfw/firmware.h"
#include "test_support.h"

namespace hostfw::testing_support {
namespace {

// Calls the reset and monotonic-count services through RuntimeServices, which each test clears and
// refills with InstallResetService. A reset does not return: it throws RUN_ENDED, so the tests
// catch that and compare its exit code and the captured stderr text.
TEST(ResetTest, ResetSystemEndsTheRunWithItsType) {
  struct ROW {
    EFI_RESET_TYPE type;
    int exit_code;
    const char* message;
  };
  // The last row passes a value outside the enumeration, which is treated as a cold reset: exit
  // code 10, not 17.
  const ROW rows[] = {
      {EfiResetCold, 10, "uefi-host: reset (cold)\n"},
      {EfiResetWarm, 11, "uefi-host: reset (warm)\n"},
      {EfiResetShutdown, 12, "uefi-host: reset (shutdown)\n"},
      {EfiResetPlatformSpecific, 13, "uefi-host: reset (platform specific)\n"},
      {EFI_RESET_TYPE(7), 10, "uefi-host: reset (cold)\n"},
  };
  RuntimeServices = {};
  InstallResetService();
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.message);
    ::testing::internal::CaptureStderr();
    // No row expects -1, so a ResetSystem that returned normally would fail the exit code check.
    int exit_code = -1;
    try {
      RuntimeServices.ResetSystem(row.type, EFI_SUCCESS, 0, nullptr);
    } catch (const RUN_ENDED& ended) {
      exit_code = ended.exit_code;
    }
    // Fetching the text also ends the capture, which must happen before the next row starts one.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.message);
    EXPECT_EQ(exit_code, row.exit_code);
  }
}

// The data starts with a text, which may be followed by binary data; a text that is not ended
// within the data is cut at its end.
TEST(ResetTest, ResetSystemReportsTheTextOfItsData) {
  struct ROW {
    const char* name;
    std::u16string data;
    UINTN size;
    const char* message;
  };
  // The explicit length of 4 keeps the unit behind the embedded 0; without it the string would
  // stop at "ok".
  const std::u16string text_and_binary(u"ok\0\x1234", 4);
  // Sizes are in bytes, two to a unit: "done" with its terminator takes 10, while 5 bytes hold two
  // whole units and give "do".
  const ROW rows[] = {
      {"text_with_its_end", u"done", 10, "uefi-host: reset (shutdown): done\n"},
      {"text_then_binary_data", text_and_binary, 8, "uefi-host: reset (shutdown): ok\n"},
      {"text_cut_at_the_size", u"done", 4, "uefi-host: reset (shutdown): do\n"},
      {"odd_size_drops_the_half_unit", u"done", 5, "uefi-host: reset (shutdown): do\n"},
      {"empty_text", u"", 2, "uefi-host: reset (shutdown)\n"},
      {"size_0", u"done", 0, "uefi-host: reset (shutdown)\n"},
      {"not_ascii", u"gr\u00fc\u00df", 10, "uefi-host: reset (shutdown): gr\xc3\xbc\xc3\x9f\n"},
  };
  RuntimeServices = {};
  InstallResetService();
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    ::testing::internal::CaptureStderr();
    int exit_code = -1;
    try {
      RuntimeServices.ResetSystem(EfiResetShutdown, EFI_SUCCESS, row.size, row.data.c_str());
    } catch (const RUN_ENDED& ended) {
      exit_code = ended.exit_code;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.message);
    EXPECT_EQ(exit_code, 12);
  }
}

TEST(ResetTest, HighMonotonicCountGrows) {
  RuntimeServices = {};
  InstallResetService();
  UINT32 first = 0, second = 0;
  ASSERT_EQ(RuntimeServices.GetNextHighMonotonicCount(&first), EFI_SUCCESS);
  ASSERT_EQ(RuntimeServices.GetNextHighMonotonicCount(&second), EFI_SUCCESS);
  EXPECT_EQ(second, first + 1);
  // A missing result pointer is refused.
  EXPECT_EQ(RuntimeServices.GetNextHighMonotonicCount(nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace hostfw::testing_support

// ResetSystem ends the run with 10 + the reset type; the high monotonic count only grows.
#include <gtest/gtest.h>

#include "hostfw/firmware.h"
#include "test_support.h"

namespace hostfw::testing_support {
namespace {

TEST(ResetTest, ResetSystemEndsTheRunWithItsType) {
  struct ROW {
    EFI_RESET_TYPE type;
    int exit_code;
    const char* message;
  };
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
    int exit_code = -1;
    try {
      RuntimeServices.ResetSystem(row.type, EFI_SUCCESS, 0, nullptr);
    } catch (const RUN_ENDED& ended) {
      exit_code = ended.exit_code;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.message);
    EXPECT_EQ(exit_code, row.exit_code);
  }
}

TEST(ResetTest, HighMonotonicCountGrows) {
  RuntimeServices = {};
  InstallResetService();
  UINT32 first = 0, second = 0;
  ASSERT_EQ(RuntimeServices.GetNextHighMonotonicCount(&first), EFI_SUCCESS);
  ASSERT_EQ(RuntimeServices.GetNextHighMonotonicCount(&second), EFI_SUCCESS);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(RuntimeServices.GetNextHighMonotonicCount(nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace hostfw::testing_support

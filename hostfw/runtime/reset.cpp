// ResetSystem, which ends the run with the reset type as its exit status, and the high half of
// the monotonic count.
#include <cstdio>

#include "hostfw/firmware.h"

namespace hostfw {
namespace {

struct RESET_NAME {
  EFI_RESET_TYPE type;
  const char* name;
};
constexpr RESET_NAME RESET_NAMES[] = {
    {EfiResetCold, "cold"},
    {EfiResetWarm, "warm"},
    {EfiResetShutdown, "shutdown"},
    {EfiResetPlatformSpecific, "platform specific"},
};

UINT32 HighMonotonicCount = 0;

VOID EFIAPI ResetSystemService(EFI_RESET_TYPE ResetType, EFI_STATUS, UINTN, const VOID*) {
  // A type firmware does not know resets cold, the reset every platform has.
  const RESET_NAME* reset = &RESET_NAMES[0];
  for (const RESET_NAME& row : RESET_NAMES)
    if (row.type == ResetType) reset = &row;
  std::fprintf(stderr, "uefi-host: reset (%s)\n", reset->name);
  EndRun(EXIT_RESET_BASE + int(reset->type));
}

EFI_STATUS EFIAPI GetNextHighMonotonicCountService(UINT32* HighCount) {
  if (!HighCount) return EFI_INVALID_PARAMETER;
  *HighCount = ++HighMonotonicCount;
  return EFI_SUCCESS;
}

}  // namespace

void InstallResetService() {
  HighMonotonicCount = 0;
  RuntimeServices.ResetSystem = ResetSystemService;
  RuntimeServices.GetNextHighMonotonicCount = GetNextHighMonotonicCountService;
  UpdateTableChecksums();
}

}  // namespace hostfw

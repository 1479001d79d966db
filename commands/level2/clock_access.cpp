/*
 * Passes the time record between its callers and the firmware's runtime clock, turning firmware
 * status codes into shell ones.
 */
#include "commands/level2/clock_access.h"

#include "commands/level2/level2_set.h"
#include "kit/platform_globals.h"
#include "support/shell_layer/message_printing.h"
#include "uefi/runtime_services.h"

SHELL_STATUS ReadClock(EFI_TIME* Time) {
  const EFI_STATUS status = gRT->GetTime(Time, nullptr);
  if (!EFI_ERROR(status)) return SHELL_SUCCESS;
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_UEFI_WARNING, BasicHiiHandle, u"gRT->GetTime", status);
  return SHELL_DEVICE_ERROR;
}

SHELL_STATUS WriteClock(const EFI_TIME* Time) {
  const EFI_STATUS status = gRT->SetTime(Time);
  if (!EFI_ERROR(status)) return SHELL_SUCCESS;
  // Both kinds of failure return the same shell status, so the printed warning is all that tells
  // them apart.
  if (status != EFI_INVALID_PARAMETER)
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_UEFI_WARNING, BasicHiiHandle, u"gRT->SetTime",
                    status);
  return SHELL_INVALID_PARAMETER;
}

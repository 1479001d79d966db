// ResetSystem, which ends the run with the reset type as its exit status, and the high half of
// the monotonic count.
#include <cstdio>
#include <string>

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

// The text the reset data starts with: UCS-2 up to its 0 or the data's end, whichever comes
// first (binary data may follow the 0).
std::u16string ResetText(UINTN data_size, const VOID* data) {
  std::u16string text;
  if (data == nullptr) return text;
  // Byte by byte: nothing promises the data is aligned.
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (UINTN at = 0; at + 1 < data_size; at += 2) {
    const char16_t unit = char16_t(bytes[at] | (bytes[at + 1] << 8));
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

VOID EFIAPI ResetSystemService(EFI_RESET_TYPE ResetType, EFI_STATUS, UINTN DataSize,
                               const VOID* ResetData) {
  // A type firmware does not know resets cold, the reset every platform has.
  const RESET_NAME* reset = &RESET_NAMES[0];
  for (const RESET_NAME& row : RESET_NAMES)
    if (row.type == ResetType) reset = &row;
  const std::u16string text = ResetText(DataSize, ResetData);
  if (text.empty()) {
    std::fprintf(stderr, "uefi-host: reset (%s)\n", reset->name);
  } else {
    std::fprintf(stderr, "uefi-host: reset (%s): %s\n", reset->name, Ucs2ToUtf8(text).c_str());
  }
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

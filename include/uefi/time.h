// Calendar time as the real-time clock services report it.
#pragma once

#include "uefi/base.h"

struct EFI_TIME {
  UINT16 Year;   // 1900 - 9999
  UINT8 Month;   // 1 - 12
  UINT8 Day;     // 1 - 31
  UINT8 Hour;    // 0 - 23
  UINT8 Minute;  // 0 - 59
  UINT8 Second;  // 0 - 59
  UINT8 Pad1;
  UINT32 Nanosecond;  // 0 - 999,999,999
  INT16 TimeZone;     // -1440 to 1440 or EFI_UNSPECIFIED_TIMEZONE
  UINT8 Daylight;
  UINT8 Pad2;
};

// Bit definitions for EFI_TIME.Daylight.
inline constexpr UINT8 EFI_TIME_ADJUST_DAYLIGHT = 0x01;
inline constexpr UINT8 EFI_TIME_IN_DAYLIGHT = 0x02;

// Value for EFI_TIME.TimeZone when the time is local time with no known offset.
inline constexpr INT16 EFI_UNSPECIFIED_TIMEZONE = 0x07FF;

struct EFI_TIME_CAPABILITIES {
  UINT32 Resolution;
  UINT32 Accuracy;
  BOOLEAN SetsToZero;
};

static_assert(sizeof(EFI_TIME) == 16, "EFI_TIME size");
static_assert(__builtin_offsetof(EFI_TIME, Nanosecond) == 8, "EFI_TIME.Nanosecond");
static_assert(__builtin_offsetof(EFI_TIME, TimeZone) == 12, "EFI_TIME.TimeZone");
static_assert(__builtin_offsetof(EFI_TIME, Daylight) == 14, "EFI_TIME.Daylight");
static_assert(sizeof(EFI_TIME_CAPABILITIES) == 12, "EFI_TIME_CAPABILITIES size");

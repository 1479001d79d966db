// The real-time clock: reading, range checks on setting, and whether the time zone and daylight
// flags survive a SetTime. The clock is set back to the time read (with its own zone) at the end.
#include "kit/platform_globals.h"
#include "tests/images/probe/probe.h"

namespace {

// Takes one reading of the clock and builds the later checks on it: range checks, copies with one
// bad field each, an unchanged write, and a write with another zone. If that first read fails,
// nothing is set. The later steps really write the clock, so the restore has to stay last in
// ProbeTime.
constexpr const CHAR16* AREA = u"time";

// Day is checked against 31 whatever the month, so 30 February passes. The zone is in minutes, up
// to 1440 (24 hours) either way, or the separate unspecified value.
bool FieldsInRange(const EFI_TIME& Time) {
  return Time.Month >= 1 && Time.Month <= 12 && Time.Day >= 1 && Time.Day <= 31 &&
         Time.Hour <= 23 && Time.Minute <= 59 && Time.Second <= 59 &&
         Time.Nanosecond <= 999999999 &&
         (Time.TimeZone == EFI_UNSPECIFIED_TIMEZONE ||
          (Time.TimeZone >= -1440 && Time.TimeZone <= 1440));
}

struct INVALID_TIME {
  const CHAR16* Fact;
  VOID (*Spoil)(EFI_TIME* Time);
};

constexpr INVALID_TIME InvalidTimes[] = {
    {u"set_month_13", [](EFI_TIME* t) { t->Month = 13; }},
    {u"set_day_0", [](EFI_TIME* t) { t->Day = 0; }},
    {u"set_hour_24", [](EFI_TIME* t) { t->Hour = 24; }},
    {u"set_zone_1441", [](EFI_TIME* t) { t->TimeZone = 1441; }},
};

}  // namespace

VOID ProbeTime() {
  EFI_TIME now = {};
  EFI_TIME_CAPABILITIES capabilities = {};
  EFI_STATUS status = gRT->GetTime(&now, &capabilities);
  Fact(AREA, u"get", u"%r", status);
  if (EFI_ERROR(status)) return;
  Fact(AREA, u"plausible", u"%s", YesNo(now.Year >= 2020 && now.Year <= 2200));
  Fact(AREA, u"fields_in_range", u"%s", YesNo(FieldsInRange(now)));
  Fact(AREA, u"zone_read", u"zone=%d daylight=%u", INT32(now.TimeZone), UINT32(now.Daylight));
  Fact(AREA, u"capabilities", u"resolution=%u accuracy=%u sets_to_zero=%u", capabilities.Resolution,
       capabilities.Accuracy, UINT32(capabilities.SetsToZero));
  EFI_TIME again = {};
  Fact(AREA, u"get_without_capabilities", u"%r", gRT->GetTime(&again, nullptr));
  Fact(AREA, u"get_without_time", u"%r", gRT->GetTime(nullptr, &capabilities));

  for (const INVALID_TIME& invalid : InvalidTimes) {
    // A fresh copy for each entry keeps the other fields as read, so a refusal can be put down to
    // the one spoilt field.
    EFI_TIME spoilt = now;
    invalid.Spoil(&spoilt);
    Fact(AREA, invalid.Fact, u"%r", gRT->SetTime(&spoilt));
  }

  Fact(AREA, u"set_as_read", u"%r", gRT->SetTime(&now));
  EFI_TIME zoned = now;
  zoned.TimeZone = 60;
  zoned.Daylight = EFI_TIME_ADJUST_DAYLIGHT;
  Fact(AREA, u"set_zone_60", u"%r", gRT->SetTime(&zoned));
  EFI_TIME read_back = {};
  status = gRT->GetTime(&read_back, nullptr);
  if (EFI_ERROR(status))
    Fact(AREA, u"zone_after_set", u"%r", status);
  else
    Fact(AREA, u"zone_after_set", u"zone=%d daylight=%u", INT32(read_back.TimeZone),
         UINT32(read_back.Daylight));
  // Reads the clock again because writing the first reading back would lose the time that passed
  // since; just the zone and daylight flags come from that reading.
  gRT->GetTime(&read_back, nullptr);
  read_back.TimeZone = now.TimeZone;
  read_back.Daylight = now.Daylight;
  gRT->SetTime(&read_back);
}

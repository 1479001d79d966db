// The time services: GetTime and SetTime over the firmware's one clock (ClockNow), and the
// wake-up alarm, which this machine does not have.
//
// The real-time clock counts calendar seconds from a base: the run's start (the machine's
// clock.start, or a fixed start on a virtual clock) or else the host's UTC time, as QEMU's RTC
// gives it. SetTime moves the base, so later readings advance from the time set. A frozen clock
// reads its base for ever, so a test can print times. The machine may also give the zone and
// daylight flags the clock starts with, make every reading fail, or make the clock one that
// cannot be set, as U-Boot's is on QEMU.
#include <ctime>

#include "hostfw/firmware.h"

namespace hostfw {
namespace {

constexpr uint64_t NS_PER_S = 1'000'000'000;
constexpr int64_t SECONDS_PER_DAY = 86400;
// What U-Boot reports under QEMU: a 1 Hz clock of 100 ppm, and a zone-less time whose Daylight
// says "adjust for daylight saving".
constexpr EFI_TIME_CAPABILITIES CAPABILITIES = {1, 100'000'000, FALSE};
constexpr UINT8 DEFAULT_DAYLIGHT = EFI_TIME_ADJUST_DAYLIGHT;
constexpr INT16 ZONE_LIMIT_MINUTES = 1440;
constexpr UINT8 DAYLIGHT_BITS = EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT;

struct TIME_STATE {
  int64_t base_seconds = 0;  // calendar seconds since 1970-01-01 00:00, no time zone applied
  uint64_t base_fraction_ns = 0;
  uint64_t base_clock_ns = 0;  // ClockNow() at the base
  INT16 zone = EFI_UNSPECIFIED_TIMEZONE;
  UINT8 daylight = DEFAULT_DAYLIGHT;
  bool frozen = false;
  bool keep_zone = true;
  bool fail_get = false;      // GetTime answers EFI_DEVICE_ERROR
  bool set_supported = true;  // false: SetTime answers EFI_UNSUPPORTED, as U-Boot's QEMU RTC does
};
TIME_STATE State;

// ---- Calendar (proleptic Gregorian, days since 1970-01-01) ----------------------------------

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(unsigned year, unsigned month) {
  constexpr unsigned DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : DAYS[month - 1];
}

int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  unsigned year_of_era = unsigned(year - era * 400);
  unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + int64_t(day_of_era) - 719468;
}

void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  unsigned day_of_era = unsigned(days - era * 146097);
  unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  unsigned shifted_month = (5 * day_of_year + 2) / 153;
  *day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  *month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  *year = int64_t(year_of_era) + era * 400 + (*month <= 2);
}

// ---- Validation ------------------------------------------------------------------------------

struct FIELD_RANGE {
  uint32_t (*read)(const EFI_TIME&);
  uint32_t low, high;
};
constexpr FIELD_RANGE FIELD_RANGES[] = {
    {[](const EFI_TIME& t) -> uint32_t { return t.Year; }, 1900, 9999},
    {[](const EFI_TIME& t) -> uint32_t { return t.Month; }, 1, 12},
    {[](const EFI_TIME& t) -> uint32_t { return t.Hour; }, 0, 23},
    {[](const EFI_TIME& t) -> uint32_t { return t.Minute; }, 0, 59},
    {[](const EFI_TIME& t) -> uint32_t { return t.Second; }, 0, 59},
    {[](const EFI_TIME& t) -> uint32_t { return t.Nanosecond; }, 0, uint32_t(NS_PER_S - 1)},
};

bool IsValidTime(const EFI_TIME& time) {
  for (const FIELD_RANGE& range : FIELD_RANGES) {
    uint32_t value = range.read(time);
    if (value < range.low || value > range.high) return false;
  }
  if (time.Day < 1 || time.Day > DaysInMonth(time.Year, time.Month)) return false;
  bool zone_valid = time.TimeZone == EFI_UNSPECIFIED_TIMEZONE ||
                    (time.TimeZone >= -ZONE_LIMIT_MINUTES && time.TimeZone <= ZONE_LIMIT_MINUTES);
  return zone_valid && (time.Daylight & ~DAYLIGHT_BITS) == 0;
}

// ---- Services --------------------------------------------------------------------------------

EFI_STATUS EFIAPI GetTimeService(EFI_TIME* Time, EFI_TIME_CAPABILITIES* Capabilities) {
  if (!Time) return EFI_INVALID_PARAMETER;
  if (State.fail_get) return EFI_DEVICE_ERROR;
  uint64_t elapsed_ns = State.frozen ? 0 : ClockNow() - State.base_clock_ns;
  uint64_t since_base_ns = State.base_fraction_ns + elapsed_ns;
  int64_t seconds = State.base_seconds + int64_t(since_base_ns / NS_PER_S);
  int64_t days = seconds / SECONDS_PER_DAY - (seconds % SECONDS_PER_DAY < 0);
  int64_t second_of_day = seconds - days * SECONDS_PER_DAY;
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, &year, &month, &day);
  *Time = {};
  Time->Year = UINT16(year);
  Time->Month = UINT8(month);
  Time->Day = UINT8(day);
  Time->Hour = UINT8(second_of_day / 3600);
  Time->Minute = UINT8(second_of_day / 60 % 60);
  Time->Second = UINT8(second_of_day % 60);
  Time->Nanosecond = 0;  // a 1 Hz clock, as the capabilities say
  Time->TimeZone = State.zone;
  Time->Daylight = State.daylight;
  if (Capabilities) *Capabilities = CAPABILITIES;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetTimeService(const EFI_TIME* Time) {
  if (!State.set_supported) return EFI_UNSUPPORTED;
  if (!Time || !IsValidTime(*Time)) return EFI_INVALID_PARAMETER;
  State.base_seconds = DaysFromCivil(Time->Year, Time->Month, Time->Day) * SECONDS_PER_DAY +
                       Time->Hour * 3600 + Time->Minute * 60 + Time->Second;
  State.base_fraction_ns = Time->Nanosecond;
  State.base_clock_ns = ClockNow();
  // Whether real firmware keeps the zone is unknown (U-Boot under QEMU refuses SetTime); keeping
  // it lets a zone set by the shell show in later readings.
  if (State.keep_zone) {
    State.zone = Time->TimeZone;
    State.daylight = Time->Daylight;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetWakeupTimeService(BOOLEAN*, BOOLEAN*, EFI_TIME*) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetWakeupTimeService(BOOLEAN, const EFI_TIME*) { return EFI_UNSUPPORTED; }

// ---- The machine's "clock" section (its other settings belong to the event services) --------

bool ClockFlag(const Machine& clock, const char* key, bool fallback) {
  if (!clock.contains(key)) return fallback;
  if (!clock[key].is_boolean())
    FailSetup(std::string("machine: clock.") + key + " must be true or false");
  return clock[key].get<bool>();
}

// The zone and daylight flags the clock starts with.
void ReadClockZone(const Machine& clock) {
  if (clock.contains("zone")) {
    const Machine& zone = clock["zone"];
    if (!zone.is_number_integer() ||
        (zone.get<int64_t>() != EFI_UNSPECIFIED_TIMEZONE &&
         (zone.get<int64_t>() < -ZONE_LIMIT_MINUTES || zone.get<int64_t>() > ZONE_LIMIT_MINUTES)))
      FailSetup("machine: clock.zone must be a whole number from -1440 to 1440, or 2047");
    State.zone = INT16(zone.get<int64_t>());
  }
  if (clock.contains("daylight")) {
    const Machine& daylight = clock["daylight"];
    if (!daylight.is_number_integer() || daylight.get<int64_t>() < 0 ||
        daylight.get<int64_t>() > DAYLIGHT_BITS)
      FailSetup("machine: clock.daylight must be a whole number from 0 to 3");
    State.daylight = UINT8(daylight.get<int64_t>());
  }
}

}  // namespace

void InstallTimeServices(const Machine& machine) {
  State = TIME_STATE{};
  bool start_given = false;
  if (machine.is_object() && machine.contains("clock") && machine["clock"].is_object()) {
    const Machine& clock = machine["clock"];
    State.frozen = ClockFlag(clock, "frozen", false);
    State.keep_zone = ClockFlag(clock, "keep_zone", true);
    State.fail_get = ClockFlag(clock, "fail_get_time", false);
    State.set_supported = !ClockFlag(clock, "set_time_unsupported", false);
    ReadClockZone(clock);
    start_given = clock.contains("start");
  }
  if (start_given || ClockIsVirtual()) {
    State.base_seconds = ClockStartSeconds();  // the calendar time at which the run began
    State.base_clock_ns = 0;
  } else {
    State.base_seconds = int64_t(std::time(nullptr));
    State.base_clock_ns = ClockNow();
  }
  RuntimeServices.GetTime = GetTimeService;
  RuntimeServices.SetTime = SetTimeService;
  RuntimeServices.GetWakeupTime = GetWakeupTimeService;
  RuntimeServices.SetWakeupTime = SetWakeupTimeService;
  UpdateTableChecksums();
}

}  // namespace hostfw

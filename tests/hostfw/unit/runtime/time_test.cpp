// The time services: the clock read from the machine's start (zone and daylight as U-Boot
// reports them), its advance with the firmware's clock, SetTime's checks, the time zone kept or
// dropped, and the frozen clock.
#include <gtest/gtest.h>

#include <functional>

#include "core_services_fixture.h"

namespace hostfw::testing_support {
namespace {

// Drives GetTime and SetTime against a virtual clock, so that exact seconds can be expected.
// StartClock installs the event services and the time services from one start text, Wait moves the
// clock through Stall, and Now reads it back as text. Comparing text puts date, zone and daylight
// into one check. StartClock has to come first in a test, because it fills the tables the other
// helpers call through.
constexpr UINTN MICROSECONDS_PER_SECOND = 1'000'000;

// Value initialisation leaves Nanosecond and Daylight at 0, so a clock set from this result reads
// "daylight 0", whereas a freshly started one reads "daylight 1".
EFI_TIME MakeTime(UINT16 year, UINT8 month, UINT8 day, UINT8 hour, UINT8 minute, UINT8 second) {
  EFI_TIME time{};
  time.Year = year;
  time.Month = month;
  time.Day = day;
  time.Hour = hour;
  time.Minute = minute;
  time.Second = second;
  // This prints as "zone 2047". A plain 0 would be a real zone, UTC.
  time.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  return time;
}

// Nanosecond is left out, so a test that cares about it must check it separately, as Now does. The
// longest possible text fits well within the 64 bytes.
std::string Text(const EFI_TIME& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u zone %d daylight %u", t.Year,
                t.Month, t.Day, t.Hour, t.Minute, t.Second, t.TimeZone, t.Daylight);
  return text;
}

class TimeTest : public CoreServicesTest {
 protected:
  // The clock starts at `start` on a virtual clock, which moves only when the test stalls.
  void StartClock(const char* start, Machine time_settings = Machine::object()) {
    // The virtual clock makes a wait of 366 days finish without real time passing.
    InstallEventServices(Machine{{"clock", {{"start", start}, {"virtual", true}}}});
    // The parameter is a copy, so adding the start does not alter the caller's settings. Both
    // services must get the same start.
    time_settings["start"] = start;
    RuntimeServices = {};
    InstallTimeServices(Machine{{"clock", time_settings}});
  }
  // A fatal assertion needs a function returning void, and it leaves only this helper, not the
  // test. The product needs a 64-bit UINTN: 366 days are about 3.2e13 microseconds.
  static void Wait(UINTN seconds) {
    ASSERT_EQ(BootServices.Stall(seconds * MICROSECONDS_PER_SECOND), EFI_SUCCESS);
  }
  // Returns a string, so it can only use the non-fatal EXPECT checks.
  static std::string Now() {
    EFI_TIME time;
    EXPECT_EQ(RuntimeServices.GetTime(&time, nullptr), EFI_SUCCESS);
    EXPECT_EQ(time.Nanosecond, 0u);
    return Text(time);
  }
};

TEST_F(TimeTest, GetTimeReadsTheStartAndTheCapabilities) {
  StartClock("2024-02-28T23:59:58");
  EFI_TIME time;
  EFI_TIME_CAPABILITIES capabilities{};
  ASSERT_EQ(RuntimeServices.GetTime(&time, &capabilities), EFI_SUCCESS);
  // A started clock has no zone (2047 is EFI_UNSPECIFIED_TIMEZONE) and the adjust-for-daylight bit
  // set.
  EXPECT_EQ(Text(time), "2024-02-28T23:59:58 zone 2047 daylight 1");
  EXPECT_EQ(capabilities.Resolution, 1u);
  // The unit is a millionth of a part per million, so this is 100 parts per million.
  EXPECT_EQ(capabilities.Accuracy, 100'000'000u);
  EXPECT_EQ(capabilities.SetsToZero, FALSE);
  // The time is required, while the capabilities may be null, as in Now.
  EXPECT_EQ(RuntimeServices.GetTime(nullptr, &capabilities), EFI_INVALID_PARAMETER);
}

TEST_F(TimeTest, TheClockAdvancesOverCalendarBoundaries) {
  struct ROW {
    const char* start;
    UINTN seconds;
    const char* expected;
  };
  // 2100 is divisible by 100 but not by 400, so February 28 is followed by March 1; 2000 is
  // divisible by 400 and has a February 29. In the last row 365 days lead to 1902-06-30 and the
  // 366th to July 1.
  const ROW rows[] = {
      {"2024-02-28T23:59:58", 3, "2024-02-29T00:00:01 zone 2047 daylight 1"},
      {"2023-02-28T23:59:59", 1, "2023-03-01T00:00:00 zone 2047 daylight 1"},
      {"2100-02-28T23:59:59", 1, "2100-03-01T00:00:00 zone 2047 daylight 1"},
      {"2000-02-28T23:59:59", 1, "2000-02-29T00:00:00 zone 2047 daylight 1"},
      {"1999-12-31T23:59:59", 1, "2000-01-01T00:00:00 zone 2047 daylight 1"},
      {"1901-06-30T12:00:00", 86400 * 366, "1902-07-01T12:00:00 zone 2047 daylight 1"},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.start);
    // Starting again for each row keeps the seconds waited in earlier rows out of this one.
    StartClock(row.start);
    Wait(row.seconds);
    EXPECT_EQ(Now(), row.expected);
  }
}

TEST_F(TimeTest, SetTimeChecksEveryField) {
  StartClock("2025-01-01T00:00:00");
  struct ROW {
    const char* name;
    std::function<void(EFI_TIME*)> change;
    EFI_STATUS expected;
  };
  // Each row changes a valid time, mostly to values on either side of a limit. The base year 2024
  // is a leap year, so February 29 passes without touching the year. Zones run from -1440 to 1440,
  // and 2047 from MakeTime is accepted as well, but its neighbour 2046 is not.
  const ROW rows[] = {
      {"valid", [](EFI_TIME*) {}, EFI_SUCCESS},
      {"leap day of a leap year", [](EFI_TIME* t) { t->Month = 2, t->Day = 29; }, EFI_SUCCESS},
      {"leap day of 2000", [](EFI_TIME* t) { t->Year = 2000, t->Month = 2, t->Day = 29; },
       EFI_SUCCESS},
      {"leap day of a common year", [](EFI_TIME* t) { t->Year = 2023, t->Month = 2, t->Day = 29; },
       EFI_INVALID_PARAMETER},
      {"leap day of 1900", [](EFI_TIME* t) { t->Year = 1900, t->Month = 2, t->Day = 29; },
       EFI_INVALID_PARAMETER},
      {"February 30", [](EFI_TIME* t) { t->Month = 2, t->Day = 30; }, EFI_INVALID_PARAMETER},
      {"April 30", [](EFI_TIME* t) { t->Month = 4, t->Day = 30; }, EFI_SUCCESS},
      {"April 31", [](EFI_TIME* t) { t->Month = 4, t->Day = 31; }, EFI_INVALID_PARAMETER},
      {"December 31", [](EFI_TIME* t) { t->Month = 12, t->Day = 31; }, EFI_SUCCESS},
      {"day 0", [](EFI_TIME* t) { t->Day = 0; }, EFI_INVALID_PARAMETER},
      {"year 1899", [](EFI_TIME* t) { t->Year = 1899; }, EFI_INVALID_PARAMETER},
      {"year 1900", [](EFI_TIME* t) { t->Year = 1900; }, EFI_SUCCESS},
      {"year 9999", [](EFI_TIME* t) { t->Year = 9999; }, EFI_SUCCESS},
      {"year 10000", [](EFI_TIME* t) { t->Year = 10000; }, EFI_INVALID_PARAMETER},
      {"month 0", [](EFI_TIME* t) { t->Month = 0; }, EFI_INVALID_PARAMETER},
      {"month 13", [](EFI_TIME* t) { t->Month = 13; }, EFI_INVALID_PARAMETER},
      {"hour 23", [](EFI_TIME* t) { t->Hour = 23; }, EFI_SUCCESS},
      {"hour 24", [](EFI_TIME* t) { t->Hour = 24; }, EFI_INVALID_PARAMETER},
      {"minute 60", [](EFI_TIME* t) { t->Minute = 60; }, EFI_INVALID_PARAMETER},
      {"second 60", [](EFI_TIME* t) { t->Second = 60; }, EFI_INVALID_PARAMETER},
      {"nanosecond 999999999", [](EFI_TIME* t) { t->Nanosecond = 999'999'999; }, EFI_SUCCESS},
      {"nanosecond 1000000000", [](EFI_TIME* t) { t->Nanosecond = 1'000'000'000; },
       EFI_INVALID_PARAMETER},
      {"zone -1440", [](EFI_TIME* t) { t->TimeZone = -1440; }, EFI_SUCCESS},
      {"zone 1440", [](EFI_TIME* t) { t->TimeZone = 1440; }, EFI_SUCCESS},
      {"zone -1441", [](EFI_TIME* t) { t->TimeZone = -1441; }, EFI_INVALID_PARAMETER},
      {"zone 1441", [](EFI_TIME* t) { t->TimeZone = 1441; }, EFI_INVALID_PARAMETER},
      {"zone 2046", [](EFI_TIME* t) { t->TimeZone = 2046; }, EFI_INVALID_PARAMETER},
      {"both daylight bits",
       [](EFI_TIME* t) { t->Daylight = EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT; },
       EFI_SUCCESS},
      {"an unknown daylight bit", [](EFI_TIME* t) { t->Daylight = 0x04; }, EFI_INVALID_PARAMETER},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    EFI_TIME time = MakeTime(2024, 1, 15, 12, 30, 45);
    row.change(&time);
    EXPECT_EQ(RuntimeServices.SetTime(&time), row.expected);
    // After a refusal the clock still holds an earlier row's time, so there is nothing to compare.
    if (row.expected != EFI_SUCCESS) continue;
    EFI_TIME read;
    ASSERT_EQ(RuntimeServices.GetTime(&read, nullptr), EFI_SUCCESS);
    time.Nanosecond = 0;
    // Equal to the second, because nothing stalls between setting and reading.
    EXPECT_EQ(Text(read), Text(time));
  }
  EXPECT_EQ(RuntimeServices.SetTime(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(TimeTest, RefusedSetTimeLeavesTheClock) {
  StartClock("2025-01-01T00:00:00");
  // Only the day is wrong. The other fields are valid and differ from the clock, so a partly
  // applied time would show in the reading.
  EFI_TIME bad = MakeTime(2023, 2, 29, 1, 2, 3);
  EXPECT_EQ(RuntimeServices.SetTime(&bad), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Now(), "2025-01-01T00:00:00 zone 2047 daylight 1");
}

TEST_F(TimeTest, SetTimeMovesTheClockAndKeepsTheZone) {
  StartClock("2025-01-01T00:00:00");
  // Time that passed before SetTime must not be added to the new time; otherwise the first reading
  // would be 10:22:10.
  Wait(100);
  EFI_TIME time = MakeTime(2030, 6, 15, 10, 20, 30);
  time.TimeZone = 60;
  time.Daylight = EFI_TIME_IN_DAYLIGHT;
  ASSERT_EQ(RuntimeServices.SetTime(&time), EFI_SUCCESS);
  EXPECT_EQ(Now(), "2030-06-15T10:20:30 zone 60 daylight 2");
  // 10:20:30 plus 90 seconds is 10:22:00, counted from the moment the time was set.
  Wait(90);
  EXPECT_EQ(Now(), "2030-06-15T10:22:00 zone 60 daylight 2");
}

TEST_F(TimeTest, KeepZoneFalseDropsTheZone) {
  StartClock("2025-01-01T00:00:00", {{"keep_zone", false}});
  EFI_TIME time = MakeTime(2030, 6, 15, 10, 20, 30);
  time.TimeZone = -300;
  time.Daylight = EFI_TIME_IN_DAYLIGHT;
  ASSERT_EQ(RuntimeServices.SetTime(&time), EFI_SUCCESS);
  // The date and time are taken over, but zone -300 and daylight 2 are replaced by the values a
  // fresh clock reports.
  EXPECT_EQ(Now(), "2030-06-15T10:20:30 zone 2047 daylight 1");
}

// Frozen means that waiting has no effect; SetTime still moves the clock to another fixed time.
TEST_F(TimeTest, FrozenClockReadsTheSameTime) {
  StartClock("2025-03-04T05:06:07", {{"frozen", true}});
  Wait(3600);
  EXPECT_EQ(Now(), "2025-03-04T05:06:07 zone 2047 daylight 1");
  EFI_TIME time = MakeTime(2026, 1, 1, 0, 0, 0);
  ASSERT_EQ(RuntimeServices.SetTime(&time), EFI_SUCCESS);
  Wait(60);
  // Daylight is now 0, because the zone and daylight given to SetTime are kept and MakeTime leaves
  // Daylight at 0.
  EXPECT_EQ(Now(), "2026-01-01T00:00:00 zone 2047 daylight 0");
}

TEST_F(TimeTest, TheMachineSetsTheStartZoneAndDaylight) {
  // Zone and daylight come from the machine's settings in place of 2047 and 1; 3 sets both
  // daylight bits.
  StartClock("2025-01-01T00:00:00", {{"zone", -345}, {"daylight", 3}});
  EXPECT_EQ(Now(), "2025-01-01T00:00:00 zone -345 daylight 3");
}

TEST_F(TimeTest, ClockFailuresAsTheMachineAsks) {
  // The failure is reported by GetTime itself, since StartClock still has to install the services
  // without an error.
  StartClock("2025-01-01T00:00:00", {{"fail_get_time", true}});
  EFI_TIME time{};
  EXPECT_EQ(RuntimeServices.GetTime(&time, nullptr), EFI_DEVICE_ERROR);

  // A clock that cannot be set refuses even a good time, and keeps running from where it was.
  StartClock("2025-01-01T00:00:00", {{"set_time_unsupported", true}});
  time = MakeTime(2030, 6, 15, 10, 20, 30);
  EXPECT_EQ(RuntimeServices.SetTime(&time), EFI_UNSUPPORTED);
  EXPECT_EQ(Now(), "2025-01-01T00:00:00 zone 2047 daylight 1");
}

TEST_F(TimeTest, WakeupAlarmIsUnsupportedAndSettingsAreChecked) {
  StartClock("2025-01-01T00:00:00");
  BOOLEAN enabled = TRUE, pending = TRUE;
  EFI_TIME time = MakeTime(2025, 1, 1, 0, 0, 0);
  EXPECT_EQ(RuntimeServices.GetWakeupTime(&enabled, &pending, &time), EFI_UNSUPPORTED);
  EXPECT_EQ(RuntimeServices.SetWakeupTime(TRUE, &time), EFI_UNSUPPORTED);
  // Settings are type-checked at installation: neither a text nor the number 1 passes for a
  // boolean.
  EXPECT_THROW(InstallTimeServices(Machine{{"clock", {{"frozen", "yes"}}}}), SETUP_FAILED);
  EXPECT_THROW(InstallTimeServices(Machine{{"clock", {{"keep_zone", 1}}}}), SETUP_FAILED);
  // The zone follows SetTime's range, and a text holding a number is not a number.
  for (const Machine& refused : {Machine(1441), Machine(-1441), Machine(2046), Machine("0")})
    EXPECT_THROW(InstallTimeServices(Machine{{"clock", {{"zone", refused}}}}), SETUP_FAILED);
  // Only the two daylight bits may be set, so 4 is too large, and a boolean is not taken as 1.
  for (const Machine& refused : {Machine(4), Machine(-1), Machine(true)})
    EXPECT_THROW(InstallTimeServices(Machine{{"clock", {{"daylight", refused}}}}), SETUP_FAILED);
}

}  // namespace
}  // namespace hostfw::testing_support

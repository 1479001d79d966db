// The words that set the clock: their forms, the fields each fills, the two-digit years, numbers
// too large for their fields, and the zone and daylight values.
#include "commands/level2/date_time_text.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/command_library_fixture.h"

namespace {

class DateTimeTextTest : public CommandLibraryTest {};

// The record as it was read from the clock, so a test sees which fields a word changed.
EFI_TIME ClockRecord() {
  EFI_TIME time{};
  time.Year = 2025;
  time.Month = 6;
  time.Day = 15;
  time.Hour = 10;
  time.Minute = 20;
  time.Second = 30;
  // Zone and daylight are nonzero so that a reader which cleared them would be noticed.
  time.TimeZone = -60;
  time.Daylight = 1;
  return time;
}

// Puts the fields into one text, so a single comparison also catches a change to a field the word
// should not touch. Nanosecond is not part of it.
std::string Fields(const EFI_TIME& t) {
  // The longest text the field types allow takes 50 characters and the terminator.
  char text[64];
  std::snprintf(text, sizeof text, "%u-%u-%u %u:%u:%u zone %d daylight %u", t.Year, t.Month, t.Day,
                t.Hour, t.Minute, t.Second, t.TimeZone, t.Daylight);
  return text;
}

TEST_F(DateTimeTextTest, CheckNumericTokenCountsSeparatorsAndAllowsOneMinus) {
  const struct {
    const CHAR16* text;
    CHAR16 separator;
    // Inclusive bounds on the number of separators, not of numbers: "8/4/97" holds two. An empty
    // last field passes, as in "8/4/", but a leading separator is refused even when the count is
    // right.
    UINTN minimum, maximum;
    bool minus, good;
  } rows[] = {
      {u"8/4/97", u'/', 2, 2, false, true},   {u"8/4", u'/', 2, 2, false, false},
      {u"8/4/9/7", u'/', 2, 2, false, false}, {u"8/4/", u'/', 2, 2, false, true},
      {u"/8/4", u'/', 2, 2, false, false},    {u"8/x/4", u'/', 2, 2, false, false},
      {u"-05:00", u':', 1, 1, true, true},    {u"-05:00", u':', 1, 1, false, false},
      {u"--5:00", u':', 1, 1, true, false},   {u"+05:00", u':', 1, 1, true, false},
      {u"", u':', 0, 1, false, false},        {u"12", u':', 1, 2, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::u16string(row.text).size());
    EXPECT_EQ(CheckNumericToken(row.text, row.separator, row.minimum, row.maximum, row.minus) !=
                  FALSE,
              row.good);
  }
  EXPECT_FALSE(CheckNumericToken(nullptr, u'/', 0, 2, FALSE));
}

// Two-digit years turn at 98: 97 becomes 2097, while 98 and 99 become 1998 and 1999. The value
// decides, not the number of digits, so 000097 is 2097 too, and 100 stays the year 100. An empty
// field gets the largest value its type holds, 255 for the day and 65535 for the year.
TEST_F(DateTimeTextTest, DateWordsFillMonthDayAndYear) {
  const struct {
    const CHAR16* text;
    const char* fields;  // nullptr: refused
  } rows[] = {
      {u"8/4/97", "2097-8-4 10:20:30 zone -60 daylight 1"},
      {u"8/4/98", "1998-8-4 10:20:30 zone -60 daylight 1"},
      {u"12/31/99", "1999-12-31 10:20:30 zone -60 daylight 1"},
      {u"0000008/000004/000097", "2097-8-4 10:20:30 zone -60 daylight 1"},
      {u"2/29/2024", "2024-2-29 10:20:30 zone -60 daylight 1"},
      {u"1/1/100", "100-1-1 10:20:30 zone -60 daylight 1"},
      // Missing fields become markers no clock takes.
      {u"8/4/", "65535-8-4 10:20:30 zone -60 daylight 1"},
      {u"8//2024", "2024-8-255 10:20:30 zone -60 daylight 1"},
      // Too large for the field: refused, not cut to 8 or 16 bits.
      {u"264/1/2024", nullptr},
      {u"1/256/2024", nullptr},
      {u"1/1/65536", nullptr},
      {u"1/1/99999999999999999999999", nullptr},
      {u"8/4", nullptr},
      {u"8/4/9/7", nullptr},
      {u"-8/4/97", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fields != nullptr ? row.fields : "refused");
    // A fresh record for each row, so no field carries over from the row before.
    EFI_TIME time = ClockRecord();
    const EFI_STATUS status = ReadDateText(row.text, &time);
    if (row.fields == nullptr) {
      EXPECT_EQ(status, EFI_INVALID_PARAMETER);
      // A refused word changes nothing, even when its first fields were good, as in "1/1/65536".
      EXPECT_EQ(Fields(time), Fields(ClockRecord()));
    } else {
      EXPECT_EQ(status, EFI_SUCCESS);
      EXPECT_EQ(Fields(time), row.fields);
    }
  }
}

// Seconds may be missing or empty and then keep the clock's 30. An empty minute is not kept but
// becomes the marker 255. Both 256 and 300 are refused because they do not fit in 8 bits.
TEST_F(DateTimeTextTest, TimeWordsFillHourMinuteAndGivenSeconds) {
  const struct {
    const CHAR16* text;
    const char* fields;
  } rows[] = {
      {u"17:04", "2025-6-15 17:4:30 zone -60 daylight 1"},
      {u"17:04:05", "2025-6-15 17:4:5 zone -60 daylight 1"},
      {u"17:04:", "2025-6-15 17:4:30 zone -60 daylight 1"},
      {u"17:", "2025-6-15 17:255:30 zone -60 daylight 1"},
      {u"256:00", nullptr},
      {u"12:300", nullptr},
      {u"17", nullptr},
      {u"17:04:05:06", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fields != nullptr ? row.fields : "refused");
    EFI_TIME time = ClockRecord();
    const EFI_STATUS status = ReadTimeText(row.text, &time);
    EXPECT_EQ(status, row.fields != nullptr ? EFI_SUCCESS : EFI_INVALID_PARAMETER);
    EXPECT_EQ(Fields(time), row.fields != nullptr ? row.fields : Fields(ClockRecord()));
  }
}

// The two readers treat the sign differently. A zone word is turned around: "-08:00" gives 8 * 60
// = 480 and "05:45" gives -345. The option's number is taken as written, so "-300" stays -300. Its
// limit is 1440, the minutes in a day, with 2047 accepted beside it as the unspecified zone. 65836
// must be refused before it is narrowed, since 65836 - 65536 = 300 would pass.
TEST_F(DateTimeTextTest, ZoneWordsAndOptionValues) {
  const struct {
    const char* name;
    // Both readers share this signature, which lets one table drive them.
    EFI_STATUS (*read)(const CHAR16*, INT16*);
    const CHAR16* text;
    bool good;
    INT16 zone;
  } rows[] = {
      {"west is positive", ReadZoneText, u"-08:00", true, 480},
      {"east is negative", ReadZoneText, u"05:45", true, -345},
      {"minutes may be empty", ReadZoneText, u"-3:", true, 180},
      {"plus sign", ReadZoneText, u"+05:00", false},
      {"no colon", ReadZoneText, u"0500", false},
      {"beyond a day", ReadZoneText, u"24:01", false},
      {"huge hours", ReadZoneText, u"99999999999999999999:00", false},
      {"option decimal", ReadZoneOption, u"-300", true, -300},
      {"option unspecified", ReadZoneOption, u"2047", true, 2047},
      {"option hexadecimal", ReadZoneOption, u"1E", true, 30},
      {"option limit", ReadZoneOption, u"1440", true, 1440},
      {"option beyond", ReadZoneOption, u"1441", false},
      {"option wraps in 16 bits", ReadZoneOption, u"65836", false},
      {"option no number", ReadZoneOption, u"zz", false},
      {"option second sign", ReadZoneOption, u"--5", false},
      {"option negative unspecified", ReadZoneOption, u"-2047", false},
      {"option empty", ReadZoneOption, u"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // No accepted row yields 7, so finding it afterwards proves that a refused text wrote nothing.
    INT16 zone = 7;
    EXPECT_EQ(row.read(row.text, &zone), row.good ? EFI_SUCCESS : EFI_INVALID_PARAMETER);
    EXPECT_EQ(zone, row.good ? row.zone : 7);
  }
}

// Bit 0 says that the time is subject to daylight saving and bit 1 that it is in force, so 2 alone
// is refused. 257 has to be refused before narrowing, because its low 8 bits are 1.
TEST_F(DateTimeTextTest, DaylightTakesZeroOneAndThree) {
  const struct {
    const CHAR16* text;
    bool good;
    UINT8 daylight;
  } rows[] = {{u"0", true, 0}, {u"1", true, 1}, {u"3", true, 3}, {u"2", false},
              {u"257", false}, {u"x", false},   {u"-1", false},  {u"0x3", true, 3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.daylight);
    // 9 is not a value the reader accepts, so it shows whether the output was left alone.
    UINT8 daylight = 9;
    EXPECT_EQ(ReadDaylightOption(row.text, &daylight),
              row.good ? EFI_SUCCESS : EFI_INVALID_PARAMETER);
    EXPECT_EQ(daylight, row.good ? row.daylight : 9);
  }
}

}  // namespace

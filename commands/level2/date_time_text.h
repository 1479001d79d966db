// The words `date`, `time` and `timezone` set the clock from: a date "mm/dd/[yy]yy", a time
// "hh:mm[:ss]", a zone "[-]hh:mm", and the values of "-tz" and "-d". Each reader fills only the
// fields its word names and leaves the rest of the record as it was read from the clock.
//
// A number too large for the field it goes into is refused here rather than cut to the field's
// width, so "264/1/2024" never becomes August. Whether a value that fits is a valid date or time
// (month 13, 31 February, hour 24) is for the firmware's SetTime to judge.
#pragma once
#include "uefi/base.h"
#include "uefi/time.h"

// TimeZone for "no change" between the option reader and the clock writer.
inline constexpr INT16 ZONE_UNCHANGED = 1441;
// Daylight for "no change".
inline constexpr UINT8 DAYLIGHT_UNCHANGED = 0xFF;
// The largest offset a zone may have, in minutes either way.
inline constexpr INT16 ZONE_LIMIT_MINUTES = 1440;

// TRUE when Text, after one leading "-" (only with AllowMinus), starts with a decimal digit, holds
// nothing but decimal digits and Separator, and holds Separator MinimumCount to MaximumCount
// times. FALSE for NULL.
BOOLEAN CheckNumericToken(const CHAR16* Text, CHAR16 Separator, UINTN MinimumCount,
                          UINTN MaximumCount, BOOLEAN AllowMinus);

// "mm/dd/[yy]yy" into Month, Day and Year. An empty day or year gives 0xFF or 0xFFFF, which no
// clock accepts; a year below 98 is 20yy, 98 and 99 are 19yy. EFI_INVALID_PARAMETER for another
// form or a number too large for its field; EFI_OUT_OF_RESOURCES.
EFI_STATUS ReadDateText(const CHAR16* Text, EFI_TIME* Time);

// "hh:mm[:ss]" into Hour, Minute and (when given) Second; an empty minute gives 0xFF. Errors as
// for ReadDateText.
EFI_STATUS ReadTimeText(const CHAR16* Text, EFI_TIME* Time);

// "[-]hh:mm" as a TimeZone: a zone west of UTC ("-08:00") is ahead of local time, so positive
// (480); an empty minute counts 0. EFI_INVALID_PARAMETER for another form (a "+" sign included) or
// an offset beyond ZONE_LIMIT_MINUTES; EFI_OUT_OF_RESOURCES.
EFI_STATUS ReadZoneText(const CHAR16* Text, INT16* TimeZone);

// The value of "-tz": a number, decimal or else hexadecimal, with an optional "-" that negates
// it, within -1440..1440 or EFI_UNSPECIFIED_TIMEZONE. EFI_INVALID_PARAMETER otherwise.
EFI_STATUS ReadZoneOption(const CHAR16* Text, INT16* TimeZone);

// The value of "-d": 0, 1 or 3 (read as "-tz" values are, without a sign). EFI_INVALID_PARAMETER
// otherwise.
EFI_STATUS ReadDaylightOption(const CHAR16* Text, UINT8* Daylight);

// A TimeZone as an offset from UTC for people: the sign ("-" west of UTC, "+" at or east of it,
// " " for EFI_UNSPECIFIED_TIMEZONE, whose hours and minutes are 0), hours and minutes.
struct ZONE_PARTS {
  const CHAR16* Sign;
  UINT32 Hours;
  UINT32 Minutes;
};
ZONE_PARTS SplitZone(INT16 TimeZone);

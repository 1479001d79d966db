/*
 * Shows the firmware clock's time of day or changes it. The handler parses the line against a
 * table picked by the build's support level, and ShowOrSetTime then decides between printing and
 * setting. Setting turns the option texts into a zone and a daylight value and passes them, with
 * the time word, to ApplyTimeText. That one reads the clock, changes the asked fields in the
 * record it got and writes the record back, so the fields nobody named keep their values.
 */
#include "commands/level2/time.h"

#include "commands/level2/clock_access.h"
#include "commands/level2/date_time_text.h"
#include "commands/level2/level2_set.h"
#include "support/shell_layer/build_settings.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"

namespace {

// "-d" takes a value even at this level, where nothing can be set: a bare "-d" asks for the flags,
// and one with a value gets as far as ShowOrSetTime, which refuses it there.
constexpr PARAMETER_TABLE_ROW TimeOptionTableBasic[] = {
    {u"-d", PARAM_VALUE},
    {nullptr, PARAM_END},
};
constexpr PARAMETER_TABLE_ROW TimeOptionTableFull[] = {
    {u"-d", PARAM_VALUE},
    {u"-tz", PARAM_VALUE},
    {nullptr, PARAM_END},
};

// The daylight flags as the clock holds them, indexed by their value.
constexpr EFI_STRING_ID DAYLIGHT_STATES[] = {
    STR_TIME_DST_NOT_AFFECTED,
    STR_TIME_DST_AFFECTED,
    STR_TIME_DST_ADJUSTED,
    STR_TIME_DST_AFFECTED_AND_ADJUSTED,
};

VOID PrintTimeLine(const EFI_TIME& Now) {
  const ZONE_PARTS zone = SplitZone(Now.TimeZone);
  PrintHiiMessage(-1, -1, nullptr, STR_TIME_LINE, BasicHiiHandle, static_cast<UINT32>(Now.Hour),
                  static_cast<UINT32>(Now.Minute), static_cast<UINT32>(Now.Second), zone.Sign,
                  zone.Hours, zone.Minutes);
}

VOID PrintDaylight(const EFI_TIME& Now) {
  // The table covers the two flag bits in their four combinations, so 3 picks the last row. A
  // value of 4 or more would index past the end and is printed as a number instead.
  if (Now.Daylight < sizeof DAYLIGHT_STATES / sizeof DAYLIGHT_STATES[0]) {
    PrintHiiMessage(-1, -1, nullptr, DAYLIGHT_STATES[Now.Daylight], BasicHiiHandle);
    return;
  }
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_UEFI_BAD_VALUE, BasicHiiHandle, u"gRT->GetTime",
                  u"TheTime.Daylight", static_cast<UINT32>(Now.Daylight));
}

SHELL_STATUS ShowTime(BOOLEAN WithDaylight) {
  EFI_TIME now{};
  const SHELL_STATUS read = ReadClock(&now);
  if (read != SHELL_SUCCESS) return read;
  PrintTimeLine(now);
  if (WithDaylight)
    PrintDaylight(now);
  else
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NEW_LINE, BasicHiiHandle);
  return SHELL_SUCCESS;
}

SHELL_STATUS SetTimeAsAsked(const PARAMETER_LIST* List) {
  SHELL_STATUS result = SHELL_SUCCESS;
  INT16 zone = ZONE_UNCHANGED;
  const CHAR16* zone_text = GetParameterValue(List, u"-tz");
  if (zone_text != nullptr && EFI_ERROR(ReadZoneOption(zone_text, &zone))) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_BAD_VALUE, BasicHiiHandle, u"-tz");
    result = SHELL_INVALID_PARAMETER;
  }
  UINT8 daylight = DAYLIGHT_UNCHANGED;
  const CHAR16* daylight_text = GetParameterValue(List, u"-d");
  if (daylight_text != nullptr && EFI_ERROR(ReadDaylightOption(daylight_text, &daylight))) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_BAD_VALUE, BasicHiiHandle, u"-d");
    result = SHELL_INVALID_PARAMETER;
  }
  // Both options are read before giving up, so a line with two bad values gets two messages, and
  // the clock is not touched while either is bad.
  if (result != SHELL_SUCCESS) return result;
  const CHAR16* word = GetPositionalParameter(List, 1);
  // The finer status of ApplyTimeText stops here: whatever went wrong, the user sees a bad
  // argument and the command returns SHELL_INVALID_PARAMETER.
  if (ApplyTimeText(word, zone, daylight) == SHELL_SUCCESS) return SHELL_SUCCESS;
  // Without a time word the refusal names the value that was to be set.
  const CHAR16* named = word != nullptr ? word : zone_text != nullptr ? zone_text : daylight_text;
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_BAD_ARGUMENT, BasicHiiHandle,
                  named != nullptr ? named : u"");
  return SHELL_INVALID_PARAMETER;
}

SHELL_STATUS ShowOrSetTime(const PARAMETER_LIST* List, UINT8 SupportLevel) {
  const UINT64 words = CountPositionalParameters(List);
  // The command name is counted too, at position 0: a count of 1 means no time word, 2 means one,
  // and 3 is already too many.
  if (words > 2) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_MANY_ARGUMENTS, BasicHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  const BOOLEAN daylight_given = HasParameterFlag(List, u"-d");
  if (words == 1 && !daylight_given && !HasParameterFlag(List, u"-tz")) return ShowTime(FALSE);
  // "-d" without a value asks for the flags, whatever else the line holds.
  if (daylight_given && GetParameterValue(List, u"-d") == nullptr) return ShowTime(TRUE);
  // Both ways of showing are dealt with above, so what remains is a request to set something,
  // which needs a level above 2.
  if (SupportLevel <= 2) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_MANY_ARGUMENTS, BasicHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  return SetTimeAsAsked(List);
}

}  // namespace

SHELL_STATUS ApplyTimeText(const CHAR16* Text, INT16 TimeZone, UINT8 Daylight) {
  if (Text != nullptr && !CheckNumericToken(Text, u':', 1, 2, FALSE))
    return SHELL_INVALID_PARAMETER;
  // The two flags have the values 1 and 2, so 0 to 3 pass and 4 is refused. The "unchanged" value
  // is tested first because it is a marker, not a set of flags.
  if (Daylight != DAYLIGHT_UNCHANGED &&
      (Daylight & ~(EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT)) != 0)
    return SHELL_INVALID_PARAMETER;
  // A record the firmware did not fill is never written back: its fields would become the time.
  EFI_TIME time{};
  const SHELL_STATUS read = ReadClock(&time);
  if (read != SHELL_SUCCESS) return read;
  if (Text != nullptr) {
    const EFI_STATUS status = ReadTimeText(Text, &time);
    if (status == EFI_OUT_OF_RESOURCES) return SHELL_OUT_OF_RESOURCES;
    if (EFI_ERROR(status)) return SHELL_INVALID_PARAMETER;
  }
  // The unspecified zone is 2047, outside the limits, so it needs a test of its own. Any other
  // value beyond the limits leaves the zone the clock reported, which is also how ZONE_UNCHANGED
  // takes effect.
  if ((TimeZone >= -ZONE_LIMIT_MINUTES && TimeZone <= ZONE_LIMIT_MINUTES) ||
      TimeZone == EFI_UNSPECIFIED_TIMEZONE)
    time.TimeZone = TimeZone;
  if (Daylight != DAYLIGHT_UNCHANGED) time.Daylight = Daylight;
  return WriteClock(&time);
}

SHELL_STATUS TimeCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  constexpr UINT8 LEVEL = SHELL_BUILD_SETTINGS::BUILD_SUPPORT_LEVEL;
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  // On failure the parser has already set the status to return, and no list is freed on that path.
  if (!ParseBasicCommandLine(LEVEL > 2 ? TimeOptionTableFull : TimeOptionTableBasic, TRUE, &list,
                             &result))
    return result;
  result = ShowOrSetTime(list, LEVEL);
  FreeParameterList(list);
  return result;
}

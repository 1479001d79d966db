/*
 * Shows the clock's time zone, lists the accepted zones or sets one of them. A single table pairs
 * offsets with their texts and serves all three jobs: it is printed as the list, searched for the
 * text to show, and searched again to admit a new zone. ShowOrSetZone picks the job, with "-s"
 * ahead of "-l" and "-l" ahead of a plain show. Setting goes through ApplyZoneText, which replaces
 * the zone in a record just read from the clock, so the read has to succeed before anything is
 * written.
 */
#include "commands/level2/timezone.h"

#include "commands/level2/clock_access.h"
#include "commands/level2/date_time_text.h"
#include "commands/level2/level2_set.h"
#include "kit/platform_globals.h"
#include "support/shell_layer/build_settings.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"
#include "uefi/runtime_services.h"

namespace {

// "-s" is left out here, and ShowOrSetZone does not look for it at these levels either; the two
// must agree on where setting begins.
constexpr PARAMETER_TABLE_ROW TimezoneOptionTableBasic[] = {
    {u"-l", PARAM_FLAG},
    {u"-f", PARAM_FLAG},
    {nullptr, PARAM_END},
};
constexpr PARAMETER_TABLE_ROW TimezoneOptionTableFull[] = {
    {u"-l", PARAM_FLAG},
    {u"-f", PARAM_FLAG},
    {u"-s", PARAM_VALUE},
    {nullptr, PARAM_END},
};

// One accepted zone. The minutes grow towards the west: 300 is five hours behind UTC, since 07:00
// local plus 300 minutes is 12:00 UTC, and -330 is five and a half hours ahead. A row added to the
// table is at once listed, named and settable.
struct ZONE_OFFSET_ENTRY {
  INT16 TimeZone;  // minutes to add to local time for UTC
  EFI_STRING_ID StringId;
};

// The zones the clock may be set to, from the date line westwards round to the Line Islands, as
// `timezone -l` lists them.
constexpr ZONE_OFFSET_ENTRY ZoneOffsetTable[] = {
    {720, STR_TIMEZONE_WEST_1200},  {660, STR_TIMEZONE_WEST_1100},  {600, STR_TIMEZONE_WEST_1000},
    {540, STR_TIMEZONE_WEST_0900},  {480, STR_TIMEZONE_WEST_0800},  {420, STR_TIMEZONE_WEST_0700},
    {360, STR_TIMEZONE_WEST_0600},  {300, STR_TIMEZONE_WEST_0500},  {270, STR_TIMEZONE_WEST_0430},
    {240, STR_TIMEZONE_WEST_0400},  {210, STR_TIMEZONE_WEST_0330},  {180, STR_TIMEZONE_WEST_0300},
    {120, STR_TIMEZONE_WEST_0200},  {60, STR_TIMEZONE_WEST_0100},   {0, STR_TIMEZONE_UTC},
    {-60, STR_TIMEZONE_EAST_0100},  {-120, STR_TIMEZONE_EAST_0200}, {-180, STR_TIMEZONE_EAST_0300},
    {-210, STR_TIMEZONE_EAST_0330}, {-240, STR_TIMEZONE_EAST_0400}, {-270, STR_TIMEZONE_EAST_0430},
    {-300, STR_TIMEZONE_EAST_0500}, {-330, STR_TIMEZONE_EAST_0530}, {-345, STR_TIMEZONE_EAST_0545},
    {-360, STR_TIMEZONE_EAST_0600}, {-390, STR_TIMEZONE_EAST_0630}, {-420, STR_TIMEZONE_EAST_0700},
    {-480, STR_TIMEZONE_EAST_0800}, {-540, STR_TIMEZONE_EAST_0900}, {-570, STR_TIMEZONE_EAST_0930},
    {-600, STR_TIMEZONE_EAST_1000}, {-660, STR_TIMEZONE_EAST_1100}, {-720, STR_TIMEZONE_EAST_1200},
    {-780, STR_TIMEZONE_EAST_1300}, {-840, STR_TIMEZONE_EAST_1400},
};

// Needs an exact match, so an offset between two rows, such as 90, gives NULL. That means an
// unlisted zone rather than a failure: ShowZone still prints such an offset, while ApplyZoneText
// refuses it. The row returned belongs to the constant table and is not freed.
const ZONE_OFFSET_ENTRY* FindZone(INT16 TimeZone) {
  for (const ZONE_OFFSET_ENTRY& row : ZoneOffsetTable)
    if (row.TimeZone == TimeZone) return &row;
  return nullptr;
}

SHELL_STATUS ShowZone(BOOLEAN Full) {
  EFI_TIME now{};
  const SHELL_STATUS read = ReadClock(&now);
  if (read != SHELL_SUCCESS) return read;
  // An unspecified zone has nothing to show.
  if (now.TimeZone == EFI_UNSPECIFIED_TIMEZONE) return SHELL_SUCCESS;
  const ZONE_OFFSET_ENTRY* row = FindZone(now.TimeZone);
  // The row's text takes the place of the numeric offset when the full form is asked for and the
  // zone is listed. ApplyTimeText accepts any offset from -1440 to 1440, so an unlisted one can
  // turn up here: 90 is printed as hours and minutes, and the full form adds that there is no
  // information on it.
  if (row != nullptr && Full) {
    PrintHiiMessage(-1, -1, nullptr, row->StringId, BasicHiiHandle);
    return SHELL_SUCCESS;
  }
  const ZONE_PARTS zone = SplitZone(now.TimeZone);
  PrintHiiMessage(-1, -1, nullptr, STR_TIMEZONE_OFFSET, BasicHiiHandle, zone.Sign, zone.Hours,
                  zone.Minutes);
  if (row == nullptr && Full)
    PrintHiiMessage(-1, -1, nullptr, STR_TIMEZONE_NO_INFORMATION, BasicHiiHandle);
  return SHELL_SUCCESS;
}

SHELL_STATUS SetZoneAsAsked(const PARAMETER_LIST* List) {
  // ShowOrSetZone comes here before it looks at "-l" or "-f", so the clash must be caught here;
  // without this test "-s" would win silently.
  if (HasParameterFlag(List, u"-l") || HasParameterFlag(List, u"-f")) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_BAD_ARGUMENT, BasicHiiHandle, u"-l or -f");
    return SHELL_INVALID_PARAMETER;
  }
  const CHAR16* value = GetParameterValue(List, u"-s");
  if (value == nullptr) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_ARGUMENT_NEEDS_VALUE, BasicHiiHandle, u"-s");
    return SHELL_INVALID_PARAMETER;
  }
  // A malformed word, an unlisted zone and a clock that fails all end alike: the word is named and
  // the status is SHELL_INVALID_PARAMETER.
  if (ApplyZoneText(value) == SHELL_SUCCESS) return SHELL_SUCCESS;
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_BAD_ARGUMENT, BasicHiiHandle, value);
  return SHELL_INVALID_PARAMETER;
}

SHELL_STATUS ShowOrSetZone(const PARAMETER_LIST* List, UINT8 SupportLevel) {
  // The command name counts as one, and a zone is the value of "-s" rather than a word of its own,
  // so a second word is already too many.
  if (CountPositionalParameters(List) > 1) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_MANY_ARGUMENTS, BasicHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  if (SupportLevel > 2 && HasParameterFlag(List, u"-s")) return SetZoneAsAsked(List);
  // "-f" has no effect beside "-l": the list prints the row texts either way.
  if (HasParameterFlag(List, u"-l")) {
    for (const ZONE_OFFSET_ENTRY& row : ZoneOffsetTable)
      PrintHiiMessage(-1, -1, nullptr, row.StringId, BasicHiiHandle);
    return SHELL_SUCCESS;
  }
  return ShowZone(HasParameterFlag(List, u"-f"));
}

}  // namespace

SHELL_STATUS ApplyZoneText(const CHAR16* Text) {
  // The form is checked first, so a malformed word is refused before the clock is read.
  if (!CheckNumericToken(Text, u':', 1, 1, TRUE)) return SHELL_INVALID_PARAMETER;
  // A clock that cannot be read refuses the zone without a warning of its own: the caller names
  // the word, as for any zone refused.
  EFI_TIME time{};
  if (EFI_ERROR(gRT->GetTime(&time, nullptr))) return SHELL_DEVICE_ERROR;
  // The new zone overwrites the old one inside the record, while date and time of day stay as
  // read. A clock at 12:00 therefore still says 12:00 afterwards, but for a different moment in
  // UTC.
  const EFI_STATUS status = ReadZoneText(Text, &time.TimeZone);
  if (status == EFI_OUT_OF_RESOURCES) return SHELL_OUT_OF_RESOURCES;
  // The table is searched only once the text was read without error, since the record need not
  // hold the new zone before that.
  if (EFI_ERROR(status) || FindZone(time.TimeZone) == nullptr) return SHELL_INVALID_PARAMETER;
  return WriteClock(&time);
}

SHELL_STATUS TimezoneCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  constexpr UINT8 LEVEL = SHELL_BUILD_SETTINGS::BUILD_SUPPORT_LEVEL;
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  const BOOLEAN full = LEVEL > 2;
  if (!ParseBasicCommandLine(full ? TimezoneOptionTableFull : TimezoneOptionTableBasic, full, &list,
                             &result))
    return result;
  result = ShowOrSetZone(list, LEVEL);
  FreeParameterList(list);
  return result;
}

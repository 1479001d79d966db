#include "commands/level2/date.h"

#include "commands/level2/clock_access.h"
#include "commands/level2/date_time_text.h"
#include "commands/level2/level2_set.h"
#include "support/shell_layer/build_settings.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"

namespace {

constexpr PARAMETER_TABLE_ROW SfoOptionTable[] = {
    {u"-sfo", PARAM_FLAG},
    {nullptr, PARAM_END},
};

SHELL_STATUS ShowOrSetDate(const PARAMETER_LIST* List, UINT8 SupportLevel) {
  const UINT64 words = CountPositionalParameters(List);
  if (words > 2) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_MANY_ARGUMENTS, BasicHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  if (words == 1) {
    EFI_TIME now{};
    const SHELL_STATUS read = ReadClock(&now);
    if (read != SHELL_SUCCESS) return read;
    const EFI_STRING_ID line =
        HasParameterFlag(List, u"-sfo") ? STR_DATE_SFO_RECORD : STR_DATE_LINE;
    PrintHiiMessage(-1, -1, nullptr, line, BasicHiiHandle, static_cast<UINT32>(now.Month),
                    static_cast<UINT32>(now.Day), static_cast<UINT32>(now.Year));
    return SHELL_SUCCESS;
  }
  if (SupportLevel <= 2) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_MANY_ARGUMENTS, BasicHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  const CHAR16* word = GetPositionalParameter(List, 1);
  if (ApplyDateText(word) != SHELL_SUCCESS) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_BAD_ARGUMENT, BasicHiiHandle, word);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS ApplyDateText(const CHAR16* Text) {
  if (!CheckNumericToken(Text, u'/', 2, 2, FALSE)) return SHELL_INVALID_PARAMETER;
  EFI_TIME time{};
  const SHELL_STATUS read = ReadClock(&time);
  if (read != SHELL_SUCCESS) return read;
  const EFI_STATUS status = ReadDateText(Text, &time);
  if (status == EFI_OUT_OF_RESOURCES) return SHELL_OUT_OF_RESOURCES;
  if (EFI_ERROR(status)) return SHELL_INVALID_PARAMETER;
  return WriteClock(&time);
}

SHELL_STATUS DateCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseBasicCommandLine(SfoOptionTable, FALSE, &list, &result)) return result;
  result = ShowOrSetDate(list, SHELL_BUILD_SETTINGS::BUILD_SUPPORT_LEVEL);
  FreeParameterList(list);
  return result;
}

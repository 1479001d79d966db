/*
 * Turns the command line into one ResetSystem call. The handler parses the words, then
 * ResetAsAsked refuses surplus ones, takes the reset type from RESET_OPTIONS and passes the
 * option's text to the firmware. The parsed list is freed only when the words were refused or the
 * firmware call came back.
 */
#include "commands/level2/reset.h"

#include "commands/level2/level2_set.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"
#include "uefi/runtime_services.h"

namespace {

constexpr PARAMETER_TABLE_ROW ResetOptionTable[] = {
    {u"-w", PARAM_VALUE},
    {u"-s", PARAM_VALUE},
    {u"-c", PARAM_VALUE},
    {nullptr, PARAM_END},
};

struct RESET_OPTION_ROW {
  const CHAR16* Option;
  EFI_RESET_TYPE Type;
};

// A reset without an option is cold, the reset every platform has.
constexpr RESET_OPTION_ROW RESET_OPTIONS[] = {
    {u"-w", EfiResetWarm},
    {u"-s", EfiResetShutdown},
    {u"-c", EfiResetCold},
};

SHELL_STATUS ResetAsAsked(const PARAMETER_LIST* List) {
  const RESET_OPTION_ROW* chosen = nullptr;
  UINTN options = 0;
  for (const RESET_OPTION_ROW& row : RESET_OPTIONS) {
    if (!HasParameterFlag(List, row.Option)) continue;
    ++options;
    if (chosen == nullptr) chosen = &row;
  }
  // Position 0 is the command's own name, so a count above 1 means a stray word. "reset now"
  // counts 2, and "reset -w -c" brings options to 2; both are refused before the firmware is
  // called.
  if (CountPositionalParameters(List) > 1 || options > 1) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_MANY_ARGUMENTS, BasicHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  const EFI_RESET_TYPE type = chosen != nullptr ? chosen->Type : EfiResetCold;
  // Without a text the firmware gets no data at all.
  const CHAR16* text = chosen != nullptr ? GetParameterValue(List, chosen->Option) : nullptr;
  const UINTN size = WideSizeBytes(text);
  if (type == EfiResetShutdown)
    PrintFormatAt(-1, -1, u"Reset with %s (%d bytes)", text, static_cast<UINT32>(size));
  // A reset that takes effect does not return, so the success below is answered only if the
  // firmware comes back.
  gRT->ResetSystem(type, EFI_SUCCESS, size, text);
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS ResetCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseBasicCommandLine(ResetOptionTable, FALSE, &list, &result)) return result;
  result = ResetAsAsked(list);
  FreeParameterList(list);
  return result;
}

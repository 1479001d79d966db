#include "commands/level3/cls.h"

#include "commands/level3/level3_set.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/number_parsing.h"
#include "support/shell_layer/parameter_parser.h"
#include "uefi/protocol/simple_text_output.h"

namespace {

constexpr UINT64 HIGHEST_BACKGROUND = 7;
constexpr UINT32 FOREGROUND_BITS = 0x0F;

// The background d over the bright colour that complements it (15 - d), so the text stays
// readable on every background.
UINTN ColourPairAttribute(UINT32 Background) {
  return (Background << 4) | (~Background & FOREGROUND_BITS);
}

// Exactly one decimal digit from 0 to 7; the value test comes first, as it rejects most words.
BOOLEAN IsBackgroundDigit(const CHAR16* Word) {
  return ParseNumberAuto(Word) <= HIGHEST_BACKGROUND && WideLength(Word) <= 1 &&
         IsDecimalDigitChar(Word[0]);
}

SHELL_STATUS ClearWithColour(const PARAMETER_LIST* List) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* console = gST->ConOut;
  const CHAR16* colour = GetPositionalParameter(List, 1);
  if (colour == nullptr) {
    console->ClearScreen(console);
    return SHELL_SUCCESS;
  }
  if (CountPositionalParameters(List) > 2) {
    PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_TOO_MANY_ARGUMENTS, InteractiveHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  if (!IsBackgroundDigit(colour)) {
    PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_BAD_ARGUMENT, InteractiveHiiHandle, colour);
    return SHELL_INVALID_PARAMETER;
  }
  // A console that refuses the colours is still cleared; neither result changes the status.
  console->SetAttribute(console, ColourPairAttribute(static_cast<UINT32>(colour[0] - u'0')));
  console->ClearScreen(console);
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS ClsCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseInteractiveCommandLine(NoOptionTable, FALSE, &list, &result)) return result;
  if (!HasParameterFlag(list, u"-?")) result = ClearWithColour(list);
  FreeParameterList(list);
  return result;
}

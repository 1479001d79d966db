#include "Application/Shell/help/help_text_reader.h"

// Until the reader is built every command is one without a page.
EFI_STATUS ReadHelpText(const CHAR16*, const CHAR16*, const CHAR16*, CHAR16** BriefDesc,
                        CHAR16** HelpText) {
  if (HelpText == nullptr) return EFI_INVALID_PARAMETER;
  *HelpText = nullptr;
  if (BriefDesc != nullptr) *BriefDesc = nullptr;
  return EFI_NOT_FOUND;
}

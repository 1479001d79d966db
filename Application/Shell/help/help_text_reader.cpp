#include "Application/Shell/help/help_text_reader.h"

// filled in when the help-text reader is built
EFI_STATUS ReadHelpText(const CHAR16*, const CHAR16*, const CHAR16*, CHAR16**, CHAR16**) {
  return EFI_UNSUPPORTED;
}

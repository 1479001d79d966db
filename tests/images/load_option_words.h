// The words of a test image's load options after the image's own name, split at blanks. The test
// images take only simple words (names, numbers), so no quoting is read.
#pragma once
#include "uefi/uefi.h"

struct OPTION_WORDS {
  static constexpr UINTN MAX_WORDS = 16;
  CHAR16 Text[256];
  const CHAR16* Word[MAX_WORDS];
  UINTN Count;
};

// Fills Words from Loaded's options (none when Loaded is NULL); words past MAX_WORDS and text past
// the buffer are left out.
inline VOID SplitLoadOptions(const EFI_LOADED_IMAGE_PROTOCOL* Loaded, OPTION_WORDS* Words) {
  Words->Count = 0;
  const auto* options = static_cast<const CHAR16*>(Loaded ? Loaded->LoadOptions : nullptr);
  const UINTN units = options ? Loaded->LoadOptionsSize / sizeof(CHAR16) : 0;
  const UINTN limit = sizeof(Words->Text) / sizeof(CHAR16) - 1;
  UINTN length = 0;
  for (; length < units && length < limit && options[length]; ++length)
    Words->Text[length] = options[length];
  Words->Text[length] = 0;
  bool in_word = false;
  UINTN seen = 0;
  for (UINTN i = 0; i < length; ++i) {
    if (Words->Text[i] == u' ') {
      Words->Text[i] = 0;
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      if (seen++ > 0 && Words->Count < OPTION_WORDS::MAX_WORDS)
        Words->Word[Words->Count++] = &Words->Text[i];
    }
  }
}

// Choosing a language from a list of supported ones.
//
// RFC 4646 lists are ';'-separated tags ("en-US;fr-FR;de"). A wanted tag matches a supported tag
// of the same text (letter case ignored); failing that, the wanted tag is cut back one subtag at
// a time ("en-US-x" → "en-US" → "en") and tried again. Supported tags are never shortened: "en"
// wanted does not take "en-US".
// ISO 639-2 lists are 3-letter codes written back to back ("engfra"); a wanted code matches on
// its first three letters.
// A wanted entry that is itself a list counts as its first language, so the supported list may
// be passed as the last wish to mean "else the first supported one".
#pragma once
#include "uefi/base.h"

// Tries each wanted language in order (the arguments after Language, closed by NULL) and returns
// a pool copy of the first supported language that one of them matches, or NULL. Empty wanted
// texts match nothing and are passed over.
CHAR8* ChooseBestLanguage(const CHAR8* SupportedLanguages, BOOLEAN Iso639, const CHAR8* Language,
                          ...);
// The same over an array of wanted languages (NULL entries are passed over).
CHAR8* ChooseBestLanguageFromList(const CHAR8* SupportedLanguages, BOOLEAN Iso639,
                                  const CHAR8* const* Wanted, UINTN WantedCount);

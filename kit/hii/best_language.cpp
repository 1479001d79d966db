/*
 * Picks the first wanted language that a supported list can serve and returns a pool copy in the
 * supported list's own spelling. Both public functions go through ChooseBestLanguageFromList,
 * which hands each wish to one of two matchers, for ';'-separated tags or for packed three-letter
 * codes. A matcher returns a pointer into the supported list plus a length, because the match is
 * not terminated there.
 */
#include "kit/hii/best_language.h"

#include "kit/string/ascii_string.h"

namespace {

constexpr UINTN ISO639_CODE_LENGTH = 3;

UINTN FirstTagLength(const CHAR8* list) {
  UINTN length = 0;
  while (list[length] != 0 && list[length] != ';') ++length;
  return length;
}

// The supported RFC 4646 tag equal to the first `length` characters of `wanted`, or NULL.
const CHAR8* FindRfc4646Tag(const CHAR8* supported, const CHAR8* wanted, UINTN length,
                            UINTN* found_length) {
  for (const CHAR8* tag = supported; *tag != 0;) {
    UINTN tag_length = FirstTagLength(tag);
    if (tag_length == length && AsciiCompareNoCaseN(tag, wanted, length) == 0) {
      *found_length = tag_length;
      return tag;
    }
    tag += tag_length;
    // An empty tag, as in "en;;fr", has length 0 and cannot match, but this step still moves the
    // scan on.
    if (*tag == ';') ++tag;
  }
  return nullptr;
}

const CHAR8* MatchRfc4646(const CHAR8* supported, const CHAR8* wanted, UINTN* found_length) {
  for (UINTN length = FirstTagLength(wanted); length > 0;) {
    if (const CHAR8* tag = FindRfc4646Tag(supported, wanted, length, found_length)) return tag;
    // Drop the last subtag.
    while (length > 0 && wanted[length - 1] != '-') --length;
    // The loop above stops just after a hyphen, and this drops the hyphen too: "en-US" goes from 5
    // to 3 to 2. A tag with no hyphen left reaches 0, which ends the search.
    if (length > 0) --length;
  }
  return nullptr;
}

const CHAR8* MatchIso639(const CHAR8* supported, const CHAR8* wanted, UINTN* found_length) {
  if (AsciiLengthN(wanted, ISO639_CODE_LENGTH) < ISO639_CODE_LENGTH) return nullptr;
  UINTN supported_length = AsciiLength(supported);
  // Steps of three keep to code boundaries, so "ngf" is not found in "engfra". One or two leftover
  // characters at the end are ignored.
  for (UINTN at = 0; at + ISO639_CODE_LENGTH <= supported_length; at += ISO639_CODE_LENGTH) {
    if (AsciiCompareNoCaseN(supported + at, wanted, ISO639_CODE_LENGTH) == 0) {
      *found_length = ISO639_CODE_LENGTH;
      return supported + at;
    }
  }
  return nullptr;
}

}  // namespace

CHAR8* ChooseBestLanguageFromList(const CHAR8* SupportedLanguages, BOOLEAN Iso639,
                                  const CHAR8* const* Wanted, UINTN WantedCount) {
  if (SupportedLanguages == nullptr || Wanted == nullptr) return nullptr;
  for (UINTN i = 0; i < WantedCount; ++i) {
    if (Wanted[i] == nullptr) continue;
    UINTN length = 0;
    const CHAR8* match = Iso639 ? MatchIso639(SupportedLanguages, Wanted[i], &length)
                                : MatchRfc4646(SupportedLanguages, Wanted[i], &length);
    if (match != nullptr) return AsciiDuplicateN(match, length);
  }
  return nullptr;
}

CHAR8* ChooseBestLanguage(const CHAR8* SupportedLanguages, BOOLEAN Iso639, const CHAR8* Language,
                          ...) {
  __builtin_va_list wishes;
  __builtin_va_start(wishes, Language);
  CHAR8* chosen = nullptr;
  for (const CHAR8* wanted = Language; wanted != nullptr;) {
    chosen = ChooseBestLanguageFromList(SupportedLanguages, Iso639, &wanted, 1);
    // Leaving by break rather than return lets va_end run on this way out too.
    if (chosen != nullptr) break;
    wanted = __builtin_va_arg(wishes, const CHAR8*);
  }
  __builtin_va_end(wishes);
  return chosen;
}

// Unicode collation: comparison and wildcard matching without regard to case, case conversion
// and FAT 8.3 name conversion (the OEM side in code page 437, see oem_code_page.h).
//
// One function table is published twice, under the version-2 GUID with the RFC 4646 language
// "en" and under the original GUID with the ISO 639-2 language "eng", both on one handle.
#include "hostfw/text/collation.h"

#include <optional>

#include "hostfw/text/case_folding.h"
#include "hostfw/firmware.h"
#include "hostfw/text/oem_code_page.h"

namespace hostfw {
namespace {

const CHAR16* OrEmpty(const CHAR16* text) { return text != nullptr ? text : u""; }

INTN EFIAPI StriColl(EFI_UNICODE_COLLATION_PROTOCOL*, const CHAR16* Str1, const CHAR16* Str2) {
  const CHAR16* a = OrEmpty(Str1);
  const CHAR16* b = OrEmpty(Str2);
  for (;; ++a, ++b) {
    CHAR16 x = FoldCase(*a);
    CHAR16 y = FoldCase(*b);
    if (x != y || x == 0) return INTN(x) - INTN(y);
  }
}

// Whether `c` lies in the set that starts after a "[". `pattern` is moved past the closing "]";
// a set without one makes the whole pattern malformed (-1), and a malformed pattern matches
// nothing. A range matches a character when either case of it lies in the range, so "[a-z]"
// takes "Q" and "[_-z]" takes both cases of the letters it spans.
int MatchSet(const CHAR16*& pattern, CHAR16 c) {
  const CHAR16 cases[] = {c, ToUpperCase(c), ToLowerCase(c)};
  bool found = false;
  const CHAR16* p = pattern;
  while (*p != u']') {
    if (*p == 0) return -1;
    CHAR16 low = *p++;
    CHAR16 high = low;
    if (*p == u'-' && p[1] != u']' && p[1] != 0) {
      high = p[1];
      p += 2;
    }
    for (CHAR16 form : cases)
      if (form >= low && form <= high) found = true;
    if (low == high && FoldCase(low) == FoldCase(c)) found = true;
  }
  pattern = p + 1;
  return found ? 1 : 0;
}

// "*" matches any run (also empty), "?" one character, "[...]" one character of a set. A "*"
// that fails is retried one character later, which bounds the work by |string| * |pattern|.
BOOLEAN EFIAPI MetaiMatch(EFI_UNICODE_COLLATION_PROTOCOL*, const CHAR16* String,
                          const CHAR16* Pattern) {
  const CHAR16* s = OrEmpty(String);
  const CHAR16* p = OrEmpty(Pattern);
  const CHAR16* star_pattern = nullptr;
  const CHAR16* star_string = nullptr;
  while (*s != 0) {
    if (*p == u'*') {
      star_pattern = ++p;
      star_string = s;
      continue;
    }
    bool matched = false;
    const CHAR16* next = p + 1;
    if (*p == u'?') {
      matched = true;
    } else if (*p == u'[') {
      int in_set = MatchSet(next, *s);
      if (in_set < 0) return FALSE;
      matched = in_set == 1;
    } else if (*p != 0) {
      matched = FoldCase(*p) == FoldCase(*s);
    }
    if (matched) {
      p = next;
      ++s;
    } else if (star_pattern != nullptr) {
      p = star_pattern;
      s = ++star_string;
    } else {
      return FALSE;
    }
  }
  while (*p == u'*') ++p;
  return *p == 0 ? TRUE : FALSE;
}

VOID EFIAPI StrLwr(EFI_UNICODE_COLLATION_PROTOCOL*, CHAR16* Str) {
  for (CHAR16* c = Str; c != nullptr && *c != 0; ++c) *c = ToLowerCase(*c);
}

VOID EFIAPI StrUpr(EFI_UNICODE_COLLATION_PROTOCOL*, CHAR16* Str) {
  for (CHAR16* c = Str; c != nullptr && *c != 0; ++c) *c = ToUpperCase(*c);
}

VOID EFIAPI FatToStr(EFI_UNICODE_COLLATION_PROTOCOL*, UINTN FatSize, const CHAR8* Fat,
                     CHAR16* String) {
  if (String == nullptr) return;
  UINTN i = 0;
  for (; Fat != nullptr && i < FatSize && Fat[i] != 0; ++i) String[i] = OemToUnicode(UINT8(Fat[i]));
  String[i] = 0;
}

// The byte a short (8.3) name stores for `c`: its upper case in the OEM code page, else `c`
// itself there (the code page lacks the capitals of some of its letters, such as sharp s).
// Nothing for control characters, for those a short name may not hold and for those without
// an OEM form.
std::optional<UINT8> ShortNameByte(CHAR16 c) {
  if (c < 0x20 || c == 0x7F) return std::nullopt;
  for (const char* bad = "\"*+,/:;<=>?[\\]|"; *bad != 0; ++bad)
    if (c == CHAR16(*bad)) return std::nullopt;
  if (std::optional<UINT8> upper = UnicodeToOem(ToUpperCase(c))) return upper;
  return UnicodeToOem(c);
}

// Dots and spaces are dropped (a short name stores neither: the caller passes the base name and
// the extension separately); characters a short name cannot hold become "_" and make the result
// TRUE. A result shorter than FatSize is followed by a 0, as on the usual firmwares, so a caller
// filling a blank-padded field must not take the bytes after it.
BOOLEAN EFIAPI StrToFat(EFI_UNICODE_COLLATION_PROTOCOL*, const CHAR16* String, UINTN FatSize,
                        CHAR8* Fat) {
  BOOLEAN lossy = FALSE;
  if (Fat == nullptr) return FALSE;
  for (const CHAR16* c = OrEmpty(String); *c != 0 && FatSize != 0; ++c) {
    if (*c == u'.' || *c == u' ') continue;
    std::optional<UINT8> byte = ShortNameByte(*c);
    if (!byte) lossy = TRUE;
    *Fat++ = CHAR8(byte.value_or(UINT8('_')));
    --FatSize;
  }
  if (FatSize != 0) *Fat = 0;
  return lossy;
}

CHAR8 LanguageEn[] = "en";
CHAR8 LanguageEng[] = "eng";

}  // namespace

EFI_UNICODE_COLLATION_PROTOCOL UnicodeCollation2 = {StriColl, MetaiMatch, StrLwr,    StrUpr,
                                                    FatToStr, StrToFat,   LanguageEn};
EFI_UNICODE_COLLATION_PROTOCOL UnicodeCollation = {StriColl, MetaiMatch, StrLwr,     StrUpr,
                                                   FatToStr, StrToFat,   LanguageEng};

void InstallCollation() {
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = BootServices.InstallMultipleProtocolInterfaces(
      &handle, &EFI_UNICODE_COLLATION_PROTOCOL2_GUID, &UnicodeCollation2,
      &EFI_UNICODE_COLLATION_PROTOCOL_GUID, &UnicodeCollation, nullptr);
  if (EFI_ERROR(status)) FailSetup("cannot install the Unicode collation protocols");
}

}  // namespace hostfw

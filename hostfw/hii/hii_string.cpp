// The HII string protocol: strings of a package list read, added and changed by language, and
// the languages a list has.
//
// A language names a string package by the package's primary language, the whole tag (not a
// prefix of it). A list without a package in the language asked for answers
// EFI_INVALID_LANGUAGE, as UEFI says; U-Boot answers EFI_NOT_FOUND there, so callers must take
// either.
#include <algorithm>
#include <cstring>

#include "hostfw/firmware.h"
#include "hostfw/hii/hii_packages.h"

namespace hostfw::hii {
namespace {

// Language texts from an image are read no further than this.
constexpr size_t LANGUAGE_TEXT_LIMIT = 1024;
// With 2-byte units this is 16777215 / 2 = 8388607. It only bounds how far a caller's text is
// read; whether the whole package still fits is decided in StoreChange, after encoding.
constexpr size_t STRING_UNIT_LIMIT = MAX_PACKAGE_LENGTH / sizeof(CHAR16);

// Leaves *language untouched on failure, so callers must test the result. They choose the status
// themselves: the Get services answer EFI_INVALID_LANGUAGE, the New and Set services
// EFI_INVALID_PARAMETER.
bool ReadLanguage(const CHAR8* text, std::string* language) {
  size_t length = strnlen(reinterpret_cast<const char*>(text), LANGUAGE_TEXT_LIMIT);
  // strnlen gives the limit itself when it met no terminator, so the longest text accepted has
  // 1023 characters.
  if (length == 0 || length == LANGUAGE_TEXT_LIMIT) return false;
  language->assign(reinterpret_cast<const char*>(text), length);
  return true;
}

bool ReadText(const CHAR16* text, std::u16string* out) {
  out->clear();
  for (size_t i = 0; text[i]; ++i) {
    // The loop condition looks for the terminator first, so a text of exactly the limit passes and
    // one unit more fails. On failure *out holds the part read so far.
    if (i == STRING_UNIT_LIMIT) return false;
    out->push_back(text[i]);
  }
  return true;
}

// The first match in list order wins, and packages that are not string packages are skipped. The
// pointer goes into list->packages, so adding a package to the list can invalidate it.
PACKAGE* FindStringPackage(PACKAGE_LIST* list, const std::string& language) {
  for (PACKAGE& package : list->packages)
    if (package.strings && SameLanguage(package.strings->language, language)) return &package;
  return nullptr;
}

// Encodes a changed string package; false (and the package as it was) when it no longer fits
// a package's length field.
bool StoreChange(PACKAGE* package, const STRING_PACKAGE& changed) {
  // Encoding goes to a local first: nothing in the package changes until the size is known to fit,
  // and then the decoded strings and the exported bytes change together.
  std::vector<UINT8> bytes = EncodeStringPackage(changed);
  if (bytes.size() > MAX_PACKAGE_LENGTH) return false;
  package->strings = changed;
  package->bytes = std::move(bytes);
  return true;
}

// The id after every id the list's string packages define.
unsigned NextStringId(const PACKAGE_LIST& list) {
  // Kept wider than EFI_STRING_ID so that a last id of 0xFFFF gives 0x10000, which
  // NewStringService can refuse, instead of wrapping to 0. A list without strings starts at 1.
  unsigned next = 1;
  // All languages count, not just the one being added to: with ids up to 7 in one package and up
  // to 3 in another the result is 8. Gaps below the highest id are not filled.
  for (const PACKAGE& package : list.packages)
    if (package.strings && !package.strings->strings.empty())
      next = std::max(next, package.strings->strings.rbegin()->first + 1u);
  return next;
}

// Copies `text` (with its terminating 0) to the caller's buffer, or reports the size it needs.
template <typename UNIT>
EFI_STATUS ReturnText(const std::basic_string<UNIT>& text, UNIT* buffer, UINTN* size) {
  // Sizes are in bytes, terminator included: a three-unit UCS-2 text needs 8, a five-character
  // language list needs 6.
  UINTN needed = (text.size() + 1) * sizeof(UNIT);
  // At least one unit is always needed, so a size of 0 ends here and the null buffer that callers
  // allow with it is never written to.
  if (*size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, text.c_str(), needed);
  *size = needed;
  return EFI_SUCCESS;
}

// ---- Services --------------------------------------------------------------------------------

EFI_STATUS EFIAPI NewStringService(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE PackageList,
                                   EFI_STRING_ID* StringId, const CHAR8* Language,
                                   const CHAR16* LanguageName, const CHAR16* String,
                                   const EFI_FONT_INFO*) {
  if (!StringId || !Language || !String) return EFI_INVALID_PARAMETER;
  PACKAGE_LIST* list = FindPackageList(PackageList);
  if (!list) return EFI_NOT_FOUND;
  std::string languages;
  std::u16string text, language_name;
  if (!ReadLanguage(Language, &languages) || !ReadText(String, &text) ||
      (LanguageName && !ReadText(LanguageName, &language_name)))
    return EFI_INVALID_PARAMETER;

  unsigned id = NextStringId(*list);
  // Only the primary language selects the package. When one exists, its secondary languages stay
  // as they are and LanguageName goes unused, though it was still read and checked above.
  PACKAGE* package = FindStringPackage(list, PrimaryLanguage(languages));
  STRING_PACKAGE changed;
  if (package) {
    // Work on a copy, so that a refused change leaves the stored strings alone.
    changed = *package->strings;
  } else {
    // A new language gets a package of its own, which names itself with LanguageName.
    EFI_STRING_ID name_id = LanguageName ? EFI_STRING_ID(id) : 0;
    // The name takes the first free id and the string the next: after a highest id of 7, the name
    // gets 8 and the string 9.
    if (LanguageName) ++id;
    changed = MakeStringPackage(languages, name_id);
    if (LanguageName) changed.strings[name_id] = {language_name, 0};
  }
  // Tested after the possible second increment and before anything is stored, so an id narrowed
  // too early above never reaches the list.
  if (id > 0xFFFF) return EFI_OUT_OF_RESOURCES;
  changed.strings[EFI_STRING_ID(id)] = {text, 0};
  if (!package) {
    // The entry starts without strings or bytes; StoreChange fills both, or the entry is taken off
    // again.
    list->packages.push_back({EFI_HII_PACKAGE_STRINGS, {}, {}});
    package = &list->packages.back();
    if (!StoreChange(package, changed)) {
      list->packages.pop_back();
      return EFI_OUT_OF_RESOURCES;
    }
  } else if (!StoreChange(package, changed)) {
    return EFI_OUT_OF_RESOURCES;
  }
  *StringId = EFI_STRING_ID(id);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetStringService(const EFI_HII_STRING_PROTOCOL*, const CHAR8* Language,
                                   EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                                   EFI_STRING String, UINTN* StringSize,
                                   EFI_FONT_INFO** StringFontInfo) {
  // A null String is accepted with a size of 0, which lets a caller ask for the size first.
  if (!Language || !StringSize || (*StringSize > 0 && !String)) return EFI_INVALID_PARAMETER;
  PACKAGE_LIST* list = FindPackageList(PackageList);
  if (!list) return EFI_NOT_FOUND;
  std::string language;
  if (!ReadLanguage(Language, &language)) return EFI_INVALID_LANGUAGE;
  // The language is looked up as given, without the cut at ';' that NewStringService makes.
  PACKAGE* package = FindStringPackage(list, language);
  if (!package) return EFI_INVALID_LANGUAGE;
  // find is used because operator[] would add an empty string under an unknown id.
  auto found = package->strings->strings.find(StringId);
  if (found == package->strings->strings.end()) return EFI_NOT_FOUND;
  EFI_STATUS status = ReturnText(found->second.text, String, StringSize);
  if (status == EFI_SUCCESS && StringFontInfo) *StringFontInfo = nullptr;  // no fonts here
  return status;
}

EFI_STATUS EFIAPI SetStringService(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE PackageList,
                                   EFI_STRING_ID StringId, const CHAR8* Language,
                                   const CHAR16* String, const EFI_FONT_INFO*) {
  if (!Language || !String) return EFI_INVALID_PARAMETER;
  PACKAGE_LIST* list = FindPackageList(PackageList);
  if (!list) return EFI_NOT_FOUND;
  std::string language;
  std::u16string text;
  if (!ReadLanguage(Language, &language) || !ReadText(String, &text)) return EFI_INVALID_PARAMETER;
  PACKAGE* package = FindStringPackage(list, language);
  // The id must already be in this language's package; one that only another language has is
  // refused, not added. This check also keeps the operator[] below from creating an entry.
  if (!package || !package->strings->strings.count(StringId)) return EFI_NOT_FOUND;
  STRING_PACKAGE changed = *package->strings;
  // Only the text is replaced; the entry keeps its font identifier.
  changed.strings[StringId].text = text;
  return StoreChange(package, changed) ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS EFIAPI GetLanguagesService(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE PackageList,
                                      CHAR8* Languages, UINTN* LanguagesSize) {
  if (!PackageList || !LanguagesSize || (*LanguagesSize > 0 && !Languages))
    return EFI_INVALID_PARAMETER;
  PACKAGE_LIST* list = FindPackageList(PackageList);
  if (!list) return EFI_NOT_FOUND;
  std::string text;
  for (const PACKAGE& package : list->packages) {
    if (!package.strings) continue;
    // The separator goes in front of every language but the first, so the list has no trailing
    // ';'.
    if (!text.empty()) text += ';';
    text += package.strings->language;
  }
  // A list without string packages succeeds with an empty text, which still needs one byte for the
  // terminator.
  return ReturnText(text, reinterpret_cast<char*>(Languages), LanguagesSize);
}

EFI_STATUS EFIAPI GetSecondaryLanguagesService(const EFI_HII_STRING_PROTOCOL*,
                                               EFI_HII_HANDLE PackageList,
                                               const CHAR8* PrimaryLanguage,
                                               CHAR8* SecondaryLanguages,
                                               UINTN* SecondaryLanguagesSize) {
  if (!PackageList || !PrimaryLanguage || !SecondaryLanguagesSize ||
      (*SecondaryLanguagesSize > 0 && !SecondaryLanguages))
    return EFI_INVALID_PARAMETER;
  PACKAGE_LIST* list = FindPackageList(PackageList);
  if (!list) return EFI_NOT_FOUND;
  std::string language;
  if (!ReadLanguage(PrimaryLanguage, &language)) return EFI_INVALID_LANGUAGE;
  PACKAGE* package = FindStringPackage(list, language);
  if (!package) return EFI_INVALID_LANGUAGE;
  // A package without secondary languages likewise gives an empty text and EFI_SUCCESS.
  return ReturnText(package->strings->secondary, reinterpret_cast<char*>(SecondaryLanguages),
                    SecondaryLanguagesSize);
}

}  // namespace

// The initializers are positional, so their order must follow the members of
// EFI_HII_STRING_PROTOCOL.
EFI_HII_STRING_PROTOCOL StringProtocol = {NewStringService, GetStringService, SetStringService,
                                          GetLanguagesService, GetSecondaryLanguagesService};

}  // namespace hostfw::hii

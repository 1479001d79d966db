// The HII packages as the database holds them (hii_packages.cpp), shared by the database
// protocol (hii_database.cpp) and the string protocol (hii_string.cpp).
//
// Packages are kept as the bytes that came, so every type exports as it was given. String
// packages are also decoded, into their strings by id; a package whose strings change is
// encoded again from that form (UCS-2 blocks, SKIP blocks over the gaps).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "uefi/uefi.h"

namespace hostfw::hii {

inline constexpr size_t MAX_PACKAGE_LENGTH = 0x00FFFFFF;  // the 24-bit Length field

struct STRING_ENTRY {
  std::u16string text;
  UINT8 font = 0;  // the block's font identifier, 0 for blocks without one
};

struct STRING_PACKAGE {
  std::vector<UINT8> header;  // HdrSize bytes as they came (the Language field included)
  std::string language;       // the primary language, before the first ';'
  std::string secondary;      // the secondary languages, after it ("" when none)
  std::vector<std::vector<UINT8>> font_blocks;  // font definitions, kept whole
  std::map<EFI_STRING_ID, STRING_ENTRY> strings;
};

struct PACKAGE {
  UINT8 type;
  std::vector<UINT8> bytes;               // the package, its header included
  std::optional<STRING_PACKAGE> strings;  // string packages only
};

struct PACKAGE_LIST {
  EFI_HII_HANDLE handle;
  EFI_GUID guid;
  EFI_HANDLE driver;
  std::vector<PACKAGE> packages;  // in the order given, without the end package
};

// Reads a package list: the list's length, every package's length (bounded by the list's) and
// every string package's blocks are checked. False for a malformed list.
bool ReadPackageList(const EFI_HII_PACKAGE_LIST_HEADER* header, std::vector<PACKAGE>* packages);

// Decodes a string package of `size` bytes: header, language and blocks, each walk bounded by
// the package. Block forms: UCS-2 and SCSU texts (single and many, with and without a font),
// DUPLICATE, SKIP1, SKIP2, the extended blocks (font definitions kept) and END, which must come.
bool ReadStringPackage(const UINT8* bytes, size_t size, STRING_PACKAGE* package);
// The package's bytes from its decoded form.
std::vector<UINT8> EncodeStringPackage(const STRING_PACKAGE& package);
// A new, empty string package for `language` (which may carry secondary languages after ';').
STRING_PACKAGE MakeStringPackage(const std::string& language, EFI_STRING_ID language_name);

// The list as ExportPackageLists writes it: its header, its packages and an end package.
std::vector<UINT8> ExportPackageList(const PACKAGE_LIST& list);

// The first of ';'-separated languages: a string package's primary language.
std::string PrimaryLanguage(const std::string& languages);
// Whether two RFC 4646 language tags are the same (tags do not depend on case).
bool SameLanguage(const std::string& left, const std::string& right);

// ---- The database (hii_database.cpp) ---------------------------------------------------------
// The package list of a handle NewPackageList returned; nullptr for any other value.
PACKAGE_LIST* FindPackageList(EFI_HII_HANDLE handle);

// ---- The string protocol (hii_string.cpp) ----------------------------------------------------
extern EFI_HII_STRING_PROTOCOL StringProtocol;

}  // namespace hostfw::hii

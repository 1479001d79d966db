// String packages built from tables in code. A command set writes its messages once, as a
// constexpr table of (id, text) rows, and registers the table as an HII package list.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/hii.h"

struct HII_STRING_ROW {
  EFI_STRING_ID Id;
  const CHAR16* Text;
};

struct HII_STRING_TABLE {
  const HII_STRING_ROW* Rows;
  UINTN Count;
};

template <UINTN N>
constexpr HII_STRING_TABLE MakeHiiStringTable(const HII_STRING_ROW (&Rows)[N]) {
  return {Rows, N};
}

// A table is usable when its ids rise strictly from 1 up and every row has a text. Tables are
// constexpr, so this is meant for a static_assert beside them.
constexpr bool IsHiiStringTableOrdered(const HII_STRING_TABLE& Table) {
  EFI_STRING_ID previous = 0;
  for (UINTN i = 0; i < Table.Count; ++i) {
    if (Table.Rows[i].Id <= previous || Table.Rows[i].Text == nullptr) return false;
    previous = Table.Rows[i].Id;
  }
  return true;
}

// How ids missing between rows are stood for in the package.
enum HII_GAP_FILL {
  HII_GAPS_AS_SKIP_BLOCKS,    // SKIP1/SKIP2 blocks: the compact standard form
  HII_GAPS_AS_EMPTY_STRINGS,  // one empty UCS-2 string per id, for firmware that reads no skips
};

// The language of every package built here.
inline constexpr CHAR8 HII_PACKAGE_LANGUAGE[] = "en-US";
// The string that names the package's language, by the usual convention.
inline constexpr EFI_STRING_ID HII_LANGUAGE_NAME_ID = 1;

// A package list in a new pool block (the caller frees it): the list header, one string package
// in HII_PACKAGE_LANGUAGE holding the table, and the end package. *Size (may be NULL) receives
// its length. NULL for a table that is not ordered, one too large, or no memory.
EFI_HII_PACKAGE_LIST_HEADER* BuildHiiStringPackageList(const EFI_GUID& PackageListGuid,
                                                       const HII_STRING_TABLE& Table,
                                                       HII_GAP_FILL Gaps, UINTN* Size);
// TRUE when some id between 1 and the last row's has no row.
BOOLEAN HiiStringTableHasGaps(const HII_STRING_TABLE& Table);

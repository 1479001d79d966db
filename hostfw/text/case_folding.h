// Case mapping shared by the collation protocol and the FAT-like volumes.
//
// One table serves both, so a name the file system matches without regard to case and the same
// name compared by StriColl agree on every character.
#pragma once

#include "uefi/base.h"

namespace hostfw {

// The other case of a letter of ASCII, Latin-1, Latin Extended-A, Greek or Cyrillic; every other
// character is returned unchanged. Sharp s pairs with capital sharp s (U+1E9E), as the usual
// firmwares upper-case it, so "\u00DF" and "\u1E9E" are also equal without regard to case.
CHAR16 ToUpperCase(CHAR16 c);
CHAR16 ToLowerCase(CHAR16 c);

// The key under which two characters are equal without regard to case. It is the upper-case
// form, so that StriColl orders names as the usual firmwares do ("_" after the letters).
inline CHAR16 FoldCase(CHAR16 c) { return ToUpperCase(c); }

}  // namespace hostfw

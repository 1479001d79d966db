// File names as a FAT volume treats them: matched without regard to case (the shared case table
// of case_folding.h, so a name the volume matches and StriColl agree), kept as created, and
// limited to the characters a long FAT name may hold.
#pragma once

#include <string>

namespace hostfw {

std::u16string FoldName(const std::u16string& name);
bool NamesMatch(const std::u16string& a, const std::u16string& b);

// Longest name a FAT directory entry chain can carry.
inline constexpr size_t FAT_NAME_MAX_CHARS = 255;

// Whether a FAT volume could hold an entry by this name: not empty, not "." or "..", at most
// FAT_NAME_MAX_CHARS, no control characters, no surrogates and none of  " * / : < > ? \ |
bool IsValidFatName(const std::u16string& name);

}  // namespace hostfw

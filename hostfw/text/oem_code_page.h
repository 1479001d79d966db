// The OEM character set of FAT short names on our volumes: code page 437, as the usual
// firmwares take it. Bytes below 0x80 are ASCII.
#pragma once

#include <optional>

#include "uefi/base.h"

namespace hostfw {

CHAR16 OemToUnicode(UINT8 byte);

// The byte that stands for `c`, or nothing when code page 437 has no form of it.
std::optional<UINT8> UnicodeToOem(CHAR16 c);

}  // namespace hostfw

// The Unicode collation protocol records (collation.cpp), for tests and for firmware areas that
// want the same comparisons without a protocol lookup.
#pragma once

#include "uefi/uefi.h"

namespace hostfw {

// SupportedLanguages "en", installed under EFI_UNICODE_COLLATION_PROTOCOL2_GUID.
extern EFI_UNICODE_COLLATION_PROTOCOL UnicodeCollation2;
// The same functions with SupportedLanguages "eng", under EFI_UNICODE_COLLATION_PROTOCOL_GUID.
extern EFI_UNICODE_COLLATION_PROTOCOL UnicodeCollation;

}  // namespace hostfw

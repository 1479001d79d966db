// Fetching a package's string in the best language.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/hii.h"

// A pool copy (the caller frees it) of string StringId of the package list, or NULL when the
// package, the id or the memory is missing. The language is the first of these that the package
// supports (RFC 4646 matching, see best_language.h): Language when given, the "PlatformLang"
// variable, else the package's first language.
EFI_STRING FetchHiiString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR8* Language);

// A pool copy of the package's supported languages (';'-separated), or NULL.
CHAR8* FetchHiiLanguages(EFI_HII_HANDLE HiiHandle);

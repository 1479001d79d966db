// Conversions between ASCII and UCS-2 text. UCS-2 characters outside ASCII become '?' in ASCII,
// so a converted text never carries bytes a reader would take for another code page.
#pragma once
#include "uefi/base.h"

inline constexpr CHAR8 NON_ASCII_REPLACEMENT = '?';

// Convert at most Limit characters and terminate: Destination holds Limit + 1 characters.
// A NULL Source gives the empty text. Return Destination.
CHAR16* CopyAsciiToWide(CHAR16* Destination, const CHAR8* Source, UINTN Limit);
CHAR8* CopyWideToAscii(CHAR8* Destination, const CHAR16* Source, UINTN Limit);

// Pool copies in the other width (the caller frees them); NULL for NULL or no memory.
CHAR16* DuplicateAsciiAsWide(const CHAR8* Text);
CHAR8* DuplicateWideAsAscii(const CHAR16* Text);

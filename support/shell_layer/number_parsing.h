// Numbers typed as command-line words: sizes, addresses, counts, handle numbers. A word is
// decimal, or hexadecimal with a "0x"/"0X" prefix, when the caller forces it, or when it is not
// a decimal number but is a hexadecimal one ("1F"). Everything here is stateless.
//
// Number syntax (IsWellFormedNumber): an optional "-" first, any number of "0", optionally an
// "x"/"X" right after a "0" (the rest is hexadecimal), then digits of the base. With StopAtBlank
// the check ends at the first blank (U+0020). So "", "-" and "0x" are well formed; "x10" is not.
//
// The value is always that of the first word: both converters end at the first character that
// is no digit of their base, a blank included, so "0 5" is 0 and "0x12 34" is 0x12.
#pragma once
#include "uefi/base.h"

// EFI_SUCCESS with the value; EFI_INVALID_PARAMETER for NULL, empty or malformed text;
// EFI_DEVICE_ERROR when the value needs more than 64 bits (Value then receives 0). With Value
// NULL a good number answers EFI_NOT_FOUND instead of EFI_SUCCESS. Leading blanks pass only
// with StopAtBlank. A leading "-" is accepted and the text converts to 0.
EFI_STATUS TextToU64(const CHAR16* Text, UINT64* Value, BOOLEAN ForceHex, BOOLEAN StopAtBlank);

// TRUE when TextToU64 would accept the text: well formed and within 64 bits.
BOOLEAN IsValidNumberText(const CHAR16* Text, BOOLEAN ForceHex, BOOLEAN StopAtBlank);

// The first word of Text read as decimal when it is a decimal number, else as hexadecimal; all
// ones (0xFFFFFFFFFFFFFFFF) when it is no number or too large. That sentinel is also the value
// of "0xFFFFFFFFFFFFFFFF"; callers that must tell the two apart test IsValidNumberText first.
UINT64 ParseNumberAuto(const CHAR16* Text);

// The syntax above; FALSE for NULL.
BOOLEAN IsWellFormedNumber(const CHAR16* Text, BOOLEAN ForceHex, BOOLEAN StopAtBlank);

// The converters behind TextToU64. Each skips leading blanks and tabs, then the zeros (and, for
// hexadecimal, one "x"/"X" after a zero), and converts digits up to the first other character.
// EFI_INVALID_PARAMETER for a NULL Text or Value; EFI_DEVICE_ERROR on overflow (Value is then
// not written). StopAtBlank is taken for symmetry with TextToU64: a blank ends the digits
// either way.
EFI_STATUS HexTextToU64(const CHAR16* Text, UINT64* Value, BOOLEAN StopAtBlank);
EFI_STATUS DecimalTextToU64(const CHAR16* Text, UINT64* Value, BOOLEAN StopAtBlank);

BOOLEAN IsHexDigitChar(CHAR16 Char);
BOOLEAN IsDecimalDigitChar(CHAR16 Char);
// a-z to A-Z; every other character as it is.
CHAR16 UpcaseAsciiLetter(CHAR16 Char);
// 0-9 for decimal digits, 10-35 for the letters A-Z in either case (so A-F give 10-15), and 0
// for any other character: callers test IsHexDigitChar first.
UINTN DigitValueOfHexChar(CHAR16 Char);

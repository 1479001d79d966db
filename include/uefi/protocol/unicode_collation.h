// Unicode collation: case-insensitive comparison, wildcard matching, case mapping and FAT 8.3
// name conversion.
//
// Both GUIDs name the same function table; they differ only in the language codes of
// SupportedLanguages (three-letter ISO 639-2 for the original, RFC 4646 such as "en" for 2).
#pragma once

#include "uefi/base.h"

// Declares the firmware's table for comparing, matching and converting strings without regard to
// case. A caller locates an instance by either GUID, checks SupportedLanguages for the language it
// wants, and then calls through the table, passing the instance as This.
inline constexpr EFI_GUID EFI_UNICODE_COLLATION_PROTOCOL_GUID = {
    0x1d85cd7f, 0xf43d, 0x11d2, {0x9a, 0x0c, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
inline constexpr EFI_GUID EFI_UNICODE_COLLATION_PROTOCOL2_GUID = {
    0xa4c751fc, 0x23ae, 0x4c3e, {0x92, 0xe9, 0x49, 0x64, 0xcf, 0x63, 0xf3, 0x49}};

struct EFI_UNICODE_COLLATION_PROTOCOL;

// The result is negative, zero or positive, as with strcmp; only its sign carries meaning.
typedef INTN(EFIAPI* EFI_UNICODE_COLLATION_STRICOLL)(EFI_UNICODE_COLLATION_PROTOCOL* This,
                                                     const CHAR16* Str1, const CHAR16* Str2);
// The text comes before the pattern. Both have the same type, so the compiler does not notice a
// swap.
typedef BOOLEAN(EFIAPI* EFI_UNICODE_COLLATION_METAIMATCH)(EFI_UNICODE_COLLATION_PROTOCOL* This,
                                                          const CHAR16* String,
                                                          const CHAR16* Pattern);
// Changes Str in place, so it needs a writable buffer and not a string literal.
typedef VOID(EFIAPI* EFI_UNICODE_COLLATION_STRLWR)(EFI_UNICODE_COLLATION_PROTOCOL* This,
                                                   CHAR16* Str);
typedef VOID(EFIAPI* EFI_UNICODE_COLLATION_STRUPR)(EFI_UNICODE_COLLATION_PROTOCOL* This,
                                                   CHAR16* Str);
// FatSize counts the bytes of Fat, which need not end in NUL. String needs room for the terminator
// too: 12 units for an 11-byte name.
typedef VOID(EFIAPI* EFI_UNICODE_COLLATION_FATTOSTR)(EFI_UNICODE_COLLATION_PROTOCOL* This,
                                                     UINTN FatSize, const CHAR8* Fat,
                                                     CHAR16* String);
// TRUE means that at least one character could not be converted and was replaced by an underscore,
// so FALSE is the good result.
typedef BOOLEAN(EFIAPI* EFI_UNICODE_COLLATION_STRTOFAT)(EFI_UNICODE_COLLATION_PROTOCOL* This,
                                                        const CHAR16* String, UINTN FatSize,
                                                        CHAR8* Fat);

struct EFI_UNICODE_COLLATION_PROTOCOL {
  EFI_UNICODE_COLLATION_STRICOLL StriColl;
  EFI_UNICODE_COLLATION_METAIMATCH MetaiMatch;
  EFI_UNICODE_COLLATION_STRLWR StrLwr;
  EFI_UNICODE_COLLATION_STRUPR StrUpr;
  EFI_UNICODE_COLLATION_FATTOSTR FatToStr;
  EFI_UNICODE_COLLATION_STRTOFAT StrToFat;
  CHAR8* SupportedLanguages;
};

static_assert(sizeof(EFI_UNICODE_COLLATION_PROTOCOL) == 7 * sizeof(void*),
              "EFI_UNICODE_COLLATION_PROTOCOL size");

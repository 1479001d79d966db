// Human interface infrastructure: the package lists and string packages that carry localised
// texts, the string protocol that reads and writes them, and the database protocol that holds
// the package lists.
#pragma once

#include "uefi/base.h"

// Defines the binary form of localised text and the two protocols that work on it. A driver builds
// a package list, that is a header, packages and an end package, and hands it to the database,
// which returns a handle. The string protocol then takes that handle with a string id and a
// language to find, add or change a text. The packed structs mirror the byte stream, so a reader
// steps through it by computed lengths, not by sizeof, and the checks at the end pin the offsets.
typedef VOID* EFI_HII_HANDLE;
typedef CHAR16* EFI_STRING;
typedef UINT16 EFI_STRING_ID;

inline constexpr EFI_GUID EFI_HII_DATABASE_PROTOCOL_GUID = {
    0xef9fc172, 0xa1b2, 0x4693, {0xb3, 0x27, 0x6d, 0x32, 0xfc, 0x41, 0x60, 0x42}};
inline constexpr EFI_GUID EFI_HII_STRING_PROTOCOL_GUID = {
    0x0fd96974, 0x23aa, 0x4cdc, {0xb9, 0xcb, 0x98, 0xd1, 0x77, 0x50, 0x32, 0x2a}};
// Installed on a loaded image's handle; its interface is the image's EFI_HII_PACKAGE_LIST_HEADER.
inline constexpr EFI_GUID EFI_HII_PACKAGE_LIST_PROTOCOL_GUID = {
    0x6a1ee763, 0xd47a, 0x43b4, {0xaa, 0xbe, 0xef, 0x1d, 0xe2, 0xab, 0x56, 0xfc}};

// ---- Fonts (as far as strings name them) -----------------------------------------------------
typedef UINT32 EFI_HII_FONT_STYLE;
// Zero means that no style bit is set, so test for it by equality; an AND with it gives zero for
// any style.
inline constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_NORMAL = 0x00000000;
// The styles from here on are single bits that combine by OR: bold with underline is 0x00080001.
inline constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_BOLD = 0x00000001;
inline constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_ITALIC = 0x00000002;
inline constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_EMBOSS = 0x00010000;
inline constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_OUTLINE = 0x00020000;
inline constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_SHADOW = 0x00040000;
inline constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_UNDERLINE = 0x00080000;
inline constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_DBL_UNDER = 0x00100000;

// FontName is NUL-terminated.
struct EFI_FONT_INFO {
  // This struct lies outside the packed region, but its fields align naturally, so the name still
  // starts at byte 6.
  EFI_HII_FONT_STYLE FontStyle;
  UINT16 FontSize;
  // First element of a variable-length name. Size a buffer from the offset, not from sizeof: a
  // five-letter name needs 6 + 6 * 2 = 18 bytes with its NUL.
  CHAR16 FontName[1];
};

// ---- Packages --------------------------------------------------------------------------------
#pragma pack(push, 1)

// The packages follow the header back to back, closed by a package of type EFI_HII_PACKAGE_END.
struct EFI_HII_PACKAGE_LIST_HEADER {
  // The first package starts 20 bytes in, and adding a package's Length() leads to the next. A
  // list that holds nothing but the end package is 20 + 4 = 24 bytes long.
  EFI_GUID PackageListGuid;
  UINT32 PackageLength;  // Whole list, this header included
};

// The 24-bit Length (header included) and the 8-bit Type share one little-endian UINT32; they
// are read through the accessors because bit-field layout is the compiler's choice.
struct EFI_HII_PACKAGE_HEADER {
  // Kept as one plain integer so that the struct stays an aggregate of exactly four bytes and can
  // open the package structs below.
  UINT32 LengthAndType;

  // The mask drops the type byte: 0x04123456 gives 0x123456.
  constexpr UINT32 Length() const { return LengthAndType & 0x00FFFFFF; }
  // The shift leaves the top byte alone: 0x04123456 gives 0x04.
  constexpr UINT8 Type() const { return (UINT8)(LengthAndType >> 24); }
  // Replaces both parts at once, so a caller that changes just the length must pass the current
  // Type() again. A length above 0x00FFFFFF loses its high bits: 0x01000004 would be stored as 4.
  constexpr void Set(UINT32 Length, UINT8 Type) {
    // Type is widened to UINT32 before the shift because a UINT8 promotes to signed int, and 0xDF
    // shifted by 24 would not fit in that.
    LengthAndType = (Length & 0x00FFFFFF) | ((UINT32)Type << 24);
  }
  // Gives the same packing as Set but as a constant expression, so a header can be built in a
  // static initialiser or checked at compile time. It cuts an oversized length in the same way.
  static constexpr EFI_HII_PACKAGE_HEADER Make(UINT32 Length, UINT8 Type) {
    return EFI_HII_PACKAGE_HEADER{(Length & 0x00FFFFFF) | ((UINT32)Type << 24)};
  }
};

// A wildcard for the PackageType argument of the database's list and notify calls, not the type of
// a stored package.
inline constexpr UINT8 EFI_HII_PACKAGE_TYPE_ALL = 0x00;
// As a PackageType argument this makes the accompanying PackageGuid count; for the other types
// that GUID has no part in the match.
inline constexpr UINT8 EFI_HII_PACKAGE_TYPE_GUID = 0x01;
inline constexpr UINT8 EFI_HII_PACKAGE_FORMS = 0x02;
inline constexpr UINT8 EFI_HII_PACKAGE_STRINGS = 0x04;
inline constexpr UINT8 EFI_HII_PACKAGE_FONTS = 0x05;
inline constexpr UINT8 EFI_HII_PACKAGE_IMAGES = 0x06;
inline constexpr UINT8 EFI_HII_PACKAGE_SIMPLE_FONTS = 0x07;
inline constexpr UINT8 EFI_HII_PACKAGE_DEVICE_PATH = 0x08;
inline constexpr UINT8 EFI_HII_PACKAGE_KEYBOARD_LAYOUT = 0x09;
inline constexpr UINT8 EFI_HII_PACKAGE_ANIMATIONS = 0x0A;
// The closing package is a bare header, so its Length() is 4. A walk must stop here as well as
// stay within PackageLength.
inline constexpr UINT8 EFI_HII_PACKAGE_END = 0xDF;
// The bounds are inclusive: types 0xE0 to 0xFF belong to the system firmware, 32 values in all.
inline constexpr UINT8 EFI_HII_PACKAGE_TYPE_SYSTEM_BEGIN = 0xE0;
inline constexpr UINT8 EFI_HII_PACKAGE_TYPE_SYSTEM_END = 0xFF;

// A GUID package; its data follows.
struct EFI_HII_GUID_PACKAGE_HDR {
  // The data after the GUID is Length() - 20 bytes long, as the header and the GUID take 4 + 16.
  EFI_HII_PACKAGE_HEADER Header;
  EFI_GUID Guid;
};

// ---- String packages -------------------------------------------------------------------------
// Language is the package's NUL-terminated RFC 4646 language; the string blocks start
// HdrSize bytes (= StringInfoOffset) after the package start.
struct EFI_HII_STRING_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  // Varies with the language tag: "en-US" takes 6 bytes with its NUL, so the header is 46 + 6 = 52
  // bytes long.
  UINT32 HdrSize;
  UINT32 StringInfoOffset;
  // Starting windows for decoding the SCSU texts. The 32 bytes are part of the layout even when
  // the package holds just UCS-2 texts.
  CHAR16 LanguageWindow[16];
  // An id into this package's own strings, so the readable name of the language is stored among
  // the blocks.
  EFI_STRING_ID LanguageName;
  // The tag is in 8-bit characters, unlike the CHAR16 names elsewhere, and its NUL counts towards
  // HdrSize.
  CHAR8 Language[1];
};

// String block types. String ids count from 1, one per string the blocks define or skip.
inline constexpr UINT8 EFI_HII_SIBT_END = 0x00;
// The eight text types from 0x10 to 0x17 are built from bits: 1 adds a font identifier, 2 means
// several strings, 4 means UCS-2 instead of SCSU. So 0x17 is several UCS-2 strings with a font.
inline constexpr UINT8 EFI_HII_SIBT_STRING_SCSU = 0x10;
inline constexpr UINT8 EFI_HII_SIBT_STRING_SCSU_FONT = 0x11;
inline constexpr UINT8 EFI_HII_SIBT_STRINGS_SCSU = 0x12;
inline constexpr UINT8 EFI_HII_SIBT_STRINGS_SCSU_FONT = 0x13;
inline constexpr UINT8 EFI_HII_SIBT_STRING_UCS2 = 0x14;
inline constexpr UINT8 EFI_HII_SIBT_STRING_UCS2_FONT = 0x15;
inline constexpr UINT8 EFI_HII_SIBT_STRINGS_UCS2 = 0x16;
inline constexpr UINT8 EFI_HII_SIBT_STRINGS_UCS2_FONT = 0x17;
// Uses up one id, like a text block, but takes its text from another id.
inline constexpr UINT8 EFI_HII_SIBT_DUPLICATE = 0x20;
// The digit in a SKIP name is the width of the count in bytes, and the values run the other way
// round: SKIP2 is 0x21 and SKIP1 is 0x22.
inline constexpr UINT8 EFI_HII_SIBT_SKIP2 = 0x21;
inline constexpr UINT8 EFI_HII_SIBT_SKIP1 = 0x22;
// The digit in an EXT name is the width in bytes of the Length field, which decides where the data
// begins.
inline constexpr UINT8 EFI_HII_SIBT_EXT1 = 0x30;
inline constexpr UINT8 EFI_HII_SIBT_EXT2 = 0x31;
inline constexpr UINT8 EFI_HII_SIBT_EXT4 = 0x32;
// Compare this with BlockType2, not BlockType: a font block announces itself as EXT2 first.
inline constexpr UINT8 EFI_HII_SIBT_FONT = 0x40;

// Read this one byte first, then choose the struct to overlay. The blocks follow each other
// without padding, so one may begin at an odd address.
struct EFI_HII_STRING_BLOCK {
  UINT8 BlockType;
};

// The StringText members are NUL-terminated and their real length is the text's; the fixed part
// of each block ends at StringText.
struct EFI_HII_SIBT_END_BLOCK {
  EFI_HII_STRING_BLOCK Header;
};

// Defines one id. The next block starts after the NUL: for a text of two one-byte units that is 1
// + 3 = 4 bytes on.
struct EFI_HII_SIBT_STRING_SCSU_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 StringText[1];
};

struct EFI_HII_SIBT_STRING_SCSU_FONT_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  // Selects a font by the FontId that a font block has given it.
  UINT8 FontIdentifier;
  UINT8 StringText[1];
};

// StringCount NUL-terminated texts follow one another.
struct EFI_HII_SIBT_STRINGS_SCSU_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  // The block takes this many ids in a row: with the next id at 5 and a count of 3, the texts
  // become 5, 6 and 7, and the following block starts at 8. The end is found by passing that many
  // NULs.
  UINT16 StringCount;
  UINT8 StringText[1];
};

struct EFI_HII_SIBT_STRINGS_SCSU_FONT_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  // The font byte pushes the count from offset 1 to 2, so this block cannot be read through the
  // struct without a font.
  UINT16 StringCount;
  UINT8 StringText[1];
};

// The text starts at byte 1, so its characters may lie at odd addresses; copy them out before
// passing them to code that expects an aligned CHAR16 pointer. "OK" makes a block of 1 + 3 * 2 = 7
// bytes.
struct EFI_HII_SIBT_STRING_UCS2_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  CHAR16 StringText[1];
};

// The font byte moves the text to offset 2, so whether it is aligned depends on where the block
// itself begins.
struct EFI_HII_SIBT_STRING_UCS2_FONT_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  CHAR16 StringText[1];
};

// StringCount counts texts, not characters or bytes, and the terminator of each text is a 16-bit
// zero.
struct EFI_HII_SIBT_STRINGS_UCS2_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT16 StringCount;
  CHAR16 StringText[1];
};

// The count sits at offset 2 and the texts begin at 4.
struct EFI_HII_SIBT_STRINGS_UCS2_FONT_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  UINT16 StringCount;
  CHAR16 StringText[1];
};

struct EFI_HII_SIBT_DUPLICATE_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  // The id whose text is reused. The id being defined is not stored; it follows from the block's
  // position in the sequence.
  EFI_STRING_ID StringId;
};

// Moves the id counter without giving text: with the next id at 10 and a count of 4, the next
// string is 14. One block skips at most 255 ids.
struct EFI_HII_SIBT_SKIP1_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 SkipCount;
};

// The same with a 16-bit count, for gaps of up to 65535 ids.
struct EFI_HII_SIBT_SKIP2_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT16 SkipCount;
};

// Extended blocks: Length counts the whole block, this header included.
struct EFI_HII_SIBT_EXT1_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 BlockType2;
  // Lets a reader step over a BlockType2 it does not know. A value below 3 cannot be right, as the
  // header alone takes that much.
  UINT8 Length;
};

// The 16-bit length begins at byte 3, an odd offset within the block, and the header takes 4
// bytes.
struct EFI_HII_SIBT_EXT2_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 BlockType2;
  UINT16 Length;
};

// For data too long for a 16-bit length; the header takes 6 bytes.
struct EFI_HII_SIBT_EXT4_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 BlockType2;
  UINT32 Length;
};

// An EXT2 block with BlockType2 == EFI_HII_SIBT_FONT; FontName is NUL-terminated.
struct EFI_HII_SIBT_FONT_BLOCK {
  // Its Length must include the font name: a five-letter name gives 11 + 6 * 2 = 23.
  EFI_HII_SIBT_EXT2_BLOCK Header;
  // The number that the FontIdentifier of later text blocks refers to. The block defines no
  // string, so the id counter stays where it is.
  UINT8 FontId;
  UINT16 FontSize;
  EFI_HII_FONT_STYLE FontStyle;
  CHAR16 FontName[1];
};

// ---- Keyboard layouts (the fixed part; DescriptorCount key descriptors follow) ----------------
struct EFI_HII_KEYBOARD_LAYOUT {
  UINT16 LayoutLength;
  EFI_GUID Guid;
  // Counted in bytes from the start of this layout, not from the package.
  UINT32 LayoutDescriptorStringOffset;
  // The key descriptors start right after this byte, at offset 23.
  UINT8 DescriptorCount;
};

#pragma pack(pop)

// ---- String protocol -------------------------------------------------------------------------
struct EFI_HII_STRING_PROTOCOL;

// Adds a text and reports the id chosen for it through StringId. LanguageName matters when the
// language is new to the package list.
typedef EFI_STATUS(EFIAPI* EFI_HII_NEW_STRING)(const EFI_HII_STRING_PROTOCOL* This,
                                               EFI_HII_HANDLE PackageList, EFI_STRING_ID* StringId,
                                               const CHAR8* Language, const CHAR16* LanguageName,
                                               const CHAR16* String,
                                               const EFI_FONT_INFO* StringFontInfo);
// StringSize is in bytes and works both ways: capacity in, size needed or used out. A first call
// with zero gets EFI_BUFFER_TOO_SMALL and the size to allocate. Note that Language comes before
// PackageList here, unlike in NewString and SetString.
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_STRING)(const EFI_HII_STRING_PROTOCOL* This,
                                               const CHAR8* Language, EFI_HII_HANDLE PackageList,
                                               EFI_STRING_ID StringId, EFI_STRING String,
                                               UINTN* StringSize, EFI_FONT_INFO** StringFontInfo);
// Changes the text of an existing id in one language; the id stays valid for its other languages.
typedef EFI_STATUS(EFIAPI* EFI_HII_SET_STRING)(const EFI_HII_STRING_PROTOCOL* This,
                                               EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                                               const CHAR8* Language, const CHAR16* String,
                                               const EFI_FONT_INFO* StringFontInfo);
// The result is one string of language tags separated by semicolons, with LanguagesSize in bytes
// used as in GetString.
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_LANGUAGES)(const EFI_HII_STRING_PROTOCOL* This,
                                                  EFI_HII_HANDLE PackageList, CHAR8* Languages,
                                                  UINTN* LanguagesSize);
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_2ND_LANGUAGES)(const EFI_HII_STRING_PROTOCOL* This,
                                                      EFI_HII_HANDLE PackageList,
                                                      const CHAR8* PrimaryLanguage,
                                                      CHAR8* SecondaryLanguages,
                                                      UINTN* SecondaryLanguagesSize);

struct EFI_HII_STRING_PROTOCOL {
  EFI_HII_NEW_STRING NewString;
  EFI_HII_GET_STRING GetString;
  EFI_HII_SET_STRING SetString;
  EFI_HII_GET_LANGUAGES GetLanguages;
  EFI_HII_GET_2ND_LANGUAGES GetSecondaryLanguages;
};

// ---- Database protocol -----------------------------------------------------------------------
typedef UINTN EFI_HII_DATABASE_NOTIFY_TYPE;
// The notify types are single bits, so a handler can tell them apart with a mask.
inline constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_NEW_PACK = 0x00000001;
inline constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_REMOVE_PACK = 0x00000002;
inline constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_EXPORT_PACK = 0x00000004;
inline constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_ADD_PACK = 0x00000008;

// Called by the database with the package concerned and the handle of its list; NotifyType tells
// which event took place.
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_NOTIFY)(UINT8 PackageType, const EFI_GUID* PackageGuid,
                                                    const EFI_HII_PACKAGE_HEADER* Package,
                                                    EFI_HII_HANDLE Handle,
                                                    EFI_HII_DATABASE_NOTIFY_TYPE NotifyType);

struct EFI_HII_DATABASE_PROTOCOL;

// The returned handle is the key to later calls on this list, and DriverHandle ties the list to a
// driver.
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_NEW_PACK)(
    const EFI_HII_DATABASE_PROTOCOL* This, const EFI_HII_PACKAGE_LIST_HEADER* PackageList,
    EFI_HANDLE DriverHandle, EFI_HII_HANDLE* Handle);
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_REMOVE_PACK)(const EFI_HII_DATABASE_PROTOCOL* This,
                                                         EFI_HII_HANDLE Handle);
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_UPDATE_PACK)(
    const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE Handle,
    const EFI_HII_PACKAGE_LIST_HEADER* PackageList);
// HandleBufferLength is in bytes, not in handles, and carries the needed size back when the buffer
// is too small.
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_LIST_PACKS)(const EFI_HII_DATABASE_PROTOCOL* This,
                                                        UINT8 PackageType,
                                                        const EFI_GUID* PackageGuid,
                                                        UINTN* HandleBufferLength,
                                                        EFI_HII_HANDLE* Handle);
// BufferSize is in bytes, in and out. A null Handle exports the lists of the whole database, one
// after another.
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_EXPORT_PACKS)(const EFI_HII_DATABASE_PROTOCOL* This,
                                                          EFI_HII_HANDLE Handle, UINTN* BufferSize,
                                                          EFI_HII_PACKAGE_LIST_HEADER* Buffer);
// Keep the NotifyHandle, since unregistering needs it.
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_REGISTER_NOTIFY)(
    const EFI_HII_DATABASE_PROTOCOL* This, UINT8 PackageType, const EFI_GUID* PackageGuid,
    EFI_HII_DATABASE_NOTIFY PackageNotifyFn, EFI_HII_DATABASE_NOTIFY_TYPE NotifyType,
    EFI_HANDLE* NotifyHandle);
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_UNREGISTER_NOTIFY)(
    const EFI_HII_DATABASE_PROTOCOL* This, EFI_HANDLE NotificationHandle);
// The length is a 16-bit byte count, so pass a UINT16 variable and not a UINTN. This is also
// non-const here, unlike in the other database calls.
typedef EFI_STATUS(EFIAPI* EFI_HII_FIND_KEYBOARD_LAYOUTS)(EFI_HII_DATABASE_PROTOCOL* This,
                                                          UINT16* KeyGuidBufferLength,
                                                          EFI_GUID* KeyGuidBuffer);
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_KEYBOARD_LAYOUT)(const EFI_HII_DATABASE_PROTOCOL* This,
                                                        const EFI_GUID* KeyGuid,
                                                        UINT16* KeyboardLayoutLength,
                                                        EFI_HII_KEYBOARD_LAYOUT* KeyboardLayout);
typedef EFI_STATUS(EFIAPI* EFI_HII_SET_KEYBOARD_LAYOUT)(const EFI_HII_DATABASE_PROTOCOL* This,
                                                        const EFI_GUID* KeyGuid);
// The way back from a package list to the driver handle given to NewPackageList.
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_GET_PACK_HANDLE)(const EFI_HII_DATABASE_PROTOCOL* This,
                                                             EFI_HII_HANDLE PackageListHandle,
                                                             EFI_HANDLE* DriverHandle);

// Callers reach a function by its position, so the order of the members is part of the interface.
struct EFI_HII_DATABASE_PROTOCOL {
  EFI_HII_DATABASE_NEW_PACK NewPackageList;
  EFI_HII_DATABASE_REMOVE_PACK RemovePackageList;
  EFI_HII_DATABASE_UPDATE_PACK UpdatePackageList;
  EFI_HII_DATABASE_LIST_PACKS ListPackageLists;
  EFI_HII_DATABASE_EXPORT_PACKS ExportPackageLists;
  EFI_HII_DATABASE_REGISTER_NOTIFY RegisterPackageNotify;
  EFI_HII_DATABASE_UNREGISTER_NOTIFY UnregisterPackageNotify;
  EFI_HII_FIND_KEYBOARD_LAYOUTS FindKeyboardLayouts;
  EFI_HII_GET_KEYBOARD_LAYOUT GetKeyboardLayout;
  EFI_HII_SET_KEYBOARD_LAYOUT SetKeyboardLayout;
  EFI_HII_DATABASE_GET_PACK_HANDLE GetPackageListHandle;
};

// ---- Layout checks ---------------------------------------------------------------------------
static_assert(__builtin_offsetof(EFI_FONT_INFO, FontName) == 6, "EFI_FONT_INFO.FontName");
static_assert(sizeof(EFI_HII_PACKAGE_LIST_HEADER) == 20, "EFI_HII_PACKAGE_LIST_HEADER size");
static_assert(sizeof(EFI_HII_PACKAGE_HEADER) == 4, "EFI_HII_PACKAGE_HEADER size");
// Proves at compile time that Make puts the type in the top byte, using a length that fills the
// lower three with distinct digits.
static_assert(EFI_HII_PACKAGE_HEADER::Make(0x123456, EFI_HII_PACKAGE_STRINGS).LengthAndType ==
                  0x04123456,
              "EFI_HII_PACKAGE_HEADER packs Length low, Type high");
static_assert(sizeof(EFI_HII_GUID_PACKAGE_HDR) == 20, "EFI_HII_GUID_PACKAGE_HDR size");
static_assert(__builtin_offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize) == 4, "HdrSize");
static_assert(__builtin_offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset) == 8,
              "StringInfoOffset");
static_assert(__builtin_offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageWindow) == 12,
              "LanguageWindow");
// The 16 window entries take 32 bytes from offset 12, which gives 44.
static_assert(__builtin_offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageName) == 44, "LanguageName");
static_assert(__builtin_offsetof(EFI_HII_STRING_PACKAGE_HDR, Language) == 46, "Language");
static_assert(sizeof(EFI_HII_STRING_BLOCK) == 1 && sizeof(EFI_HII_SIBT_END_BLOCK) == 1,
              "string block header");
static_assert(__builtin_offsetof(EFI_HII_SIBT_STRING_SCSU_BLOCK, StringText) == 1, "SCSU");
static_assert(__builtin_offsetof(EFI_HII_SIBT_STRING_SCSU_FONT_BLOCK, StringText) == 2, "SCSU F");
static_assert(__builtin_offsetof(EFI_HII_SIBT_STRINGS_SCSU_BLOCK, StringText) == 3, "SCSUs");
static_assert(__builtin_offsetof(EFI_HII_SIBT_STRINGS_SCSU_FONT_BLOCK, StringText) == 4, "SCSUs F");
static_assert(__builtin_offsetof(EFI_HII_SIBT_STRING_UCS2_BLOCK, StringText) == 1, "UCS2");
static_assert(__builtin_offsetof(EFI_HII_SIBT_STRING_UCS2_FONT_BLOCK, StringText) == 2, "UCS2 F");
static_assert(__builtin_offsetof(EFI_HII_SIBT_STRINGS_UCS2_BLOCK, StringCount) == 1, "UCS2s");
static_assert(__builtin_offsetof(EFI_HII_SIBT_STRINGS_UCS2_BLOCK, StringText) == 3, "UCS2s");
static_assert(__builtin_offsetof(EFI_HII_SIBT_STRINGS_UCS2_FONT_BLOCK, StringText) == 4, "UCS2s F");
static_assert(sizeof(EFI_HII_SIBT_DUPLICATE_BLOCK) == 3, "DUPLICATE");
static_assert(sizeof(EFI_HII_SIBT_SKIP1_BLOCK) == 2, "SKIP1");
static_assert(sizeof(EFI_HII_SIBT_SKIP2_BLOCK) == 3, "SKIP2");
static_assert(sizeof(EFI_HII_SIBT_EXT1_BLOCK) == 3, "EXT1");
static_assert(sizeof(EFI_HII_SIBT_EXT2_BLOCK) == 4, "EXT2");
static_assert(sizeof(EFI_HII_SIBT_EXT4_BLOCK) == 6, "EXT4");
// Proves that packing holds: 4 bytes of EXT2 header, 1 of FontId and 2 of FontSize put this 32-bit
// field at the odd offset 7.
static_assert(__builtin_offsetof(EFI_HII_SIBT_FONT_BLOCK, FontStyle) == 7, "FONT style");
static_assert(__builtin_offsetof(EFI_HII_SIBT_FONT_BLOCK, FontName) == 11, "FONT name");
// 2 + 16 + 4 + 1 = 23; without packing the size would be rounded up.
static_assert(sizeof(EFI_HII_KEYBOARD_LAYOUT) == 23, "EFI_HII_KEYBOARD_LAYOUT fixed part");
static_assert(sizeof(EFI_HII_STRING_PROTOCOL) == 5 * sizeof(void*), "EFI_HII_STRING_PROTOCOL size");
static_assert(sizeof(EFI_HII_DATABASE_PROTOCOL) == 11 * sizeof(void*),
              "EFI_HII_DATABASE_PROTOCOL size");

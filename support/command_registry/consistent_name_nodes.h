// The pieces a consistent mapping name is built from: the text under construction, the media
// kind that picks the name's prefix, and the table of node serializers that turn the nodes of a
// device path into alternating letter and digit groups. consistent_names.cpp composes the name;
// the map command and the tests use the pieces directly.
#pragma once
#include "kit/print/format.h"
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"

// An allocated UCS-2 text (NULL while empty) and its size in bytes with the terminator.
// Incomplete is set once a piece could not be appended for want of memory: a name with a piece
// missing could equal another device's name, so the composer drops it.
struct GROWING_TEXT {
  CHAR16* Text;
  UINTN Size;
  BOOLEAN Incomplete;
};

typedef UINT32 CONSISTENT_MEDIA_TYPE;
inline constexpr CONSISTENT_MEDIA_TYPE CONSISTENT_MEDIA_UNKNOWN = 0;
inline constexpr CONSISTENT_MEDIA_TYPE CONSISTENT_MEDIA_FLOPPY = 1;
inline constexpr CONSISTENT_MEDIA_TYPE CONSISTENT_MEDIA_HARD_DISK = 2;
inline constexpr CONSISTENT_MEDIA_TYPE CONSISTENT_MEDIA_CD = 3;
inline constexpr CONSISTENT_MEDIA_TYPE CONSISTENT_MEDIA_END = 4;

struct MEDIA_PREFIX_ROW {
  CONSISTENT_MEDIA_TYPE Media;
  const CHAR16* Prefix;  // NULL on the end row
};
// UNKNOWN "F", FLOPPY "FP", HARD_DISK "HD", CD "CD", then the END row.
extern const MEDIA_PREFIX_ROW MediaPrefixTable[];
// The prefix of Media, or NULL for a value past the table.
const CHAR16* MediaPrefix(CONSISTENT_MEDIA_TYPE Media);

// The state of one name build, on the caller's stack.
struct CONSISTENT_NAME_CONTEXT {
  UINT64 Position;  // index of the device's identity path in the identity table
  CONSISTENT_MEDIA_TYPE Media;
  GROWING_TEXT Text;
  // FALSE: the next number or hex group is written in letters; TRUE: in digits.
  BOOLEAN Toggle;
};

typedef VOID (*NODE_SERIALIZER)(const EFI_DEVICE_PATH_PROTOCOL* Node,
                                CONSISTENT_NAME_CONTEXT* Context);
struct NODE_SERIALIZER_ROW {
  UINT8 Type;
  UINT8 SubType;
  NODE_SERIALIZER Serialize;  // NULL on the end row
};
// Searched from the top for the node's type and sub-type; a node without a row adds nothing.
extern const NODE_SERIALIZER_ROW NodeSerializerTable[];

// Formats into a scratch buffer of 4096 bytes (longer output is cut to 2047 characters) and
// appends the piece, reallocating the text to exactly its new size. Returns the text, or NULL
// when the piece could not be appended (the text stays as it was and is marked Incomplete).
CHAR16* AppendFormattedV(GROWING_TEXT* Text, const CHAR16* Format, const FORMAT_ARG* Args,
                         UINTN ArgCount);
template <typename... ARGS>
CHAR16* AppendFormatted(GROWING_TEXT* Text, WIDE_FORMAT<ARGS...> Format, const ARGS&... Args) {
  const auto list = MakeFormatArgs(Args...);
  return AppendFormattedV(Text, Format.Text, list.Args, list.Count);
}

// Value in base 25 with the letters a (0) to y (24), most significant first: 25 gives "ba".
EFI_STATUS AppendLetterNumber(GROWING_TEXT* Text, UINT64 Value);
// Decimal while the toggle is TRUE, letters while it is FALSE; then the toggle flips.
EFI_STATUS AppendAlternatingNumber(CONSISTENT_NAME_CONTEXT* Context, UINT64 Value);
// Re-codes a text of hex digits in the toggle's mode ("0" to "f": "0", "16", "2" to "9", "10" to
// "15" as digits; "a" to "p" as letters; other characters dropped), then flips the toggle once.
EFI_STATUS AppendAlternatingHexText(CONSISTENT_NAME_CONTEXT* Context, const CHAR16* HexText);
// The GUID's 32 hex digits as one hex group.
EFI_STATUS AppendGuidText(CONSISTENT_NAME_CONTEXT* Context, const EFI_GUID* Guid);

// Empties the context's text and runs every node of Path, instance ends included, through its
// serializer. A malformed path serializes to nothing.
VOID SerializeDevicePath(CONSISTENT_NAME_CONTEXT* Context, const EFI_DEVICE_PATH_PROTOCOL* Path);

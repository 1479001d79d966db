// Text helpers between the host's UTF-8 and the images' UCS-2, GUID texts and status names.
//
// UCS-2 has no surrogate pairs: a character outside the basic plane, a surrogate unit or any
// byte sequence that is not well-formed UTF-8 becomes U+FFFD, so a bad name from the host never
// turns into something an image would misread.
#include <cstdio>

#include "hostfw/firmware.h"

namespace hostfw {
namespace {

// Both conversion directions substitute this unit. It lies outside the surrogate range, so
// Ucs2ToUtf8 writes it as the ordinary three-byte sequence EF BF BD.
constexpr char16_t REPLACEMENT = 0xFFFD;

bool IsSurrogate(uint32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

// Length of the sequence a lead byte opens (0: not a lead byte) and the smallest code point it
// may carry (overlong forms are refused).
struct UTF8_LEAD {
  // A lead byte fits a row when (lead & mask) == value; the bits outside the mask are the payload.
  // For 0xE2, masking with 0xF0 gives 0xE0 and leaves 0x02.
  uint8_t mask, value;
  int length;
  uint32_t minimum;
};
// No byte fits two rows, so the order of the rows does not matter. Continuation bytes (0x80..0xBF)
// and 0xF8..0xFF fit none.
constexpr UTF8_LEAD UTF8_LEADS[] = {
    {0x80, 0x00, 1, 0x0}, {0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct STATUS_NAME {
  EFI_STATUS status;
  const char* name;
};
// Error rows carry the top bit of UINTN and warning rows do not, so EFI_LOAD_ERROR and
// EFI_WARN_UNKNOWN_GLYPH stay distinct although both have code 1.
constexpr STATUS_NAME STATUS_NAMES[] = {
    {EFI_SUCCESS, "EFI_SUCCESS"},
    {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
    {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
    {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
    {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE"},
    {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
    {EFI_NOT_READY, "EFI_NOT_READY"},
    {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
    {EFI_WRITE_PROTECTED, "EFI_WRITE_PROTECTED"},
    {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
    {EFI_VOLUME_CORRUPTED, "EFI_VOLUME_CORRUPTED"},
    {EFI_VOLUME_FULL, "EFI_VOLUME_FULL"},
    {EFI_NO_MEDIA, "EFI_NO_MEDIA"},
    {EFI_MEDIA_CHANGED, "EFI_MEDIA_CHANGED"},
    {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
    {EFI_ACCESS_DENIED, "EFI_ACCESS_DENIED"},
    {EFI_NO_RESPONSE, "EFI_NO_RESPONSE"},
    {EFI_NO_MAPPING, "EFI_NO_MAPPING"},
    {EFI_TIMEOUT, "EFI_TIMEOUT"},
    {EFI_NOT_STARTED, "EFI_NOT_STARTED"},
    {EFI_ALREADY_STARTED, "EFI_ALREADY_STARTED"},
    {EFI_ABORTED, "EFI_ABORTED"},
    {EFI_ICMP_ERROR, "EFI_ICMP_ERROR"},
    {EFI_TFTP_ERROR, "EFI_TFTP_ERROR"},
    {EFI_PROTOCOL_ERROR, "EFI_PROTOCOL_ERROR"},
    {EFI_INCOMPATIBLE_VERSION, "EFI_INCOMPATIBLE_VERSION"},
    {EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION"},
    {EFI_CRC_ERROR, "EFI_CRC_ERROR"},
    {EFI_END_OF_MEDIA, "EFI_END_OF_MEDIA"},
    {EFI_END_OF_FILE, "EFI_END_OF_FILE"},
    {EFI_INVALID_LANGUAGE, "EFI_INVALID_LANGUAGE"},
    {EFI_COMPROMISED_DATA, "EFI_COMPROMISED_DATA"},
    {EFI_IP_ADDRESS_CONFLICT, "EFI_IP_ADDRESS_CONFLICT"},
    {EFI_HTTP_ERROR, "EFI_HTTP_ERROR"},
    {EFI_WARN_UNKNOWN_GLYPH, "EFI_WARN_UNKNOWN_GLYPH"},
    {EFI_WARN_DELETE_FAILURE, "EFI_WARN_DELETE_FAILURE"},
    {EFI_WARN_WRITE_FAILURE, "EFI_WARN_WRITE_FAILURE"},
    {EFI_WARN_BUFFER_TOO_SMALL, "EFI_WARN_BUFFER_TOO_SMALL"},
    {EFI_WARN_STALE_DATA, "EFI_WARN_STALE_DATA"},
    {EFI_WARN_FILE_SYSTEM, "EFI_WARN_FILE_SYSTEM"},
    {EFI_WARN_RESET_REQUIRED, "EFI_WARN_RESET_REQUIRED"},
};

}  // namespace

// Each pass consumes at least one byte and appends exactly one unit, so the reserved size is
// always enough. The loop runs by size, so zero bytes inside the text are kept as units.
std::u16string Utf8ToUcs2(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint8_t lead = uint8_t(text[i]);
    const UTF8_LEAD* form = nullptr;
    for (const UTF8_LEAD& candidate : UTF8_LEADS)
      if ((lead & candidate.mask) == candidate.value) form = &candidate;
    if (!form) {  // a continuation byte or 0xF8..0xFF where a character should start
      out.push_back(REPLACEMENT);
      ++i;
      continue;
    }
    uint32_t code = lead & uint8_t(~form->mask);
    int taken = 1;
    // Stops before the first byte that is not a continuation, leaving it to start the next
    // character: E2 82 41 gives U+FFFD followed by "A", not a swallowed "A".
    while (taken < form->length && i + taken < text.size() &&
           (uint8_t(text[i + taken]) & 0xC0) == 0x80) {
      // Each continuation adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
      code = (code << 6) | (uint8_t(text[i + taken]) & 0x3F);
      ++taken;
    }
    i += taken;
    // The whole sequence read so far becomes one replacement: C0 80 (overlong 0), ED A0 80
    // (0xD800) and F0 9F 98 80 (0x1F600) yield a single U+FFFD each.
    if (taken < form->length || code < form->minimum || code > 0xFFFF || IsSurrogate(code))
      out.push_back(REPLACEMENT);
    else
      out.push_back(char16_t(code));
  }
  return out;
}

std::string Ucs2ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    // Units are judged one by one, so a surrogate pair comes out as two replacements and is never
    // joined into one character.
    uint32_t code = IsSurrogate(unit) ? REPLACEMENT : unit;
    if (code < 0x80) {
      out.push_back(char(code));
    } else if (code < 0x800) {
      out.push_back(char(0xC0 | (code >> 6)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (code >> 12)));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

// Null and empty text both give an empty string; otherwise the text must end in a 0 unit, which is
// the only stop.
std::string Ucs2ToUtf8(const CHAR16* text) {
  if (!text) return {};
  std::u16string units;
  while (*text) units.push_back(*text++);
  return Ucs2ToUtf8(units);
}

// Writes 36 characters plus the terminator. The first three fields are printed as numbers, Data4
// as bytes in storage order, with its first two forming the fourth group.
std::string GuidToText(const EFI_GUID& guid) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                unsigned(guid.Data1), unsigned(guid.Data2), unsigned(guid.Data3), guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

// Accepts exactly the form GuidToText writes, with hex digits of either case and no braces. `guid`
// is written only after the whole text has parsed, so it is untouched on false.
bool TextToGuid(const std::string& text, EFI_GUID* guid) {
  // Digits of the five groups, most significant first; hyphens sit between them.
  constexpr size_t GROUP_DIGITS[] = {8, 4, 4, 4, 12};
  // 32 digits and 4 hyphens make 36; this check keeps every later text[at++] inside the string.
  if (text.size() != 36) return false;
  uint64_t groups[5] = {};
  size_t at = 0;
  for (int g = 0; g < 5; ++g) {
    if (g > 0 && text[at++] != '-') return false;
    for (size_t d = 0; d < GROUP_DIGITS[g]; ++d) {
      int digit = HexValue(text[at++]);
      if (digit < 0) return false;
      groups[g] = (groups[g] << 4) | unsigned(digit);
    }
  }
  guid->Data1 = UINT32(groups[0]);
  guid->Data2 = UINT16(groups[1]);
  guid->Data3 = UINT16(groups[2]);
  guid->Data4[0] = UINT8(groups[3] >> 8);
  guid->Data4[1] = UINT8(groups[3]);
  // The last group is split from its top byte down: for 748F37BAA2DF, i = 0 shifts by 40 and
  // stores 0x74, and i = 5 shifts by 0 and stores 0xDF.
  for (int i = 0; i < 6; ++i) guid->Data4[2 + i] = UINT8(groups[4] >> (8 * (5 - i)));
  return true;
}

// The name is a string literal, so callers do not free it. A status without a row gives nullptr,
// which must be checked before printing.
const char* StatusName(EFI_STATUS status) {
  for (const STATUS_NAME& row : STATUS_NAMES)
    if (row.status == status) return row.name;
  return nullptr;
}

}  // namespace hostfw

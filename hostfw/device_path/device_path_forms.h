// The text forms of device-path nodes, as one table read in both directions.
//
// A form is a name and the node's fields in the order the text lists them: device_path_text.cpp
// writes the fields of a node into "Name(arg,arg...)", device_path_from_text.cpp reads the same
// arguments back into the same bytes. Constants choose among forms of one node type (PciRoot is
// the ACPI node whose HID is PNP0A03; VenPcAnsi the messaging vendor node with the PC-ANSI GUID).
// The few nodes whose text does not follow their bytes field by field (AcpiEx, the file path, the
// generic Path) have a codec of their own in both files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "uefi/uefi.h"

namespace hostfw {

enum FIELD_KIND : uint8_t {
  FIELD_NONE,        // ends the field list
  FIELD_NUMBER,      // integer of `size` bytes (or a bit field of it), "0x1F" or decimal, or a name
  FIELD_HEX_DIGITS,  // integer with all its digits, "0x0000ABCD" (or without the prefix)
  FIELD_EISA_ID,     // compressed EISA id, "PNP0A03"; hex when it does not spell one
  FIELD_GUID,        // "8BE4DF61-93CA-11D2-AA0D-00E098032B8C"
  FIELD_BYTES,       // hex pairs in memory order; size 0: up to the node's end
  FIELD_EUI64,       // 8 bytes, last byte first, "00-11-22-33-44-55-66-77"
  FIELD_MAC,         // 32 bytes shown as 6 when the interface type after them is 0 or 1
  FIELD_IPV4,        // "192.168.0.1"
  FIELD_IPV6,        // eight groups of four hex digits
  FIELD_ASCII,       // 8-bit text, `size` bytes or (0) up to the node's end
  FIELD_UCS2,        // 16-bit text up to the node's end
  FIELD_ADR_LIST,    // UINT32 values up to the node's end, one argument each
  FIELD_DNS_LIST,    // the IsIPv6 byte, then addresses up to the node's end, one argument each
  FIELD_SAS_TOPOLOGY,  // the SAS device-topology word as four arguments
  FIELD_LITERAL,       // a fixed word that takes no bytes ("MBR", "GPT")
};

enum FIELD_FLAG : uint8_t {
  FIELD_FULL_ONLY = 1,   // left out of display-only text
  FIELD_OPTIONAL = 2,    // in the text only when the node is long enough to hold it
  FIELD_DECIMAL = 4,     // numbers in decimal
  FIELD_HEX_PREFIX = 8,  // bytes and digit strings begin with "0x"
  FIELD_QUOTED = 16,     // text in double quotes
  FIELD_NUL_ENDED = 32,  // text stored with a terminating 0
};

struct VALUE_NAME {
  uint32_t value;
  const char* name;
};

struct FIELD {
  FIELD_KIND kind = FIELD_NONE;
  uint8_t offset = 0;
  uint8_t size = 0;  // bytes the field takes in the node; 0: up to the node's end
  uint8_t flags = 0;
  std::span<const VALUE_NAME> names = {};  // names tried before numbers
  uint8_t shift = 0;                       // a bit field: (value >> shift) & mask
  uint32_t mask = 0;
  const char* literal = nullptr;
};

// A byte range every node of the form holds: a number, or a GUID when `guid` is set.
// `build_only` constants are written by from-text but not required of a node (the MBR type of
// an HD node, which the text does not show).
struct CONSTANT {
  uint8_t offset = 0;
  uint8_t size = 0;
  uint64_t value = 0;
  const EFI_GUID* guid = nullptr;
  bool build_only = false;
};

enum FORM_CODEC : uint8_t {
  CODEC_FIELDS,     // the field table
  CODEC_ACPI_EX,    // AcpiEx and its shortened forms
  CODEC_ACPI_EXP,   // AcpiExp: read only (AcpiEx writes it)
  CODEC_FILE_PATH,  // the path text itself, no name
  CODEC_GENERIC,    // Path(type,subtype,data) and the per-type HardwarePath(subtype,data)...
};

inline constexpr size_t MAX_FORM_FIELDS = 8;
inline constexpr size_t MAX_FORM_CONSTANTS = 2;

struct NODE_FORM {
  const char* name;
  UINT8 type;
  UINT8 subtype;
  UINT16 length;  // the node from-text builds (its fixed part for nodes that end in a list)
  FIELD fields[MAX_FORM_FIELDS] = {};
  CONSTANT constants[MAX_FORM_CONSTANTS] = {};
  FORM_CODEC codec = CODEC_FIELDS;
  // The shortest node that takes the form, when older, shorter nodes exist (IPv4 and IPv6 nodes
  // before the gateway fields); 0: `length`. Fields past it are optional.
  UINT16 min_length = 0;
};

std::span<const NODE_FORM> NodeForms();

// The form that writes a node of `length` bytes: the first whose type, sub-type and constants
// match and whose length the node reaches. nullptr: the node is written as Path(...).
const NODE_FORM* FindFormForNode(const uint8_t* node, size_t length);

// A field's bytes lie inside a node of `length` bytes (optional fields may be absent).
bool FieldPresent(const FIELD& field, size_t length);

// EISA ids: "PNP0A03" <-> 0x0A0341D0. A value whose letters are not all A-Z has no text.
bool EisaIdText(uint32_t id, char text[8]);
bool ParseEisaId(std::string_view text, uint32_t* id);

}  // namespace hostfw

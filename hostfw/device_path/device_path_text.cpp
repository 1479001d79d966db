// The device-path-to-text protocol: every node by its row in device_path_forms.cpp.
//
// AllowShortcuts is accepted and changes nothing: the named forms are the standard text of their
// nodes (see device_path_forms.cpp), and there is no other shortening.
#include "hostfw/device_path/device_path_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hostfw/device_path/device_path_forms.h"
#include "hostfw/device_path/device_path_nodes.h"
#include "hostfw/firmware.h"

namespace hostfw {
namespace {

using ARGS = std::vector<std::u16string>;

// The cast through uint8_t stops a negative char from sign-extending: byte 0xE9 becomes 0x00E9,
// not 0xFFE9.
std::u16string Widen(std::string_view ascii) {
  std::u16string wide;
  for (char c : ascii) wide.push_back(char16_t(uint8_t(c)));
  return wide;
}

// Declared separately to carry the attribute, which lets the compiler check the arguments against
// the format string.
std::u16string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::u16string Format(const char* format, ...) {
  // Output is cut at 63 characters, so use this for single numbers and short groups; longer text
  // is joined from several calls, as in HexBytes.
  char buffer[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return Widen(buffer);
}

std::u16string HexNumber(uint64_t value) { return Format("0x%llX", (unsigned long long)value); }

// Two digits per byte in memory order with no separator: 0A FF gives "0AFF".
std::u16string HexBytes(const uint8_t* bytes, size_t count) {
  std::u16string text;
  for (size_t i = 0; i < count; ++i) text += Format("%02X", bytes[i]);
  return text;
}

std::u16string GuidAt(const uint8_t* bytes) {
  // Copied out first, since the bytes in the node may not be aligned for an EFI_GUID.
  EFI_GUID guid;
  std::memcpy(&guid, bytes, sizeof guid);
  return Widen(GuidToText(guid));
}

std::u16string Ipv4Text(const uint8_t* a) { return Format("%u.%u.%u.%u", a[0], a[1], a[2], a[3]); }

// Writes all eight groups at four digits each, without "::" shortening.
std::u16string Ipv6Text(const uint8_t* a) {
  std::u16string text;
  for (int group = 0; group < 8; ++group) {
    if (group != 0) text += u':';
    text += Format("%02X%02X", a[2 * group], a[2 * group + 1]);
  }
  return text;
}

// An id that EisaIdText rejects is shown as eight hex digits. The buffer fits seven characters and
// a terminator, as in "PNP0A03".
std::u16string EisaText(uint32_t id) {
  char text[8];
  return EisaIdText(id, text) ? Widen(text) : Format("0x%08X", id);
}

// 8-bit text from `start` up to a 0 or `end`.
std::u16string AsciiText(const uint8_t* start, const uint8_t* end) {
  std::u16string text;
  for (const uint8_t* c = start; c < end && *c != 0; ++c) text.push_back(char16_t(*c));
  return text;
}

// Stops at a 0 unit or when fewer than 2 bytes are left, so a missing terminator is harmless and
// an odd last byte is ignored.
std::u16string Ucs2Text(const uint8_t* start, const uint8_t* end) {
  std::u16string text;
  for (const uint8_t* c = start; end - c >= 2; c += 2) {
    char16_t unit = char16_t(ReadLe(c, 2));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// The first matching name wins; a value without one is printed as decimal or hex, depending on the
// field's flag.
std::u16string NamedNumber(const FIELD& field, uint64_t value) {
  for (const VALUE_NAME& name : field.names)
    if (name.value == value) return Widen(name.name);
  return (field.flags & FIELD_DECIMAL) ? Format("%llu", (unsigned long long)value)
                                       : HexNumber(value);
}

// The SAS topology word: none, or SAS/SATA, internal/external, direct/expanded and the drive bay
// (bits 0-3 say whether bits 8-15 hold the bay number minus one). A word those four words cannot
// carry exactly is shown as a number.
void SasTopologyArgs(uint16_t info, ARGS* args) {
  unsigned kind = info & 0x0F;
  // Bit 7 has no word of its own, and kind 1 has no place to show a non-zero high byte, so either
  // would be lost in the named form.
  bool named = !(info & 0x80) && ((kind == 1 && (info >> 8) == 0) || kind == 2);
  // Has to come before the `named` test: 0 has kind 0, which is not named, and would otherwise
  // print as a number. Each branch yields four arguments, so later ones keep their position.
  if (info == 0) {
    *args = {u"NoTopology", u"0", u"0", u"0"};
    return;
  }
  if (!named) {
    *args = {HexNumber(info), u"0", u"0", u"0"};
    return;
  }
  *args = {(info & 0x10) ? u"SATA" : u"SAS", (info & 0x20) ? u"External" : u"Internal",
           (info & 0x40) ? u"Expanded" : u"Direct",
           kind == 1 ? u"0" : HexNumber(((info >> 8) & 0xFF) + 1)};
}

// Appends the arguments for one field: usually one, but lists give one per entry and the SAS
// topology four. Fixed-size kinds read their full width without looking at `end`, so call this
// only once FieldPresent has accepted the field, as FieldsText does.
void WriteField(const FIELD& field, const uint8_t* node, size_t length, ARGS* args) {
  const uint8_t* at = node + field.offset;
  const uint8_t* end = node + length;
  switch (field.kind) {
    case FIELD_NONE:
      return;
    case FIELD_NUMBER: {
      uint64_t value = ReadLe(at, field.size);
      // A mask of 0 means the whole value. Shifting comes before masking, so the mask is given for
      // the low bits: 0x25 with shift 4 and mask 3 gives 2.
      if (field.mask != 0) value = (value >> field.shift) & field.mask;
      args->push_back(NamedNumber(field, value));
      return;
    }
    case FIELD_HEX_DIGITS:
      // Zero-padded to the field's full width, unlike HexNumber: a 4-byte 0x1A2B prints as
      // 00001A2B.
      args->push_back(Format("%s%0*llX", (field.flags & FIELD_HEX_PREFIX) ? "0x" : "",
                             int(field.size * 2), (unsigned long long)ReadLe(at, field.size)));
      return;
    case FIELD_EISA_ID:
      args->push_back(EisaText(uint32_t(ReadLe(at, 4))));
      return;
    case FIELD_GUID:
      args->push_back(GuidAt(at));
      return;
    case FIELD_BYTES: {
      // Size 0 marks a variable field that runs to the end of the node.
      size_t count = field.size != 0 ? field.size : size_t(end - at);
      args->push_back(((field.flags & FIELD_HEX_PREFIX) ? u"0x" : u"") + HexBytes(at, count));
      return;
    }
    case FIELD_EUI64: {
      std::u16string text;
      for (int i = 7; i >= 0; --i) text += Format(i == 7 ? "%02X" : "-%02X", at[i]);
      args->push_back(text);
      return;
    }
    case FIELD_MAC:
      // `at[32]` is the interface type, which follows the 32-byte address field. Types 0 and 1
      // show 6 address bytes, other types the full field.
      args->push_back(HexBytes(at, at[32] <= 1 ? 6 : 32));
      return;
    case FIELD_IPV4:
      args->push_back(Ipv4Text(at));
      return;
    case FIELD_IPV6:
      args->push_back(Ipv6Text(at));
      return;
    case FIELD_ASCII:
      args->push_back(AsciiText(at, field.size != 0 ? at + field.size : end));
      return;
    case FIELD_UCS2: {
      std::u16string text = Ucs2Text(at, end);
      args->push_back((field.flags & FIELD_QUOTED) ? u"\"" + text + u"\"" : text);
      return;
    }
    case FIELD_ADR_LIST:
      // One argument per complete 4-byte entry; leftover bytes are skipped.
      for (const uint8_t* adr = at; end - adr >= 4; adr += 4)
        args->push_back(HexNumber(ReadLe(adr, 4)));
      return;
    case FIELD_DNS_LIST:
      // The first byte selects IPv6 (non-zero) or IPv4 for the whole list. Entries are 16 bytes
      // apart either way, and IPv4 uses the first 4 of each.
      for (const uint8_t* server = at + 1; end - server >= 16; server += 16)
        args->push_back(*at ? Ipv6Text(server) : Ipv4Text(server));
      return;
    case FIELD_SAS_TOPOLOGY: {
      // SasTopologyArgs assigns its whole output, so it gets a list of its own; passing `args`
      // would erase the earlier arguments.
      ARGS words;
      SasTopologyArgs(uint16_t(ReadLe(at, 2)), &words);
      args->insert(args->end(), words.begin(), words.end());
      return;
    }
    case FIELD_LITERAL:
      args->push_back(Widen(field.literal));
      return;
  }
}

std::u16string Call(std::string_view name, const ARGS& args) {
  std::u16string text = Widen(name) + u"(";
  for (size_t i = 0; i < args.size(); ++i) text += (i == 0 ? u"" : u",") + args[i];
  return text + u")";
}

std::u16string FieldsText(const NODE_FORM& form, const uint8_t* node, size_t length,
                          bool display_only) {
  ARGS args;
  for (const FIELD& field : form.fields) {
    if (display_only && (field.flags & FIELD_FULL_ONLY)) continue;
    // A field the node is too short for is left out rather than shown as empty, so a short node
    // gives fewer arguments.
    if (FieldPresent(field, length)) WriteField(field, node, length, &args);
  }
  return Call(form.name, args);
}

// AcpiEx: three numbers, then the HID, UID and CID strings back to back. The text shows the CID
// before the UID. Without HID and CID strings and with UID 0 it is the shorter AcpiExp; display-
// only text shows each string in place of its number when the number is 0, and a PCI root bridge
// as PciRoot or PcieRoot.
std::u16string AcpiExText(const uint8_t* node, size_t length, bool display_only) {
  uint32_t hid = uint32_t(ReadLe(node + 4, 4));
  uint32_t uid = uint32_t(ReadLe(node + 8, 4));
  uint32_t cid = uint32_t(ReadLe(node + 12, 4));
  const uint8_t* end = node + length;
  // The strings begin after the header and the three 4-byte numbers: 4 + 12 = 16.
  const uint8_t* at = node + 16;
  std::u16string strings[3];  // HIDSTR, UIDSTR, CIDSTR
  for (std::u16string& text : strings) {
    text = AsciiText(at, end);
    // Steps over the string and its 0. The min keeps `at` inside the node when the last string has
    // no terminator; the strings after it then come out empty.
    at = std::min(end, at + text.size() + 1);
  }
  const std::u16string& hid_text = strings[0];
  const std::u16string& uid_text = strings[1];
  const std::u16string& cid_text = strings[2];
  std::u16string uid_arg = (uid == 0 && !uid_text.empty()) ? uid_text : HexNumber(uid);

  if (display_only) {
    const uint32_t pci_root = EISA_PNP_ID(0x0A03), pcie_root = EISA_PNP_ID(0x0A08);
    // The HID outranks the CID: a PCIe HID with a PCI CID falls through to PcieRoot on the next
    // line.
    if (hid == pci_root || (cid == pci_root && hid != pcie_root)) return Call("PciRoot", {uid_arg});
    if (hid == pcie_root || cid == pcie_root) return Call("PcieRoot", {uid_arg});
  }
  // Applies to both text modes. The UID string must be present, because AcpiExp carries only that
  // string and not the number; with UID 0 and no string the node stays AcpiEx.
  if (hid_text.empty() && cid_text.empty() && uid == 0 && !uid_text.empty())
    return Call("AcpiExp", {EisaText(hid), cid == 0 ? u"0" : EisaText(cid), uid_text});
  if (display_only)
    return Call("AcpiEx", {hid == 0 ? hid_text : EisaText(hid), cid == 0 ? cid_text : EisaText(cid),
                           uid_arg});
  return Call("AcpiEx",
              {EisaText(hid), EisaText(cid), HexNumber(uid), hid_text, cid_text, uid_text});
}

// Fallback with type and sub-type in decimal, then the payload in hex: type 3, sub-type 127, data
// 01 02 gives Path(3,127,0102). A bare header gives Path(3,127).
std::u16string GenericText(const uint8_t* node, size_t length) {
  std::u16string text = Format("Path(%u,%u", node[0], node[1]);
  if (length > DEVICE_PATH_HEADER_SIZE)
    text += u"," + HexBytes(node + DEVICE_PATH_HEADER_SIZE, length - DEVICE_PATH_HEADER_SIZE);
  return text + u")";
}

CHAR16* PoolText(const std::u16string& text) {
  void* buffer = nullptr;
  // Counts the terminator, which c_str() supplies for the copy. Empty text therefore still
  // allocates one character and is distinct from the nullptr of a failed allocation.
  size_t bytes = (text.size() + 1) * sizeof(CHAR16);
  if (EFI_ERROR(BootServices.AllocatePool(EfiBootServicesData, bytes, &buffer))) return nullptr;
  std::memcpy(buffer, text.c_str(), bytes);
  return static_cast<CHAR16*>(buffer);
}

CHAR16* EFIAPI ConvertDeviceNodeToText(const EFI_DEVICE_PATH_PROTOCOL* DeviceNode,
                                       BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  // Only the node's own Length bounds the reads that follow, so a value shorter than the header is
  // refused here.
  if (DeviceNode == nullptr || NodeLength(DeviceNode) < DEVICE_PATH_HEADER_SIZE) return nullptr;
  return PoolText(NodeToText(DeviceNode, DisplayOnly != FALSE));
}

CHAR16* EFIAPI ConvertDevicePathToText(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                       BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  std::u16string text;
  // A malformed path returns nullptr before anything is allocated, while a path of just an end
  // node gives an empty string.
  if (DevicePath == nullptr ||
      !PathToText(DevicePath, DEVICE_PATH_SIZE_LIMIT, DisplayOnly != FALSE, &text))
    return nullptr;
  return PoolText(text);
}

}  // namespace

// Filled by position: the node converter comes first, then the path converter.
EFI_DEVICE_PATH_TO_TEXT_PROTOCOL DevicePathToTextProtocol = {ConvertDeviceNodeToText,
                                                             ConvertDevicePathToText};

std::u16string NodeToText(const EFI_DEVICE_PATH_PROTOCOL* node, bool display_only) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(node);
  size_t length = NodeLength(node);
  // Handled before the table lookup, so a separator passed in alone gives the same "," PathToText
  // writes.
  if (IsEndInstanceNode(node)) return u",";
  const NODE_FORM* form = FindFormForNode(bytes, length);
  if (form == nullptr) return GenericText(bytes, length);
  switch (form->codec) {
    case CODEC_ACPI_EX:
      return AcpiExText(bytes, length, display_only);
    case CODEC_FILE_PATH:
      // A file path is printed bare, with no name or parentheses around it.
      return Ucs2Text(bytes + DEVICE_PATH_HEADER_SIZE, bytes + length);
    case CODEC_FIELDS:
      return FieldsText(*form, bytes, length, display_only);
    // Nodes whose row has one of these codecs get the generic Path(...) text.
    case CODEC_ACPI_EXP:
    case CODEC_GENERIC:
      break;
  }
  return GenericText(bytes, length);
}

bool PathToText(const EFI_DEVICE_PATH_PROTOCOL* path, size_t limit, bool display_only,
                std::u16string* text) {
  std::vector<const EFI_DEVICE_PATH_PROTOCOL*> nodes;
  text->clear();
  if (!SplitNodes(path, limit, &nodes)) return false;
  // True while the next node opens an instance and so takes no "/" before it. Nodes A, B,
  // end-of-instance, C give "A/B,C".
  bool instance_start = true;
  for (const EFI_DEVICE_PATH_PROTOCOL* node : nodes) {
    if (IsEndInstanceNode(node)) {
      *text += u',';
      instance_start = true;
      continue;
    }
    if (!instance_start) *text += u'/';
    *text += NodeToText(node, display_only);
    instance_start = false;
  }
  return true;
}

}  // namespace hostfw

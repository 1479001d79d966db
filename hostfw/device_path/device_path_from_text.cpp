// The device-path-from-text protocol: the text forms of device_path_forms.cpp read back.
//
// Numbers are hex with "0x", else decimal; a missing or empty argument is 0. A display-only text
// (Ata(0x0), IPv4(10.0.0.1)) is read as the node with the omitted fields 0. A node text whose
// name is no form's ("\EFI\BOOT\BOOTX64.EFI", "notes(1).txt") is a file path.
#include <algorithm>
#include <cstring>

#include "hostfw/text/case_folding.h"
#include "hostfw/device_path/device_path_forms.h"
#include "hostfw/device_path/device_path_nodes.h"
#include "hostfw/device_path/device_path_text.h"
#include "hostfw/firmware.h"

namespace hostfw {
namespace {

using ARGS = std::vector<std::u16string_view>;
using BYTES = std::vector<uint8_t>;

bool SameWord(std::u16string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (FoldCase(text[i]) != FoldCase(char16_t(uint8_t(word[i])))) return false;
  return true;
}

// 8-bit text, or false when a character does not fit a byte.
bool Narrow(std::u16string_view text, std::string* narrow) {
  narrow->clear();
  for (char16_t c : text) {
    if (c > 0xFF) return false;
    narrow->push_back(char(c));
  }
  return true;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool StripHexPrefix(std::u16string_view* text) {
  if (text->size() >= 2 && (*text)[0] == u'0' && ((*text)[1] == u'x' || (*text)[1] == u'X')) {
    text->remove_prefix(2);
    return true;
  }
  return false;
}

bool ParseDigits(std::u16string_view text, unsigned base, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t result = 0;
  for (char16_t c : text) {
    int digit = HexDigit(c);
    if (digit < 0 || unsigned(digit) >= base) return false;
    if (result > (UINT64_MAX - unsigned(digit)) / base) return false;
    result = result * base + unsigned(digit);
  }
  *value = result;
  return true;
}

// "0x1F" or "31"; empty is 0.
bool ParseNumber(std::u16string_view text, uint64_t* value) {
  *value = 0;
  if (text.empty()) return true;
  if (StripHexPrefix(&text)) return ParseDigits(text, 16, value);
  return ParseDigits(text, 10, value);
}

bool FitsBytes(uint64_t value, size_t size) { return size >= 8 || value >> (8 * size) == 0; }

// Hex pairs; `prefix` allows a leading "0x".
bool ParseHexBytes(std::u16string_view text, bool prefix, BYTES* bytes) {
  bytes->clear();
  if (prefix) StripHexPrefix(&text);
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(uint8_t(high << 4 | low));
  }
  return true;
}

bool ParseIpv4(std::u16string_view text, uint8_t* address) {
  std::memset(address, 0, 4);
  if (text.empty()) return true;
  for (int part = 0; part < 4; ++part) {
    size_t dot = text.find(u'.');
    if ((dot == std::u16string_view::npos) != (part == 3)) return false;
    uint64_t value;
    if (!ParseDigits(text.substr(0, dot), 10, &value) || value > 255) return false;
    address[part] = uint8_t(value);
    text = dot == std::u16string_view::npos ? std::u16string_view() : text.substr(dot + 1);
  }
  return true;
}

// Groups of up to four hex digits, at most one "::", optionally ending in a dotted IPv4 part.
bool ParseIpv6Groups(std::u16string_view text, std::vector<uint16_t>* groups) {
  groups->clear();
  if (text.empty()) return true;
  while (true) {
    size_t colon = text.find(u':');
    std::u16string_view group = text.substr(0, colon);
    if (colon == std::u16string_view::npos && group.find(u'.') != std::u16string_view::npos) {
      uint8_t v4[4];
      if (!ParseIpv4(group, v4)) return false;
      groups->push_back(uint16_t(v4[0] << 8 | v4[1]));
      groups->push_back(uint16_t(v4[2] << 8 | v4[3]));
      return true;
    }
    uint64_t value;
    if (group.size() > 4 || !ParseDigits(group, 16, &value)) return false;
    groups->push_back(uint16_t(value));
    if (colon == std::u16string_view::npos) return true;
    text = text.substr(colon + 1);
  }
}

bool ParseIpv6(std::u16string_view text, uint8_t* address) {
  std::memset(address, 0, 16);
  std::vector<uint16_t> head, tail;
  size_t gap = text.find(u"::");
  if (gap == std::u16string_view::npos) {
    if (!ParseIpv6Groups(text, &head) || (!text.empty() && head.size() != 8)) return false;
  } else {
    if (!ParseIpv6Groups(text.substr(0, gap), &head) ||
        !ParseIpv6Groups(text.substr(gap + 2), &tail) || head.size() + tail.size() > 7)
      return false;
  }
  // Groups are big-endian in the address.
  auto store = [address](size_t group, uint16_t value) {
    address[2 * group] = uint8_t(value >> 8);
    address[2 * group + 1] = uint8_t(value);
  };
  for (size_t i = 0; i < head.size(); ++i) store(i, head[i]);
  for (size_t i = 0; i < tail.size(); ++i) store(8 - tail.size() + i, tail[i]);
  return true;
}

bool ParseGuid(std::u16string_view text, uint8_t* bytes) {
  EFI_GUID guid{};
  std::string narrow;
  if (!text.empty() && (!Narrow(text, &narrow) || !TextToGuid(narrow, &guid))) return false;
  std::memcpy(bytes, &guid, sizeof guid);
  return true;
}

bool ParseEisa(std::u16string_view text, uint32_t* id) {
  std::string narrow;
  if (Narrow(text, &narrow) && ParseEisaId(narrow, id)) return true;
  uint64_t value;
  if (!ParseNumber(text, &value) || !FitsBytes(value, 4)) return false;
  *id = uint32_t(value);
  return true;
}

// Writes `data` at `offset`, growing the node when the field reaches past its fixed part.
void Put(BYTES* node, size_t offset, const BYTES& data) {
  if (node->size() < offset + data.size()) node->resize(offset + data.size(), 0);
  std::copy(data.begin(), data.end(), node->begin() + offset);
}

bool ParseNamedNumber(const FIELD& field, std::u16string_view arg, uint64_t* value) {
  for (const VALUE_NAME& name : field.names)
    if (SameWord(arg, name.name)) {
      *value = name.value;
      return true;
    }
  return ParseNumber(arg, value);
}

bool ParseSasTopology(const ARGS& words, uint16_t* info) {
  std::u16string_view kind = words[0];
  if (SameWord(kind, "NoTopology")) {
    *info = 0;
    return true;
  }
  if (!SameWord(kind, "SAS") && !SameWord(kind, "SATA")) {
    uint64_t value;
    if (!ParseNumber(kind, &value) || !FitsBytes(value, 2)) return false;
    *info = uint16_t(value);
    return true;
  }
  uint64_t bay;
  if (!ParseNumber(words[3], &bay) || bay > 256) return false;
  uint16_t value = bay == 0 ? 1 : uint16_t(2 | (bay - 1) << 8);
  if (SameWord(kind, "SATA")) value |= 0x10;
  if (SameWord(words[1], "External"))
    value |= 0x20;
  else if (!SameWord(words[1], "Internal"))
    return false;
  if (SameWord(words[2], "Expanded"))
    value |= 0x40;
  else if (!SameWord(words[2], "Direct"))
    return false;
  *info = value;
  return true;
}

size_t ArgCount(const FIELD& field) {
  switch (field.kind) {
    case FIELD_NONE:
      return 0;
    case FIELD_SAS_TOPOLOGY:
      return 4;
    case FIELD_ADR_LIST:
    case FIELD_DNS_LIST:
      return SIZE_MAX;  // every argument left
    default:
      return 1;
  }
}

// Reads `args` (missing ones empty) into `field` of `node`.
bool ReadField(const FIELD& field, const ARGS& args, BYTES* node) {
  std::u16string_view arg = args.empty() ? std::u16string_view() : args[0];
  uint8_t* at = node->data() + field.offset;
  switch (field.kind) {
    case FIELD_NONE:
      return true;
    case FIELD_NUMBER: {
      uint64_t value;
      if (!ParseNamedNumber(field, arg, &value)) return false;
      if (field.mask == 0) {
        if (!FitsBytes(value, field.size)) return false;
        WriteLe(at, value, field.size);
        return true;
      }
      if (value > field.mask) return false;
      WriteLe(at, ReadLe(at, field.size) | value << field.shift, field.size);
      return true;
    }
    case FIELD_HEX_DIGITS: {
      uint64_t value = 0;
      StripHexPrefix(&arg);
      if (!arg.empty() && !ParseDigits(arg, 16, &value)) return false;
      if (!FitsBytes(value, field.size)) return false;
      WriteLe(at, value, field.size);
      return true;
    }
    case FIELD_EISA_ID: {
      uint32_t id = 0;
      if (!arg.empty() && !ParseEisa(arg, &id)) return false;
      WriteLe(at, id, 4);
      return true;
    }
    case FIELD_GUID:
      return ParseGuid(arg, at);
    case FIELD_BYTES:
    case FIELD_MAC: {
      BYTES bytes;
      if (!ParseHexBytes(arg, field.flags & FIELD_HEX_PREFIX, &bytes)) return false;
      size_t room = field.kind == FIELD_MAC ? 32 : field.size;
      if (room != 0 && bytes.size() > room) return false;
      Put(node, field.offset, bytes);
      return true;
    }
    case FIELD_EUI64: {
      if (arg.empty()) return true;
      if (arg.size() != 23) return false;
      for (int i = 0; i < 8; ++i) {
        int high = HexDigit(arg[3 * i]), low = HexDigit(arg[3 * i + 1]);
        if (high < 0 || low < 0 || (i < 7 && arg[3 * i + 2] != u'-')) return false;
        at[7 - i] = uint8_t(high << 4 | low);
      }
      return true;
    }
    case FIELD_IPV4:
      return ParseIpv4(arg, at);
    case FIELD_IPV6:
      return ParseIpv6(arg, at);
    case FIELD_ASCII: {
      std::string text;
      if (!Narrow(arg, &text) || (field.size != 0 && text.size() > field.size)) return false;
      BYTES bytes(text.begin(), text.end());
      if (field.flags & FIELD_NUL_ENDED) bytes.push_back(0);
      Put(node, field.offset, bytes);
      return true;
    }
    case FIELD_UCS2: {
      if ((field.flags & FIELD_QUOTED) && arg.size() >= 2 && arg.front() == u'"' &&
          arg.back() == u'"')
        arg = arg.substr(1, arg.size() - 2);
      BYTES bytes(2 * arg.size());
      for (size_t i = 0; i < arg.size(); ++i) WriteLe(&bytes[2 * i], arg[i], 2);
      Put(node, field.offset, bytes);
      return true;
    }
    case FIELD_ADR_LIST: {
      BYTES bytes(4 * std::max<size_t>(args.size(), 1), 0);
      for (size_t i = 0; i < args.size(); ++i) {
        uint64_t value;
        if (!ParseNumber(args[i], &value) || !FitsBytes(value, 4)) return false;
        WriteLe(&bytes[4 * i], value, 4);
      }
      Put(node, field.offset, bytes);
      return true;
    }
    case FIELD_DNS_LIST: {
      bool ipv6 = !args.empty() && args[0].find(u':') != std::u16string_view::npos;
      BYTES bytes(1 + 16 * args.size(), 0);
      bytes[0] = ipv6 ? 1 : 0;
      for (size_t i = 0; i < args.size(); ++i) {
        if ((args[i].find(u':') != std::u16string_view::npos) != ipv6) return false;
        if (!(ipv6 ? ParseIpv6(args[i], &bytes[1 + 16 * i])
                   : ParseIpv4(args[i], &bytes[1 + 16 * i])))
          return false;
      }
      Put(node, field.offset, bytes);
      return true;
    }
    case FIELD_SAS_TOPOLOGY: {
      ARGS words = args;
      words.resize(4);
      uint16_t info;
      if (!ParseSasTopology(words, &info)) return false;
      WriteLe(at, info, 2);
      return true;
    }
    case FIELD_LITERAL:
      return SameWord(arg, field.literal);
  }
  return false;
}

BYTES NewNode(const NODE_FORM& form) {
  BYTES node(form.length, 0);
  node[0] = form.type;
  node[1] = form.subtype;
  return node;
}

bool SetLength(BYTES* node) {
  if (node->size() > 0xFFFF) return false;
  WriteLe(&(*node)[2], node->size(), 2);
  return true;
}

// A display-only text gives exactly the arguments of the fields it keeps.
bool IsDisplayOnlyText(const NODE_FORM& form, size_t arg_count) {
  size_t full = 0, shown = 0;
  for (const FIELD& field : form.fields) {
    size_t count = ArgCount(field);
    if (count == SIZE_MAX) return false;
    full += count;
    if (!(field.flags & FIELD_FULL_ONLY)) shown += count;
  }
  return shown < full && arg_count == shown;
}

bool ReadFields(const NODE_FORM& form, const ARGS& args, BYTES* node) {
  *node = NewNode(form);
  bool display_only = IsDisplayOnlyText(form, args.size());
  size_t next = 0;
  for (const FIELD& field : form.fields) {
    if (field.kind == FIELD_NONE) break;
    if (display_only && (field.flags & FIELD_FULL_ONLY)) continue;
    size_t count = std::min(ArgCount(field), args.size() - next);
    ARGS taken(args.begin() + next, args.begin() + next + count);
    if (!ReadField(field, taken, node)) return false;
    next += count;
  }
  if (next < args.size()) return false;
  for (const CONSTANT& constant : form.constants) {
    if (constant.size == 0) continue;
    if (constant.guid != nullptr)
      std::memcpy(node->data() + constant.offset, constant.guid, sizeof(EFI_GUID));
    else
      WriteLe(node->data() + constant.offset, constant.value, constant.size);
  }
  return SetLength(node);
}

// An id of the display-only AcpiEx text: the number, or else the string shown in its place.
bool ReadIdOrString(std::u16string_view arg, bool eisa, uint32_t* id, std::string* text) {
  uint64_t number;
  if (arg.empty()) return true;
  if (eisa ? ParseEisa(arg, id) : (ParseNumber(arg, &number) && FitsBytes(number, 4))) {
    if (!eisa) *id = uint32_t(number);
    return true;
  }
  return Narrow(arg, text);
}

// AcpiEx(HID,CID,UID,HIDSTR,CIDSTR,UIDSTR), its display-only AcpiEx(HID|HIDSTR,CID|CIDSTR,
// UID|UIDSTR) and AcpiExp(HID,CID,UIDSTR); strings are stored in the order HID, UID, CID.
bool ReadAcpiEx(const NODE_FORM& form, const ARGS& given, BYTES* node) {
  bool short_form = form.codec == CODEC_ACPI_EXP;
  if (given.size() > (short_form ? 3u : 6u)) return false;
  ARGS args = given;
  args.resize(6);
  uint32_t hid = 0, cid = 0, uid = 0;
  std::string hid_text, cid_text, uid_text;
  if (!short_form && given.size() == 3) {
    if (!ReadIdOrString(args[0], true, &hid, &hid_text) ||
        !ReadIdOrString(args[1], true, &cid, &cid_text) ||
        !ReadIdOrString(args[2], false, &uid, &uid_text))
      return false;
  } else {
    uint64_t number = 0;
    if (!args[0].empty() && !ParseEisa(args[0], &hid)) return false;
    if (!args[1].empty() && !ParseEisa(args[1], &cid)) return false;
    if (short_form) {
      if (!Narrow(args[2], &uid_text)) return false;
    } else if (!ParseNumber(args[2], &number) || !FitsBytes(number, 4) ||
               !Narrow(args[3], &hid_text) || !Narrow(args[4], &cid_text) ||
               !Narrow(args[5], &uid_text)) {
      return false;
    }
    uid = uint32_t(number);
  }
  *node = NewNode(form);
  node->resize(16);
  WriteLe(&(*node)[4], hid, 4);
  WriteLe(&(*node)[8], uid, 4);
  WriteLe(&(*node)[12], cid, 4);
  for (const std::string* text : {&hid_text, &uid_text, &cid_text}) {
    node->insert(node->end(), text->begin(), text->end());
    node->push_back(0);
  }
  return SetLength(node);
}

// Path(type,subtype,data); HardwarePath(subtype,data) and its kin fix the type.
bool ReadGeneric(const NODE_FORM& form, const ARGS& given, BYTES* node) {
  ARGS args = given;
  uint64_t type = form.type, subtype;
  if (form.type == 0) {
    if (args.empty() || !ParseNumber(args[0], &type) || type > 0xFF) return false;
    args.erase(args.begin());
  }
  if (args.size() > 2) return false;
  args.resize(2);
  BYTES data;
  if (!ParseNumber(args[0], &subtype) || subtype > 0xFF || !ParseHexBytes(args[1], false, &data))
    return false;
  *node = BYTES{uint8_t(type), uint8_t(subtype), 0, 0};
  node->insert(node->end(), data.begin(), data.end());
  return SetLength(node);
}

bool ReadFilePath(std::u16string_view text, BYTES* node) {
  *node = FilePathNode(text);
  return node->size() <= 0xFFFF;
}

// Splits at `separator` outside parentheses and double quotes.
std::vector<std::u16string_view> SplitTopLevel(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string_view> parts;
  int depth = 0;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'"') quoted = !quoted;
    if (quoted) continue;
    if (c == u'(') ++depth;
    if (c == u')' && depth > 0) --depth;
    if (c == separator && depth == 0) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

bool ReadNode(std::u16string_view text, BYTES* node) {
  size_t open = text.find(u'(');
  if (text.empty()) return false;
  if (open == std::u16string_view::npos || text.back() != u')') return ReadFilePath(text, node);
  std::u16string_view name = text.substr(0, open);
  std::u16string_view inner = text.substr(open + 1, text.size() - open - 2);
  ARGS args;
  if (!inner.empty()) args = SplitTopLevel(inner, u',');
  bool known = false;
  for (const NODE_FORM& form : NodeForms()) {
    if (form.codec == CODEC_FILE_PATH || !SameWord(name, form.name)) continue;
    known = true;
    bool read = false;
    switch (form.codec) {
      case CODEC_FIELDS:
        read = ReadFields(form, args, node);
        break;
      case CODEC_ACPI_EX:
      case CODEC_ACPI_EXP:
        read = ReadAcpiEx(form, args, node);
        break;
      case CODEC_GENERIC:
        read = ReadGeneric(form, args, node);
        break;
      case CODEC_FILE_PATH:
        break;
    }
    if (read) return true;
  }
  return known ? false : ReadFilePath(text, node);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ConvertTextToDeviceNode(const CHAR16* TextDeviceNode) {
  BYTES node;
  if (TextDeviceNode == nullptr || !TextToNode(TextDeviceNode, &node)) return nullptr;
  return CopyToPool(node);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ConvertTextToDevicePath(const CHAR16* TextDevicePath) {
  BYTES path;
  if (TextDevicePath == nullptr || !TextToPath(TextDevicePath, &path)) return nullptr;
  return CopyToPool(path);
}

}  // namespace

EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL DevicePathFromTextProtocol = {ConvertTextToDeviceNode,
                                                                 ConvertTextToDevicePath};

bool TextToNode(std::u16string_view text, std::vector<uint8_t>* node) {
  node->clear();
  return ReadNode(text, node);
}

// Instances are separated by "," and nodes by "/" outside parentheses; empty pieces (a leading
// "/", "a//b") are skipped.
bool TextToPath(std::u16string_view text, std::vector<uint8_t>* path) {
  path->clear();
  std::vector<std::u16string_view> instances = SplitTopLevel(text, u',');
  bool first_instance = true;
  for (std::u16string_view instance : instances) {
    BYTES nodes;
    for (std::u16string_view piece : SplitTopLevel(instance, u'/')) {
      if (piece.empty()) continue;
      BYTES node;
      if (!ReadNode(piece, &node)) return false;
      nodes.insert(nodes.end(), node.begin(), node.end());
    }
    if (nodes.empty()) continue;
    if (!first_instance) {
      BYTES separator = EndInstanceNode();
      path->insert(path->end(), separator.begin(), separator.end());
    }
    path->insert(path->end(), nodes.begin(), nodes.end());
    first_instance = false;
  }
  BYTES end = EndNode();
  path->insert(path->end(), end.begin(), end.end());
  return true;
}

}  // namespace hostfw

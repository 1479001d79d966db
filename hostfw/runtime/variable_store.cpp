// The variable stores: ordered variables, their byte count and the store file.
#include "hostfw/runtime/variable_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "hostfw/firmware.h"
#include "hostfw/machine.h"

namespace hostfw {
namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// What Save writes for a store holding `max_storage` bytes: each variable takes at least 5 bytes
// of it (a one-unit name with its 0 and one byte of data) and at most 119 characters of the file
// then (its hex and the JSON around it), hence 24 characters a byte. A larger file holds more
// than the store can, so it is no store of this machine.
uint64_t StoreFileBound(uint64_t max_storage) {
  constexpr uint64_t FILE_BYTES_PER_STORE_BYTE = 24;
  constexpr uint64_t FRAME_BYTES = 4096;
  // Tests by division, since the product itself could wrap; a limit too large to scale gives
  // UINT64_MAX, in effect no bound. A 65536-byte store gives 1572864 + 4096 = 1576960.
  return max_storage > (UINT64_MAX - FRAME_BYTES) / FILE_BYTES_PER_STORE_BYTE
             ? UINT64_MAX
             : max_storage * FILE_BYTES_PER_STORE_BYTE + FRAME_BYTES;
}

// A stored variable is non-volatile and reachable by boot services; runtime access is its only
// other attribute. Anything else was not written by this firmware.
bool StoredAttributesValid(uint64_t attributes) {
  // Takes the full 64-bit number from the file, so high bits are refused here rather than lost
  // when FromJson narrows it to UINT32. Values 3 and 7 pass; 1 lacks boot service access.
  constexpr uint64_t REQUIRED = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
  return (attributes & REQUIRED) == REQUIRED &&
         (attributes & ~(REQUIRED | EFI_VARIABLE_RUNTIME_ACCESS)) == 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string BytesToHex(const std::vector<UINT8>& bytes) {
  std::string text;
  for (UINT8 byte : bytes) {
    text.push_back(HEX_DIGITS[byte >> 4]);
    text.push_back(HEX_DIGITS[byte & 0xF]);
  }
  return text;
}

// Four digits a unit, highest first: "A" becomes 0041.
std::string NameToHex(const std::u16string& name) {
  std::string text;
  for (char16_t unit : name)
    for (int shift = 12; shift >= 0; shift -= 4) text.push_back(HEX_DIGITS[(unit >> shift) & 0xF]);
  return text;
}

// Refuses an empty name and a 0 unit, which no key may contain. After a failure `name` may hold
// the units read so far.
bool HexToName(const std::string& text, std::u16string* name) {
  if (text.empty() || text.size() % 4) return false;
  name->clear();
  for (size_t i = 0; i < text.size(); i += 4) {
    char16_t unit = 0;
    for (size_t j = i; j < i + 4; ++j) {
      int digit = HexDigit(text[j]);
      if (digit < 0) return false;
      unit = char16_t(unit << 4 | digit);
    }
    if (unit == 0) return false;
    name->push_back(unit);
  }
  return true;
}

// The pointer leads into `entry` and is good only as long as that is; null stands for a missing
// field as well as one that is not a string.
const nlohmann::json* TextField(const nlohmann::json& entry, const char* key) {
  auto field = entry.find(key);
  return field != entry.end() && field->is_string() ? &*field : nullptr;
}

}  // namespace

// Empty text succeeds with no bytes, so a caller that needs data must test for that itself, as
// FromJson does. A bad digit leaves the bytes before it in `bytes`.
bool HexToBytes(const std::string& text, std::vector<UINT8>* bytes) {
  if (text.size() % 2) return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(UINT8(high << 4 | low));
  }
  return true;
}

bool operator<(const VARIABLE_KEY& left, const VARIABLE_KEY& right) {
  // Compares the GUID as it lies in memory, not as its text reads: on a little-endian host a first
  // field of 0x00000100 sorts before 0x00000001. Lookup, Next and the file's order all rest on
  // this.
  int order = std::memcmp(&left.guid, &right.guid, sizeof(EFI_GUID));
  return order != 0 ? order < 0 : left.name < right.name;
}

// A four-unit name with 10 bytes of data takes (4 + 1) * 2 + 10 = 20 bytes.
uint64_t VARIABLE_STORE::Footprint(const VARIABLE_KEY& key, size_t data_size) {
  return (key.name.size() + 1) * sizeof(CHAR16) + data_size;
}

const VARIABLE* VARIABLE_STORE::Find(const VARIABLE_KEY& key) const {
  auto found = variables.find(key);
  return found == variables.end() ? nullptr : &found->second;
}

// Adds or replaces without comparing against the limits, which is left to the caller. `key` must
// not be the one Next points to, because Remove destroys that key before it is used again here.
void VARIABLE_STORE::Put(const VARIABLE_KEY& key, VARIABLE variable) {
  Remove(key);
  // Must come before the move below, which leaves `variable` without its data and so without its
  // size.
  used += Footprint(key, variable.data.size());
  variables[key] = std::move(variable);
}

bool VARIABLE_STORE::Remove(const VARIABLE_KEY& key) {
  auto found = variables.find(key);
  if (found == variables.end()) return false;
  // Counted with the size still stored, hence before the erase; `used` stays the sum of all
  // footprints.
  used -= Footprint(key, found->second.data.size());
  variables.erase(found);
  return true;
}

// The result points into the map and stays good until that variable is removed or replaced.
const VARIABLE_KEY* VARIABLE_STORE::Next(const VARIABLE_KEY* key) const {
  auto next = key ? variables.upper_bound(*key) : variables.begin();
  return next == variables.end() ? nullptr : &next->first;
}

nlohmann::json VARIABLE_STORE::ToJson() const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [key, variable] : variables)
    list.push_back({{"guid", GuidToText(key.guid)},
                    {"name", NameToHex(key.name)},
                    {"attributes", variable.attributes},
                    {"data", BytesToHex(variable.data)}});
  return {{"variables", list}};
}

bool VARIABLE_STORE::FromJson(const nlohmann::json& document, std::string* problem) {
  variables.clear();
  used = 0;
  // A document that is no object gets end() too, so one test covers both cases.
  auto list = document.is_object() ? document.find("variables") : document.end();
  if (list == document.end() || !list->is_array()) {
    *problem = "not a variable store (no \"variables\" list)";
    return false;
  }
  for (size_t i = 0; i < list->size(); ++i) {
    const nlohmann::json& entry = (*list)[i];
    // Drops the entries already accepted, so a bad file never leaves part of its variables behind.
    // The index in the message counts from 0.
    auto fail = [&](const char* what) {
      *problem = "variable " + std::to_string(i) + ": " + what;
      variables.clear();
      used = 0;
      return false;
    };
    if (!entry.is_object()) return fail("not an object");
    VARIABLE_KEY key;
    VARIABLE variable;
    const nlohmann::json* guid = TextField(entry, "guid");
    const nlohmann::json* name = TextField(entry, "name");
    const nlohmann::json* data = TextField(entry, "data");
    auto attributes = entry.find("attributes");
    if (!guid || !TextToGuid(guid->get<std::string>(), &key.guid)) return fail("bad guid");
    if (!name || !HexToName(name->get<std::string>(), &key.name)) return fail("bad name");
    // Negative and fractional numbers fail the unsigned test before the value is read.
    if (attributes == entry.end() || !attributes->is_number_unsigned() ||
        !StoredAttributesValid(attributes->get<uint64_t>()))
      return fail("bad attributes");
    variable.attributes = UINT32(attributes->get<uint64_t>());
    if (!data || !HexToBytes(data->get<std::string>(), &variable.data) || variable.data.empty())
      return fail("bad data");
    // Without this, Put would quietly let the later entry replace the earlier one.
    if (Find(key)) return fail("stored twice");
    Put(key, std::move(variable));
  }
  return true;
}

bool VARIABLE_STORE::Load(const std::string& file, std::string* problem) {
  // Cleared before reading, so a missing file, a failed read and a parse error all leave the store
  // empty.
  variables.clear();
  used = 0;
  std::string text;
  FILE_PROBLEM read_problem;
  if (!ReadHostFile(file, StoreFileBound(limits.max_storage), &text, &read_problem)) {
    if (read_problem.missing) return true;
    *problem = read_problem.problem;
    return false;
  }
  nlohmann::json document;
  if (!ParseJsonText(text, &document, problem)) return false;
  return FromJson(document, problem);
}

bool VARIABLE_STORE::Save(const std::string& file, std::string* problem) const {
  // Beside the target, so the rename stays within one file system.
  std::string temporary = file + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      *problem = std::strerror(errno);
      return false;
    }
    out << ToJson().dump(1) << '\n';
    // Pushes buffered output to the file, so that a write failure such as a full disk shows in the
    // test below, while the old store file is still untouched.
    out.flush();
    if (!out) {
      *problem = "write error";
      std::remove(temporary.c_str());
      return false;
    }
  }
  // Runs after the block above has closed the stream. On POSIX systems the rename replaces an
  // existing file in one step, so a reader finds the old store or the new one.
  if (std::rename(temporary.c_str(), file.c_str()) != 0) {
    *problem = std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace hostfw

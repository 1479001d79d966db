#include "hostfw/storage/file_attributes.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "hostfw/storage/fat_names.h"
#include "hostfw/firmware.h"

namespace hostfw {
namespace {

// Attribute letters in the store file, as the shell's attrib shows them.
struct ATTRIBUTE_LETTER {
  UINT64 bit;
  char letter;
};
constexpr ATTRIBUTE_LETTER ATTRIBUTE_LETTERS[] = {{EFI_FILE_READ_ONLY, 'R'},
                                                  {EFI_FILE_HIDDEN, 'H'},
                                                  {EFI_FILE_SYSTEM, 'S'},
                                                  {EFI_FILE_ARCHIVE, 'A'}};

std::u16string KeyOf(const VOLUME_PATH& path) {
  std::u16string key;
  for (const std::u16string& component : path) key += u"\\" + FoldName(component);
  return key;
}

bool IsAtOrBelow(const std::u16string& key, const std::u16string& top) {
  return key.compare(0, top.size(), top) == 0 &&
         (key.size() == top.size() || key[top.size()] == u'\\');
}

std::string TimeText(const EFI_TIME& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", time.Year, time.Month, time.Day,
                time.Hour, time.Minute, time.Second);
  return text;
}

bool ParseTime(const std::string& text, EFI_TIME* time) {
  unsigned year, month, day, hour, minute, second;
  char tail;
  if (std::sscanf(text.c_str(), "%u-%u-%u %u:%u:%u%c", &year, &month, &day, &hour, &minute, &second,
                  &tail) != 6)
    return false;
  *time = EFI_TIME{};
  time->Year = UINT16(year);
  time->Month = UINT8(month);
  time->Day = UINT8(day);
  time->Hour = UINT8(hour);
  time->Minute = UINT8(minute);
  time->Second = UINT8(second);
  time->TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  return true;
}

bool ParseRecord(const nlohmann::json& value, FILE_ATTRIBUTE_RECORD* record) {
  if (!value.is_object()) return false;
  if (value.contains("attributes")) {
    if (!value["attributes"].is_string()) return false;
    for (char letter : value["attributes"].get<std::string>()) {
      bool known = false;
      for (const ATTRIBUTE_LETTER& entry : ATTRIBUTE_LETTERS)
        if (entry.letter == letter) record->attributes |= entry.bit, known = true;
      if (!known) return false;
    }
  }
  for (auto [name, time] : {std::pair{"create_time", &record->create_time},
                            std::pair{"access_time", &record->access_time}}) {
    if (!value.contains(name)) continue;
    EFI_TIME parsed;
    if (!value[name].is_string() || !ParseTime(value[name].get<std::string>(), &parsed))
      return false;
    *time = parsed;
  }
  return true;
}

}  // namespace

bool FILE_ATTRIBUTE_STORE::Load(const std::string& file, std::string* error) {
  this->file = file;
  if (file.empty()) return true;
  std::ifstream in(file);
  if (!in) return true;
  nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
  *error = "attributes file " + file + ": malformed";
  if (document.is_discarded() || !document.is_object()) return false;
  if (document.contains("label")) {
    if (!document["label"].is_string()) return false;
    label = Utf8ToUcs2(document["label"].get<std::string>());
  }
  if (document.contains("entries")) {
    if (!document["entries"].is_object()) return false;
    for (const auto& [path, value] : document["entries"].items()) {
      FILE_ATTRIBUTE_RECORD record;
      if (!ParseRecord(value, &record)) {
        *error += " entry " + path;
        return false;
      }
      records[FoldName(Utf8ToUcs2(path))] = record;
    }
  }
  error->clear();
  return true;
}

bool FILE_ATTRIBUTE_STORE::Save(std::string* error) {
  if (file.empty() || !changed) return true;
  nlohmann::json document = nlohmann::json::object();
  if (label) document["label"] = Ucs2ToUtf8(*label);
  nlohmann::json entries = nlohmann::json::object();
  for (const auto& [key, record] : records) {
    nlohmann::json value = nlohmann::json::object();
    std::string letters;
    for (const ATTRIBUTE_LETTER& entry : ATTRIBUTE_LETTERS)
      if (record.attributes & entry.bit) letters += entry.letter;
    value["attributes"] = letters;
    if (record.create_time) value["create_time"] = TimeText(*record.create_time);
    if (record.access_time) value["access_time"] = TimeText(*record.access_time);
    entries[Ucs2ToUtf8(key)] = value;
  }
  document["entries"] = entries;
  std::ofstream out(file, std::ios::trunc);
  out << document.dump(2) << "\n";
  if (!out) {
    *error = "attributes file " + file + ": cannot be written";
    return false;
  }
  changed = false;
  return true;
}

const FILE_ATTRIBUTE_RECORD* FILE_ATTRIBUTE_STORE::Find(const VOLUME_PATH& path) const {
  auto found = records.find(KeyOf(path));
  return found == records.end() ? nullptr : &found->second;
}

void FILE_ATTRIBUTE_STORE::Set(const VOLUME_PATH& path, const FILE_ATTRIBUTE_RECORD& record) {
  FILE_ATTRIBUTE_RECORD& stored = records[KeyOf(path)];
  stored = record;
  stored.attributes &= STORED_ATTRIBUTES;
  changed = true;
}

void FILE_ATTRIBUTE_STORE::Forget(const VOLUME_PATH& path) {
  std::u16string top = KeyOf(path);
  for (auto entry = records.begin(); entry != records.end();) {
    if (IsAtOrBelow(entry->first, top)) {
      entry = records.erase(entry);
      changed = true;
    } else {
      ++entry;
    }
  }
}

void FILE_ATTRIBUTE_STORE::Move(const VOLUME_PATH& from, const VOLUME_PATH& to) {
  std::u16string old_top = KeyOf(from), new_top = KeyOf(to);
  if (old_top == new_top) return;
  std::vector<std::pair<std::u16string, FILE_ATTRIBUTE_RECORD>> moved;
  for (auto entry = records.begin(); entry != records.end();) {
    if (IsAtOrBelow(entry->first, old_top)) {
      moved.emplace_back(new_top + entry->first.substr(old_top.size()), entry->second);
      entry = records.erase(entry);
    } else {
      ++entry;
    }
  }
  Forget(to);
  for (auto& [key, record] : moved) records[key] = record;
  changed = true;
}

void FILE_ATTRIBUTE_STORE::SetLabel(const std::u16string& label) {
  this->label = label;
  changed = true;
}

}  // namespace hostfw

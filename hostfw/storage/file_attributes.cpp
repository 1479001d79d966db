/*
 * Keeps attribute records by path and the volume label in memory, and carries them to and from a
 * JSON file. Load remembers the file's name and fills the map; Set, Forget, Move and SetLabel
 * change the data and raise the changed flag; Save writes everything back only when that flag is
 * up. Lookups go through one folded key built from the path's components, so letter case does not
 * separate two records. Load must come before Save, which otherwise has no file to write to.
 */
#include "hostfw/storage/file_attributes.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "hostfw/storage/fat_names.h"
#include "hostfw/firmware.h"
#include "hostfw/machine.h"

namespace hostfw {
namespace {

// One record per file of the volume: a few hundred thousand files at most.
constexpr uint64_t ATTRIBUTES_FILE_MAX_BYTES = 64u << 20;

// Attribute letters in the store file, as the shell's attrib shows them.
struct ATTRIBUTE_LETTER {
  UINT64 bit;
  char letter;
};
// Save writes the letters in this order, so a read-only archive file gets "RA"; ParseRecord takes
// them in any order.
constexpr ATTRIBUTE_LETTER ATTRIBUTE_LETTERS[] = {{EFI_FILE_READ_ONLY, 'R'},
                                                  {EFI_FILE_HIDDEN, 'H'},
                                                  {EFI_FILE_SYSTEM, 'S'},
                                                  {EFI_FILE_ARCHIVE, 'A'}};

// Each folded component gets a backslash in front; the root, which has no components, gives the
// empty key.
std::u16string KeyOf(const VOLUME_PATH& path) {
  std::u16string key;
  for (const std::u16string& component : path) key += u"\\" + FoldName(component);
  return key;
}

bool IsAtOrBelow(const std::u16string& key, const std::u16string& top) {
  // The character after the prefix must be a separator, or \AB would count as lying below \A. An
  // empty top, the root, takes in every key that KeyOf builds.
  return key.compare(0, top.size(), top) == 0 &&
         (key.size() == top.size() || key[top.size()] == u'\\');
}

std::string TimeText(const EFI_TIME& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", time.Year, time.Month, time.Day,
                time.Hour, time.Minute, time.Second);
  return text;
}

// The form TimeText writes, digit for digit, with fields a time can have (the day within 31:
// a file's time is shown, never computed with).
bool ParseTime(const std::string& text, EFI_TIME* time) {
  constexpr std::string_view FORM = "dddd-dd-dd dd:dd:dd";
  if (text.size() != FORM.size()) return false;
  for (size_t i = 0; i < FORM.size(); ++i)
    if (FORM[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != FORM[i]) return false;
  // Needs no checks of its own, because the loop above has made sure that digits stand at these
  // positions. On "2024-03-15 10:20:30", field(5, 2) gives 3.
  auto field = [&](size_t at, size_t digits) {
    unsigned value = 0;
    for (size_t i = at; i < at + digits; ++i) value = value * 10 + unsigned(text[i] - '0');
    return value;
  };
  unsigned year = field(0, 4), month = field(5, 2), day = field(8, 2), hour = field(11, 2),
           minute = field(14, 2), second = field(17, 2);
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 59)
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
  // A missing key leaves that field of the record at its default; a value of the wrong type or an
  // unknown letter fails the whole record.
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
  // Kept even when the file turns out to be missing, so that Save knows where to create it.
  this->file = file;
  if (file.empty()) return true;
  std::string text;
  FILE_PROBLEM problem;
  if (!ReadHostFile(file, ATTRIBUTES_FILE_MAX_BYTES, &text, &problem)) {
    if (problem.missing) return true;  // written at the end of the run
    *error = FileMessage("attributes_file", file, problem.problem);
    return false;
  }
  nlohmann::json document;
  std::string parse_problem;
  if (!ParseJsonText(text, &document, &parse_problem)) {
    *error = FileMessage("attributes_file", file, parse_problem);
    return false;
  }
  *error = FileMessage("attributes_file", file, "malformed");
  // The message is set before the checks, so the early returns below already carry it; success
  // clears it at the end.
  if (!document.is_object()) return false;
  if (document.contains("label")) {
    if (!document["label"].is_string()) return false;
    label = Utf8ToUcs2(document["label"].get<std::string>());
  }
  if (document.contains("entries")) {
    if (!document["entries"].is_object()) return false;
    for (const auto& [path, value] : document["entries"].items()) {
      FILE_ATTRIBUTE_RECORD record;
      if (!ParseRecord(value, &record)) {
        *error += " entry " + Quote(path);
        return false;
      }
      // Folded as KeyOf folds, so that Find meets these keys. Two entries that differ only in case
      // end up as one record, the later one read replacing the earlier.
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
  // Cleared only after a good write, so a failed Save is tried again by the next call.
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
  // A rename that changes only letter case gives the same key, and the records can stay where they
  // are.
  if (old_top == new_top) return;
  // Moved records are set aside and put back after the loop, so that the walk does not meet a
  // record it has just moved. Moving \A to \B turns the key \A\X into \B\X.
  std::vector<std::pair<std::u16string, FILE_ATTRIBUTE_RECORD>> moved;
  for (auto entry = records.begin(); entry != records.end();) {
    if (IsAtOrBelow(entry->first, old_top)) {
      moved.emplace_back(new_top + entry->first.substr(old_top.size()), entry->second);
      entry = records.erase(entry);
    } else {
      ++entry;
    }
  }
  // Records left over at the target go before the moved ones arrive; the other way round, this
  // would erase the moved records.
  Forget(to);
  for (auto& [key, record] : moved) records[key] = record;
  changed = true;
}

void FILE_ATTRIBUTE_STORE::SetLabel(const std::u16string& label) {
  this->label = label;
  changed = true;
}

}  // namespace hostfw

// The variable services: GetVariable, SetVariable, GetNextVariableName and QueryVariableInfo,
// with the attribute rules, over a volatile store and a non-volatile one (variable_store.h).
//
// A name and GUID live in at most one store, because a variable cannot be rewritten with other
// attributes. GetNextVariableName lists the non-volatile store, then the volatile one, each in
// its own order, so an enumeration sees every variable once however the image interleaves its
// calls. Non-volatile changes reach the machine's file at once and again at the end of the run.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <span>
#include <string_view>

#include "hostfw/firmware.h"
#include "hostfw/machine.h"
#include "hostfw/runtime/variable_store.h"

namespace hostfw {
namespace {

constexpr UINT32 ACCESS_ATTRIBUTES =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 AUTHENTICATED_ATTRIBUTES = EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
                                            EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS |
                                            EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS;
constexpr UINT32 KNOWN_ATTRIBUTES = ACCESS_ATTRIBUTES | EFI_VARIABLE_HARDWARE_ERROR_RECORD |
                                    AUTHENTICATED_ATTRIBUTES | EFI_VARIABLE_APPEND_WRITE;
constexpr UINT32 DEFAULT_PRESET_ATTRIBUTES = ACCESS_ATTRIBUTES;
constexpr UINT32 LANGUAGE_ATTRIBUTES = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

constexpr uint64_t DEFAULT_MAX_STORAGE = 65536;
constexpr uint64_t DEFAULT_MAX_VARIABLE = 32768;
// Flash variable stores are a few hundred KiB; far larger limits are typing errors, and the store
// file a store may fill is bounded by them.
constexpr uint64_t STORE_SIZE_LIMIT = 16u << 20;
// A name is read no further than this: longer ones cannot be stored, so they are refused or not
// found without walking the image's memory to its end.
constexpr size_t NAME_UNIT_LIMIT = 32768;

// Attributes this firmware refuses, the first matching row deciding.
struct REFUSED_ATTRIBUTES {
  UINT32 bits;
  EFI_STATUS when_set;      // SetVariable
  EFI_STATUS when_queried;  // QueryVariableInfo
};
constexpr REFUSED_ATTRIBUTES REFUSED[] = {
    {UINT32(~KNOWN_ATTRIBUTES), EFI_INVALID_PARAMETER, EFI_INVALID_PARAMETER},
    // Authenticated variables need key databases and time stamps this firmware does not keep.
    {AUTHENTICATED_ATTRIBUTES, EFI_UNSUPPORTED, EFI_UNSUPPORTED},
    // Hardware error records would need a store of their own.
    {EFI_VARIABLE_HARDWARE_ERROR_RECORD, EFI_INVALID_PARAMETER, EFI_UNSUPPORTED},
};

// What firmware sets before any image runs (ASCII texts, their terminating 0 included).
struct BUILT_IN_VARIABLE {
  const char16_t* name;
  const char* text;
};
constexpr BUILT_IN_VARIABLE BUILT_IN_VARIABLES[] = {
    {u"PlatformLang", "en-US"},
    {u"PlatformLangCodes", "en-US;en"},
    {u"Lang", "eng"},
    {u"LangCodes", "eng"},
};

struct VARIABLE_SETTINGS {
  std::string file;
  uint64_t max_storage = DEFAULT_MAX_STORAGE;
  uint64_t max_variable = DEFAULT_MAX_VARIABLE;
  uint64_t full_after_bytes = std::numeric_limits<uint64_t>::max();
  Machine preset = Machine::array();
};

struct NUMBER_SETTING {
  const char* key;
  uint64_t VARIABLE_SETTINGS::*member;
  uint64_t most;
};
constexpr NUMBER_SETTING NUMBER_SETTINGS[] = {
    {"max_storage", &VARIABLE_SETTINGS::max_storage, STORE_SIZE_LIMIT},
    {"max_variable", &VARIABLE_SETTINGS::max_variable, STORE_SIZE_LIMIT},
    {"full_after_bytes", &VARIABLE_SETTINGS::full_after_bytes, UINT64_MAX},
};

struct VARIABLE_STATE {
  VARIABLE_STORE volatile_store;
  VARIABLE_STORE nv_store;
  std::string file;  // empty: the non-volatile store lives for the run only
  // Store-full injection: non-volatile writes of the run (names and data) may take this many
  // bytes in all, then fail as a flash store that has filled up. Firmware's own setup is exempt.
  uint64_t full_after_bytes = std::numeric_limits<uint64_t>::max();
  uint64_t nv_bytes_written = 0;
  bool counting_writes = false;
};
VARIABLE_STATE State;

bool IsNonVolatile(UINT32 attributes) { return attributes & EFI_VARIABLE_NON_VOLATILE; }

// Non-volatile and runtime variables must also be reachable by boot services.
bool AccessIsValid(UINT32 attributes) {
  UINT32 access = attributes & ACCESS_ATTRIBUTES;
  return access != 0 && (access & EFI_VARIABLE_BOOTSERVICE_ACCESS);
}

EFI_STATUS RefusedAttributeStatus(UINT32 attributes, bool query) {
  for (const REFUSED_ATTRIBUTES& row : REFUSED)
    if (attributes & row.bits) return query ? row.when_queried : row.when_set;
  return EFI_SUCCESS;
}

bool ReadName(const CHAR16* text, std::u16string* name) {
  name->clear();
  for (size_t i = 0; text[i]; ++i) {
    if (i == NAME_UNIT_LIMIT) return false;
    name->push_back(text[i]);
  }
  return true;
}

VARIABLE_STORE& StoreFor(UINT32 attributes) {
  return IsNonVolatile(attributes) ? State.nv_store : State.volatile_store;
}

const VARIABLE* FindVariable(const VARIABLE_KEY& key) {
  const VARIABLE* found = State.nv_store.Find(key);
  return found ? found : State.volatile_store.Find(key);
}

bool SaveNvStore() {
  if (State.file.empty()) return true;
  std::string problem;
  if (State.nv_store.Save(State.file, &problem)) return true;
  std::fprintf(stderr, "uefi-host: cannot write the variables file \"%s\": %s\n",
               State.file.c_str(), problem.c_str());
  return false;
}

// The key after `key` in the order of GetNextVariableName (nullptr: the first); nullptr past the
// last. False when `key` names no variable.
bool NextKey(const VARIABLE_KEY* key, const VARIABLE_KEY** next) {
  VARIABLE_STORE* const order[] = {&State.nv_store, &State.volatile_store};
  size_t from = 0;
  *next = nullptr;
  if (key) {
    while (from < 2 && !order[from]->Find(*key)) ++from;
    if (from == 2) return false;
    *next = order[from]->Next(key);
    ++from;
  }
  for (; !*next && from < 2; ++from) *next = order[from]->Next(nullptr);
  return true;
}

// ---- Services --------------------------------------------------------------------------------

EFI_STATUS EFIAPI GetVariableService(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                     UINT32* Attributes, UINTN* DataSize, VOID* Data) {
  if (!VariableName || !VendorGuid || !DataSize) return EFI_INVALID_PARAMETER;
  VARIABLE_KEY key{*VendorGuid, {}};
  if (!ReadName(VariableName, &key.name) || key.name.empty()) return EFI_NOT_FOUND;
  const VARIABLE* variable = FindVariable(key);
  if (!variable) return EFI_NOT_FOUND;
  UINTN size = variable->data.size();
  // The probe reports the attributes too, as U-Boot does: callers read them with a size of 0.
  if (Attributes) *Attributes = variable->attributes;
  if (*DataSize < size) {
    *DataSize = size;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (!Data) return EFI_INVALID_PARAMETER;
  std::memcpy(Data, variable->data.data(), size);
  *DataSize = size;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetVariableService(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                     UINT32 Attributes, UINTN DataSize, const VOID* Data) {
  if (!VariableName || !VendorGuid) return EFI_INVALID_PARAMETER;
  VARIABLE_KEY key{*VendorGuid, {}};
  if (!ReadName(VariableName, &key.name) || key.name.empty()) return EFI_INVALID_PARAMETER;
  if (DataSize != 0 && !Data) return EFI_INVALID_PARAMETER;
  EFI_STATUS refused = RefusedAttributeStatus(Attributes, false);
  if (EFI_ERROR(refused)) return refused;

  const bool append = Attributes & EFI_VARIABLE_APPEND_WRITE;
  const UINT32 attributes = Attributes & ~EFI_VARIABLE_APPEND_WRITE;
  const VARIABLE* existing = FindVariable(key);
  if (append && DataSize == 0) return EFI_SUCCESS;  // appending nothing changes nothing

  // A size of 0 or no access attributes deletes, whatever attributes the variable had.
  if (DataSize == 0 || (attributes & ACCESS_ATTRIBUTES) == 0) {
    if (!existing) return EFI_NOT_FOUND;
    bool non_volatile = IsNonVolatile(existing->attributes);
    StoreFor(existing->attributes).Remove(key);
    return non_volatile && !SaveNvStore() ? EFI_DEVICE_ERROR : EFI_SUCCESS;
  }
  if (!AccessIsValid(attributes)) return EFI_INVALID_PARAMETER;
  if (existing && existing->attributes != attributes) return EFI_INVALID_PARAMETER;

  VARIABLE variable{attributes, {}};
  if (append && existing) variable.data = existing->data;
  const UINT8* bytes = static_cast<const UINT8*>(Data);
  variable.data.insert(variable.data.end(), bytes, bytes + DataSize);

  VARIABLE_STORE& store = StoreFor(attributes);
  uint64_t footprint = VARIABLE_STORE::Footprint(key, variable.data.size());
  if (footprint > store.Limits().max_variable) return EFI_INVALID_PARAMETER;
  uint64_t freed = existing ? VARIABLE_STORE::Footprint(key, existing->data.size()) : 0;
  if (store.UsedBytes() - freed + footprint > store.Limits().max_storage)
    return EFI_OUT_OF_RESOURCES;
  const bool non_volatile = IsNonVolatile(attributes);
  if (non_volatile && State.counting_writes) {
    if (footprint > State.full_after_bytes - State.nv_bytes_written) return EFI_OUT_OF_RESOURCES;
    State.nv_bytes_written += footprint;
  }
  store.Put(key, std::move(variable));
  return non_volatile && !SaveNvStore() ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetNextVariableNameService(UINTN* VariableNameSize, CHAR16* VariableName,
                                             EFI_GUID* VendorGuid) {
  if (!VariableNameSize || !VariableName || !VendorGuid) return EFI_INVALID_PARAMETER;
  // The name given must end inside the buffer the size describes.
  const UINTN units = *VariableNameSize / sizeof(CHAR16);
  UINTN length = 0;
  while (length < units && VariableName[length]) ++length;
  if (length == units) return EFI_INVALID_PARAMETER;

  VARIABLE_KEY key{*VendorGuid, std::u16string(VariableName, length)};
  const VARIABLE_KEY* next = nullptr;
  if (!NextKey(length == 0 ? nullptr : &key, &next)) return EFI_INVALID_PARAMETER;
  if (!next) return EFI_NOT_FOUND;
  UINTN needed = (next->name.size() + 1) * sizeof(CHAR16);
  if (*VariableNameSize < needed) {
    *VariableNameSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(VariableName, next->name.c_str(), needed);
  *VendorGuid = next->guid;
  *VariableNameSize = needed;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI QueryVariableInfoService(UINT32 Attributes, UINT64* MaximumVariableStorageSize,
                                           UINT64* RemainingVariableStorageSize,
                                           UINT64* MaximumVariableSize) {
  if (!MaximumVariableStorageSize || !RemainingVariableStorageSize || !MaximumVariableSize)
    return EFI_INVALID_PARAMETER;
  EFI_STATUS refused = RefusedAttributeStatus(Attributes, true);
  if (EFI_ERROR(refused)) return refused;
  if (!AccessIsValid(Attributes)) return EFI_INVALID_PARAMETER;
  const VARIABLE_STORE& store = StoreFor(Attributes);
  const STORE_LIMITS& limits = store.Limits();
  WriteUnaligned<uint64_t>(MaximumVariableStorageSize, limits.max_storage);
  WriteUnaligned<uint64_t>(RemainingVariableStorageSize, store.UsedBytes() < limits.max_storage
                                                           ? limits.max_storage - store.UsedBytes()
                                                           : 0);
  WriteUnaligned<uint64_t>(MaximumVariableSize, limits.max_variable);
  return EFI_SUCCESS;
}

// ---- The machine's "variables" section -------------------------------------------------------

// A JSON number that is a whole number of 0 or more (JSON texts give unsigned ones, built
// documents signed ones).
bool ReadCount(const Machine& value, uint64_t* count) {
  if (value.is_number_unsigned()) {
    *count = value.get<uint64_t>();
    return true;
  }
  if (!value.is_number_integer() || value.get<int64_t>() < 0) return false;
  *count = uint64_t(value.get<int64_t>());
  return true;
}

VARIABLE_SETTINGS ReadSettings(const Machine& machine) {
  VARIABLE_SETTINGS settings;
  if (!machine.is_object() || !machine.contains("variables")) return settings;
  const Machine& section = machine["variables"];
  if (!section.is_object()) FailSetup("machine: \"variables\" must be an object");
  for (const auto& [key, value] : section.items()) {
    const NUMBER_SETTING* number = nullptr;
    for (const NUMBER_SETTING& row : NUMBER_SETTINGS)
      if (key == row.key) number = &row;
    if (number) {
      if (!ReadCount(value, &(settings.*number->member)))
        FailSetup("machine: variables." + key + " must be a number of bytes");
      if (settings.*number->member > number->most)
        FailSetup("machine: variables." + key + " must be at most " + std::to_string(number->most));
    } else if (key == "file") {
      if (!value.is_string() || value.get<std::string>().empty())
        FailSetup("machine: variables.file must be a file name");
      settings.file = MachineRelative(value.get<std::string>());
    } else if (key == "preset") {
      if (!value.is_array()) FailSetup("machine: variables.preset must be a list");
      settings.preset = value;
    } else {
      FailSetup("machine: unknown variables setting " + Quote(key));
    }
  }
  return settings;
}

// The keys of a preset: its data forms, then the rest.
constexpr std::string_view PRESET_DATA_KEYS[] = {"hex", "text", "ascii"};
constexpr std::string_view PRESET_OTHER_KEYS[] = {"name", "guid", "attributes"};

bool IsOneOf(const std::string& key, std::span<const std::string_view> keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::vector<UINT8> AsciiData(const std::string& text) {
  return std::vector<UINT8>(text.c_str(), text.c_str() + text.size() + 1);
}

// A preset's data: "hex" bytes, "text" as UCS-2 with its terminating 0, or "ascii" without one.
std::vector<UINT8> PresetData(const Machine& entry, const std::string& where) {
  std::vector<UINT8> data;
  int forms = 0;
  for (const auto& [key, value] : entry.items()) {
    if (!IsOneOf(key, PRESET_DATA_KEYS)) continue;
    ++forms;
    if (!value.is_string()) FailSetup(where + "." + key + " must be a text");
    std::string text = value.get<std::string>();
    if (key == "ascii") {
      data.assign(text.begin(), text.end());
    } else if (key == "text") {
      std::u16string units = Utf8ToUcs2(text);
      data.resize((units.size() + 1) * sizeof(CHAR16));
      std::memcpy(data.data(), units.c_str(), data.size());
    } else if (!HexToBytes(text, &data)) {
      FailSetup(where + ".hex must be pairs of hex digits");
    }
  }
  if (forms != 1) FailSetup(where + " needs one of \"hex\", \"text\" or \"ascii\"");
  if (data.empty()) FailSetup(where + " has no data");
  return data;
}

void SetAtStart(const VARIABLE_KEY& key, UINT32 attributes, const std::vector<UINT8>& data,
                const std::string& where) {
  EFI_STATUS status = SetVariableService(key.name.c_str(), &key.guid, attributes, data.size(),
                                         data.data());
  if (EFI_ERROR(status)) {
    const char* name = StatusName(status);
    FailSetup(where + " refused: " + (name ? name : "error"));
  }
}

// A preset replaces a built-in variable of the same name; a non-volatile one that the store file
// already holds is left as the last run set it.
void ApplyPreset(const Machine& entry, size_t index) {
  std::string where = "machine: variables.preset[" + std::to_string(index) + "]";
  if (!entry.is_object()) FailSetup(where + " must be an object");
  for (const auto& [key, value] : entry.items())
    if (!IsOneOf(key, PRESET_DATA_KEYS) && !IsOneOf(key, PRESET_OTHER_KEYS))
      FailSetup(where + ": unknown setting " + Quote(key));
  VARIABLE_KEY key{EFI_GLOBAL_VARIABLE, {}};
  if (!entry.contains("name") || !entry["name"].is_string() ||
      entry["name"].get<std::string>().empty())
    FailSetup(where + ".name must be a text");
  key.name = Utf8ToUcs2(entry["name"].get<std::string>());
  if (entry.contains("guid") &&
      (!entry["guid"].is_string() || !TextToGuid(entry["guid"].get<std::string>(), &key.guid)))
    FailSetup(where + ".guid must be a GUID");
  UINT32 attributes = DEFAULT_PRESET_ATTRIBUTES;
  if (entry.contains("attributes")) {
    uint64_t value = 0;
    if (!ReadCount(entry["attributes"], &value) || value > 0xFFFFFFFFu)
      FailSetup(where + ".attributes must be a number");
    attributes = UINT32(value);
  }
  std::vector<UINT8> data = PresetData(entry, where);
  if (const VARIABLE* existing = FindVariable(key)) {
    if (IsNonVolatile(existing->attributes) && IsNonVolatile(attributes)) return;
    StoreFor(existing->attributes).Remove(key);
  }
  SetAtStart(key, attributes, data, where);
}

}  // namespace

void InstallVariableServices(const Machine& machine) {
  VARIABLE_SETTINGS settings = ReadSettings(machine);
  STORE_LIMITS limits{settings.max_storage, settings.max_variable};
  State = VARIABLE_STATE{VARIABLE_STORE(limits), VARIABLE_STORE(limits), settings.file};
  if (!State.file.empty()) {
    std::string problem;
    if (!State.nv_store.Load(State.file, &problem))
      FailSetup(FileMessage("variables file", State.file, problem));
  }
  RuntimeServices.GetVariable = GetVariableService;
  RuntimeServices.SetVariable = SetVariableService;
  RuntimeServices.GetNextVariableName = GetNextVariableNameService;
  RuntimeServices.QueryVariableInfo = QueryVariableInfoService;

  for (const BUILT_IN_VARIABLE& row : BUILT_IN_VARIABLES)
    SetAtStart({EFI_GLOBAL_VARIABLE, row.name}, LANGUAGE_ATTRIBUTES, AsciiData(row.text),
               "firmware variable " + Ucs2ToUtf8(std::u16string(row.name)));
  for (size_t i = 0; i < settings.preset.size(); ++i) ApplyPreset(settings.preset[i], i);
  State.full_after_bytes = settings.full_after_bytes;
  State.counting_writes = true;

  // Registered once per process: tests install the area again and again.
  static bool save_registered = false;
  if (!save_registered) {
    save_registered = true;
    AtShutdown([] { SaveNvStore(); });
  }
  UpdateTableChecksums();
}

}  // namespace hostfw

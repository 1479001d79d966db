// A fake HII database and string protocol for the kit's HII tests, plus the "PlatformLang"
// variable they consult. It parses each package list it is given as a firmware would (list
// header, string packages, SIBT blocks) and answers GetLanguages and GetString from that.
//
// New tests of HII packages and strings use the platform fixture (tests/platform/) over the
// host firmware's HII; this fake stays for what that firmware does not show: U-Boot's refusal
// of skip blocks, and a firmware without a database.
//
// Header-only, as the unit-test build compiles only *_test.cpp files.
//
// Install patches LocateProtocol of a boot-services table and GetVariable of a runtime-services
// table (chaining every other request to the previous members); the destructor restores them.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kit/hii/hii_protocols.h"
#include "kit/memory/record.h"
#include "uefi/boot_services.h"
#include "uefi/protocol/hii.h"
#include "uefi/runtime_services.h"

// Keeps parsed package lists in memory and serves them through two protocol records and two
// patched table members. NewPackageList runs Parse and files the result in lists under a fresh
// handle; GetString and GetLanguages look strings up there, and RemovePackageList erases the
// entry. Protocol calls find the fake through the Owner beside each Protocol, while LocateProtocol
// and GetVariable go through the static installed pointer that Install sets. The switches are read
// during each call, so a test can flip them between calls. The patched tables must outlive the
// fake, because its destructor writes to them.
class FakeHii {
 public:
  // One string package: a single language and its strings by ID. IDs passed over by skip blocks
  // have no entry in the map.
  struct PACKAGE {
    std::string language;
    std::map<EFI_STRING_ID, std::u16string> strings;
  };
  struct PACKAGE_LIST {
    EFI_GUID guid;
    EFI_HANDLE driver;
    std::vector<PACKAGE> packages;
  };

  FakeHii();
  ~FakeHii();
  // Not copyable: both records hold this object's address in Owner, and installed may point to it
  // too.
  FakeHii(const FakeHii&) = delete;
  FakeHii& operator=(const FakeHii&) = delete;

  void Install(EFI_BOOT_SERVICES* boot_services, EFI_RUNTIME_SERVICES* runtime_services);

  // Behaviour switches.
  bool refuse_skip_blocks = false;     // as U-Boot: only UCS-2 string blocks are read
  bool no_database = false;            // LocateProtocol finds neither protocol
  bool has_platform_language = false;  // whether "PlatformLang" exists
  // Has no effect unless has_platform_language is set.
  std::string platform_language;

  // What the fake saw.
  std::map<EFI_HII_HANDLE, PACKAGE_LIST> lists;
  // Counts refused calls too, as the counter goes up before the arguments are checked.
  int new_package_list_calls = 0;
  int remove_package_list_calls = 0;
  int locate_calls = 0;
  std::string last_string_language;  // the Language of the last GetString

  EFI_HII_DATABASE_PROTOCOL* Database() { return &database.Protocol; }
  EFI_HII_STRING_PROTOCOL* Strings() { return &strings.Protocol; }

  // Parses a package list; EFI_SUCCESS and the packages, or the status a database would give.
  EFI_STATUS Parse(const EFI_HII_PACKAGE_LIST_HEADER* list, PACKAGE_LIST* out) const;

 private:
  // Protocol and Owner share one record so that a member given only This can get back to the fake
  // that owns it.
  struct DATABASE_RECORD {
    EFI_HII_DATABASE_PROTOCOL Protocol;
    FakeHii* Owner;
  };
  struct STRING_RECORD {
    EFI_HII_STRING_PROTOCOL Protocol;
    FakeHii* Owner;
  };

  static EFI_STATUS EFIAPI NewPackageList(const EFI_HII_DATABASE_PROTOCOL* This,
                                          const EFI_HII_PACKAGE_LIST_HEADER* PackageList,
                                          EFI_HANDLE DriverHandle, EFI_HII_HANDLE* Handle);
  static EFI_STATUS EFIAPI RemovePackageList(const EFI_HII_DATABASE_PROTOCOL* This,
                                             EFI_HII_HANDLE Handle);
  static EFI_STATUS EFIAPI GetString(const EFI_HII_STRING_PROTOCOL* This, const CHAR8* Language,
                                     EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                                     EFI_STRING String, UINTN* StringSize,
                                     EFI_FONT_INFO** StringFontInfo);
  static EFI_STATUS EFIAPI GetLanguages(const EFI_HII_STRING_PROTOCOL* This,
                                        EFI_HII_HANDLE PackageList, CHAR8* Languages,
                                        UINTN* LanguagesSize);
  static EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID* Protocol, VOID* Registration,
                                          VOID** Interface);
  static EFI_STATUS EFIAPI GetVariable(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                       UINT32* Attributes, UINTN* DataSize, VOID* Data);

  static inline FakeHii* installed = nullptr;  // the table-member thunks have no This
  DATABASE_RECORD database;
  STRING_RECORD strings;
  // Starts above zero, so that no handle is null, and only grows, so that a removed list's handle
  // is not given out again.
  UINTN next_handle = 0x100;
  // Both tables stay null until Install; the destructor takes null as nothing to restore.
  EFI_BOOT_SERVICES* boot_services = nullptr;
  EFI_RUNTIME_SERVICES* runtime_services = nullptr;
  EFI_LOCATE_PROTOCOL previous_locate = nullptr;
  EFI_GET_VARIABLE previous_get_variable = nullptr;
};

namespace fake_hii_detail {

// Copies the bytes out instead of casting the pointer, since a string's text follows a one-byte
// block type and so may start at an odd offset.
template <typename T>
inline T ReadAt(const UINT8* base, size_t offset) {
  T value;
  std::memcpy(&value, base + offset, sizeof(T));
  return value;
}

// Writes a result with the size-probe rule of the HII string protocol.
inline EFI_STATUS ReturnBytes(const void* data, UINTN size, void* buffer, UINTN* buffer_size) {
  if (buffer_size == nullptr) return EFI_INVALID_PARAMETER;
  // The size is compared before the buffer is looked at, so a probe with a null buffer and size 0
  // learns the needed size. A null buffer with a large enough size is an invalid parameter.
  if (*buffer_size < size) {
    *buffer_size = size;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(buffer, data, size);
  *buffer_size = size;
  return EFI_SUCCESS;
}

}  // namespace fake_hii_detail

inline FakeHii::FakeHii() {
  database = {};
  database.Protocol.NewPackageList = NewPackageList;
  database.Protocol.RemovePackageList = RemovePackageList;
  database.Owner = this;
  strings = {};
  strings.Protocol.GetString = GetString;
  strings.Protocol.GetLanguages = GetLanguages;
  strings.Owner = this;
}

inline FakeHii::~FakeHii() {
  ForgetHiiProtocols();
  if (boot_services != nullptr) boot_services->LocateProtocol = previous_locate;
  if (runtime_services != nullptr) runtime_services->GetVariable = previous_get_variable;
  // Cleared only if it still points here, so destroying this fake leaves another one's
  // installation in place.
  if (installed == this) installed = nullptr;
}

inline void FakeHii::Install(EFI_BOOT_SERVICES* boot_services,
                             EFI_RUNTIME_SERVICES* runtime_services) {
  ForgetHiiProtocols();
  installed = this;
  this->boot_services = boot_services;
  // The old member must be saved before it is overwritten: the thunk forwards other GUIDs to it,
  // and the destructor puts it back.
  previous_locate = boot_services->LocateProtocol;
  boot_services->LocateProtocol = LocateProtocol;
  this->runtime_services = runtime_services;
  previous_get_variable = runtime_services->GetVariable;
  runtime_services->GetVariable = GetVariable;
}

// Walks the packages from the end of the list header to the end package, checking each length
// before reading what it covers. On failure out may already hold the GUID and some packages, so
// the caller must drop it, as NewPackageList does with its local copy.
inline EFI_STATUS FakeHii::Parse(const EFI_HII_PACKAGE_LIST_HEADER* list, PACKAGE_LIST* out) const {
  const auto* base = reinterpret_cast<const UINT8*>(list);
  UINT32 list_length = list->PackageLength;
  if (list_length < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) return EFI_INVALID_PARAMETER;
  out->guid = list->PackageListGuid;
  size_t at = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  for (;;) {
    if (at + 4 > list_length) return EFI_INVALID_PARAMETER;  // no end package
    UINT32 word = fake_hii_detail::ReadAt<UINT32>(base, at);
    // The low 24 bits are the length, header included, and the top 8 the type: 0x04000010 is a
    // package of type 4 that is 16 bytes long.
    UINT32 length = word & 0xFFFFFF;
    UINT8 type = static_cast<UINT8>(word >> 24);
    // A length under 4 could not cover the package's own header, and a length of 0 would keep the
    // walk on the same package for ever.
    if (length < 4 || at + length > list_length) return EFI_INVALID_PARAMETER;
    // The end package must close the list exactly. With a 20-byte list header and a 4-byte end
    // package, PackageLength has to be 24; bytes left over make the list invalid.
    if (type == EFI_HII_PACKAGE_END)
      return at + length == list_length ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
    if (type != EFI_HII_PACKAGE_STRINGS) return EFI_UNSUPPORTED;

    const UINT8* package = base + at;
    UINT32 header_size = fake_hii_detail::ReadAt<UINT32>(package, 4);
    UINT32 info_offset = fake_hii_detail::ReadAt<UINT32>(package, 8);
    const size_t language_at = __builtin_offsetof(EFI_HII_STRING_PACKAGE_HDR, Language);
    // The header must leave at least one byte for the language, and the string blocks must start
    // after the header and inside the package.
    if (header_size <= language_at || header_size > length || info_offset < header_size ||
        info_offset >= length)
      return EFI_INVALID_PARAMETER;
    PACKAGE parsed;
    for (size_t i = language_at; i < header_size && package[i] != 0; ++i)
      parsed.language.push_back(static_cast<char>(package[i]));

    // IDs are not stored in the package but follow from block order, starting at 1. A string, a
    // skip of 3 and another string get IDs 1 and 5: the first moves id to 2, the skip to 5.
    EFI_STRING_ID id = 1;
    for (size_t b = info_offset;;) {
      if (b >= length) return EFI_INVALID_PARAMETER;
      UINT8 block = package[b++];
      if (block == EFI_HII_SIBT_END) break;
      if (block == EFI_HII_SIBT_STRING_UCS2) {
        std::u16string text;
        for (;; b += 2) {
          // Checked for every character, so text without a terminator inside its package is
          // refused instead of being read into the next one.
          if (b + 2 > length) return EFI_INVALID_PARAMETER;
          CHAR16 c = fake_hii_detail::ReadAt<CHAR16>(package, b);
          if (c == 0) break;
          text.push_back(c);
        }
        // The loop stops with b still on the terminator; this steps over it to the next block
        // type.
        b += 2;
        parsed.strings[id++] = text;
      } else if ((block == EFI_HII_SIBT_SKIP1 || block == EFI_HII_SIBT_SKIP2) &&
                 !refuse_skip_blocks) {
        size_t count_bytes = block == EFI_HII_SIBT_SKIP1 ? 1 : 2;
        if (b + count_bytes > length) return EFI_INVALID_PARAMETER;
        id +=
            block == EFI_HII_SIBT_SKIP1 ? package[b] : fake_hii_detail::ReadAt<UINT16>(package, b);
        b += count_bytes;
      } else {
        // Reached by block types the fake does not know, and by skip blocks while
        // refuse_skip_blocks is set. The whole list is then refused, not just this block.
        return EFI_INVALID_PARAMETER;
      }
    }
    out->packages.push_back(parsed);
    at += length;
  }
}

inline EFI_STATUS EFIAPI FakeHii::NewPackageList(const EFI_HII_DATABASE_PROTOCOL* This,
                                                 const EFI_HII_PACKAGE_LIST_HEADER* PackageList,
                                                 EFI_HANDLE DriverHandle, EFI_HII_HANDLE* Handle) {
  FakeHii* self = RecordFromProtocol<DATABASE_RECORD>(This)->Owner;
  ++self->new_package_list_calls;
  if (PackageList == nullptr || Handle == nullptr) return EFI_INVALID_PARAMETER;
  // Parsed into a local first, so a refused list leaves lists and next_handle unchanged.
  PACKAGE_LIST parsed;
  EFI_STATUS status = self->Parse(PackageList, &parsed);
  if (EFI_ERROR(status)) return status;
  parsed.driver = DriverHandle;
  auto handle = reinterpret_cast<EFI_HII_HANDLE>(self->next_handle++);
  self->lists[handle] = parsed;
  *Handle = handle;
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI FakeHii::RemovePackageList(const EFI_HII_DATABASE_PROTOCOL* This,
                                                    EFI_HII_HANDLE Handle) {
  FakeHii* self = RecordFromProtocol<DATABASE_RECORD>(This)->Owner;
  ++self->remove_package_list_calls;
  return self->lists.erase(Handle) ? EFI_SUCCESS : EFI_NOT_FOUND;
}

inline EFI_STATUS EFIAPI FakeHii::GetString(const EFI_HII_STRING_PROTOCOL* This,
                                            const CHAR8* Language, EFI_HII_HANDLE PackageList,
                                            EFI_STRING_ID StringId, EFI_STRING String,
                                            UINTN* StringSize, EFI_FONT_INFO** StringFontInfo) {
  FakeHii* self = RecordFromProtocol<STRING_RECORD>(This)->Owner;
  if (Language == nullptr || StringId == 0) return EFI_INVALID_PARAMETER;
  // Recorded before the lookups, so a test also sees the language of a request that finds no list
  // or string.
  self->last_string_language = Language;
  auto list = self->lists.find(PackageList);
  if (list == self->lists.end()) return EFI_NOT_FOUND;
  for (const PACKAGE& package : list->second.packages) {
    // Languages must match exactly. The first package in the language decides: an ID missing there
    // is EFI_NOT_FOUND, even if a later package has the same language.
    if (package.language != Language) continue;
    auto text = package.strings.find(StringId);
    if (text == package.strings.end()) return EFI_NOT_FOUND;
    return fake_hii_detail::ReturnBytes(
        text->second.c_str(), (text->second.size() + 1) * sizeof(CHAR16), String, StringSize);
  }
  return EFI_INVALID_LANGUAGE;
}

inline EFI_STATUS EFIAPI FakeHii::GetLanguages(const EFI_HII_STRING_PROTOCOL* This,
                                               EFI_HII_HANDLE PackageList, CHAR8* Languages,
                                               UINTN* LanguagesSize) {
  FakeHii* self = RecordFromProtocol<STRING_RECORD>(This)->Owner;
  auto list = self->lists.find(PackageList);
  if (list == self->lists.end()) return EFI_NOT_FOUND;
  std::string joined;
  // The separator goes in only once something is there: "en-US" and "fr-FR" give "en-US;fr-FR", 12
  // bytes with the terminator. A list without packages gives an empty string of size 1.
  for (const PACKAGE& package : list->second.packages)
    joined += (joined.empty() ? "" : ";") + package.language;
  return fake_hii_detail::ReturnBytes(joined.c_str(), joined.size() + 1, Languages, LanguagesSize);
}

inline EFI_STATUS EFIAPI FakeHii::LocateProtocol(const EFI_GUID* Protocol, VOID* Registration,
                                                 VOID** Interface) {
  FakeHii* self = installed;
  if (*Protocol == EFI_HII_DATABASE_PROTOCOL_GUID || *Protocol == EFI_HII_STRING_PROTOCOL_GUID) {
    // Counts requests for either HII protocol, including those no_database refuses; other GUIDs
    // are passed on uncounted.
    ++self->locate_calls;
    if (self->no_database) return EFI_NOT_FOUND;
    *Interface = *Protocol == EFI_HII_DATABASE_PROTOCOL_GUID ? static_cast<VOID*>(self->Database())
                                                             : static_cast<VOID*>(self->Strings());
    return EFI_SUCCESS;
  }
  return self->previous_locate ? self->previous_locate(Protocol, Registration, Interface)
                                : EFI_NOT_FOUND;
}

inline EFI_STATUS EFIAPI FakeHii::GetVariable(const CHAR16* VariableName,
                                              const EFI_GUID* VendorGuid, UINT32* Attributes,
                                              UINTN* DataSize, VOID* Data) {
  FakeHii* self = installed;
  // Name and vendor GUID must both match; the same name under another GUID goes to the previous
  // member.
  if (std::u16string(VariableName) == u"PlatformLang" && *VendorGuid == EFI_GLOBAL_VARIABLE) {
    if (!self->has_platform_language) return EFI_NOT_FOUND;
    if (Attributes) *Attributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
    // The size includes the terminator, so "en-US" needs 6 bytes.
    return fake_hii_detail::ReturnBytes(self->platform_language.c_str(),
                                        self->platform_language.size() + 1, Data, DataSize);
  }
  return self->previous_get_variable
             ? self->previous_get_variable(VariableName, VendorGuid, Attributes, DataSize, Data)
             : EFI_NOT_FOUND;
}

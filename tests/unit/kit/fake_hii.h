// A fake HII database and string protocol for the kit's HII tests, plus the "PlatformLang"
// variable they consult. It parses each package list it is given as a firmware would (list
// header, string packages, SIBT blocks) and answers GetLanguages and GetString from that.
//
// Install patches LocateProtocol of a boot-services table and GetVariable of a runtime-services
// table (chaining every other request to the previous members); the destructor restores them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "uefi/boot_services.h"
#include "uefi/protocol/hii.h"
#include "uefi/runtime_services.h"

class FakeHii {
 public:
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
  FakeHii(const FakeHii&) = delete;
  FakeHii& operator=(const FakeHii&) = delete;

  void Install(EFI_BOOT_SERVICES* boot_services, EFI_RUNTIME_SERVICES* runtime_services);

  // Behaviour switches.
  bool refuse_skip_blocks = false;     // as U-Boot: only UCS-2 string blocks are read
  bool no_database = false;            // LocateProtocol finds neither protocol
  bool has_platform_language = false;  // whether "PlatformLang" exists
  std::string platform_language;

  // What the fake saw.
  std::map<EFI_HII_HANDLE, PACKAGE_LIST> lists;
  int new_package_list_calls = 0;
  int remove_package_list_calls = 0;
  int locate_calls = 0;
  std::string last_string_language;  // the Language of the last GetString

  EFI_HII_DATABASE_PROTOCOL* Database() { return &database_.Protocol; }
  EFI_HII_STRING_PROTOCOL* Strings() { return &strings_.Protocol; }

  // Parses a package list; EFI_SUCCESS and the packages, or the status a database would give.
  EFI_STATUS Parse(const EFI_HII_PACKAGE_LIST_HEADER* list, PACKAGE_LIST* out) const;

 private:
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

  DATABASE_RECORD database_;
  STRING_RECORD strings_;
  UINTN next_handle_ = 0x100;
  EFI_BOOT_SERVICES* boot_services_ = nullptr;
  EFI_RUNTIME_SERVICES* runtime_services_ = nullptr;
  EFI_LOCATE_PROTOCOL previous_locate_ = nullptr;
  EFI_GET_VARIABLE previous_get_variable_ = nullptr;
};

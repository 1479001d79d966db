// The handle library's constructor and destructor, and the lookups between protocol GUIDs and
// their short names.
#include "support/handle_parsing/protocol_names.h"

#include "kit/hii/hii_registration.h"
#include "kit/hii/hii_strings.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "support/handle_parsing/handle_numbering.h"
#include "support/handle_parsing/handle_strings.h"
#include "support/shell_layer/build_settings.h"
#include "uefi/boot_services.h"
#include "uefi/protocol/component_name.h"

EFI_HII_HANDLE HandleParsingHiiHandle = nullptr;

namespace {

// The tables in search order; each walk stops at a table's end row.
struct SEARCH_ORDER {
  const PROTOCOL_NAME_ROW* Tables[2];
};

constexpr SEARCH_ORDER SearchOrder() {
  if (SHELL_BUILD_SETTINGS::EXTRA_PROTOCOL_NAMES_FIRST)
    return {{ExtraProtocolNameTable, ProtocolNameTable}};
  return {{ProtocolNameTable, nullptr}};
}

const PROTOCOL_NAME_ROW& UnknownDeviceRow() {
  const PROTOCOL_NAME_ROW* row = ProtocolNameTable;
  while (row->Guid != nullptr) ++row;
  return *row;
}

// Calls Visit on every named row in search order until it answers TRUE; returns that row.
template <typename VISIT>
const PROTOCOL_NAME_ROW* FirstRowWhere(VISIT Visit) {
  for (const PROTOCOL_NAME_ROW* table : SearchOrder().Tables) {
    if (table == nullptr) continue;
    for (const PROTOCOL_NAME_ROW* row = table; row->Guid != nullptr; ++row)
      if (Visit(*row)) return row;
  }
  return nullptr;
}

// A driver name from one of the two component name protocols, which share their layout.
template <typename PROTOCOL>
const CHAR16* NameFromComponentName(EFI_HANDLE DriverHandle, const EFI_GUID& Guid,
                                    const CHAR8* Language) {
  PROTOCOL* names = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(DriverHandle, &Guid, reinterpret_cast<VOID**>(&names),
                                  gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
      names == nullptr)
    return nullptr;
  CHAR16* name = nullptr;
  if (EFI_ERROR(names->GetDriverName(names, Language, &name))) return nullptr;
  return name;
}

}  // namespace

EFI_STATUS HandleLibraryOnLoad(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  HandleParsingHiiHandle =
      RegisterHiiPackageList(HandleStringPackageGuid, ImageHandle, HandleStrings);
  return HandleParsingHiiHandle == nullptr ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS HandleLibraryOnUnload(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  if (HandleParsingHiiHandle != nullptr) UnregisterHiiPackageList(HandleParsingHiiHandle);
  HandleParsingHiiHandle = nullptr;
  ForgetHandleNumbers();
  return EFI_SUCCESS;
}

const PROTOCOL_NAME_ROW* FindProtocolRow(const EFI_GUID* Guid) {
  const PROTOCOL_NAME_ROW* row = nullptr;
  if (Guid != nullptr)
    row = FirstRowWhere(
        [Guid](const PROTOCOL_NAME_ROW& candidate) { return *candidate.Guid == *Guid; });
  return row != nullptr ? row : &UnknownDeviceRow();
}

CHAR16* ProtocolNameOf(const EFI_GUID* Guid, const CHAR8* Language) {
  return FetchHiiString(HandleParsingHiiHandle, FindProtocolRow(Guid)->NameId, Language);
}

CHAR16* DescribeProtocol(EFI_HANDLE Handle, const EFI_GUID* Guid, BOOLEAN Verbose) {
  if (Handle == nullptr || Guid == nullptr) return nullptr;
  PROTOCOL_DESCRIBER describer = FindProtocolRow(Guid)->Describer;
  return describer != nullptr ? describer(Handle, Verbose) : nullptr;
}

EFI_STATUS ProtocolGuidOfName(const CHAR16* Name, const CHAR8* Language, const EFI_GUID** Guid) {
  if (Guid == nullptr) return EFI_INVALID_PARAMETER;
  *Guid = nullptr;
  const PROTOCOL_NAME_ROW* row =
      FirstRowWhere([Name, Language](const PROTOCOL_NAME_ROW& candidate) {
        CHAR16* text = FetchHiiString(HandleParsingHiiHandle, candidate.NameId, Language);
        // Short names are exact: "loadedimage" names nothing.
        BOOLEAN same = text != nullptr && Name != nullptr && WideCompare(text, Name) == 0;
        PoolFree(text);
        return same;
      });
  if (row == nullptr) return EFI_NOT_FOUND;
  *Guid = row->Guid;
  return EFI_SUCCESS;
}

const CHAR16* DriverNameOfHandle(EFI_HANDLE DriverHandle, const CHAR8* Language) {
  // Both protocols are given the same code, as callers pass one language for either.
  const CHAR16* name = NameFromComponentName<EFI_COMPONENT_NAME2_PROTOCOL>(
      DriverHandle, EFI_COMPONENT_NAME2_PROTOCOL_GUID, Language);
  if (name != nullptr) return name;
  return NameFromComponentName<EFI_COMPONENT_NAME_PROTOCOL>(
      DriverHandle, EFI_COMPONENT_NAME_PROTOCOL_GUID, Language);
}

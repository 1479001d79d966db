// A device's name for people: what a driver managing it (or its parent's driver, which made it)
// calls it through its component name, else its device path as text.
#include "Application/Shell/mappings/mappings.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/string/ascii_string.h"
#include "kit/string/wide_string.h"
#include "support/handle_parsing/handle_relations.h"
#include "uefi/protocol/component_name.h"
#include "uefi/protocol/device_path_to_text.h"

namespace {

// The length of a driver's default language in its supported list. Component Name 2 lists
// RFC 4646 tags separated by ";"; the older Component Name packs 3-letter ISO 639-2 codes
// without separators ("engfra"), so its first language is its first three letters.
UINTN DefaultLanguageLength(const CHAR8* Supported, BOOLEAN Iso639) {
  if (Iso639) return AsciiLengthN(Supported, 3);
  UINTN length = 0;
  while (Supported[length] != 0 && Supported[length] != ';') ++length;
  return length;
}

template <typename NAME_PROTOCOL>
EFI_STATUS AskControllerName(NAME_PROTOCOL* Names, BOOLEAN Iso639, EFI_HANDLE Controller,
                             EFI_HANDLE Child, const CHAR8* Language, CHAR16** Name) {
  const CHAR8* supported = Names->SupportedLanguages != nullptr ? Names->SupportedLanguages : "";
  PoolHolder<CHAR8> language(
      Language != nullptr ? AsciiDuplicate(Language)
                          : AsciiDuplicateN(supported, DefaultLanguageLength(supported, Iso639)));
  if (!language) return EFI_OUT_OF_RESOURCES;
  CHAR16* name = nullptr;
  if (EFI_ERROR(Names->GetControllerName(Names, Controller, Child, language.Get(), &name)) ||
      name == nullptr)
    return EFI_NOT_FOUND;
  *Name = name;
  return EFI_SUCCESS;
}

// The name Driver gives Controller (or Child on it), through Component Name 2 or else Component
// Name. *Name is the driver's text, not a copy.
EFI_STATUS NameFromDriver(EFI_HANDLE Driver, EFI_HANDLE Controller, EFI_HANDLE Child,
                          const CHAR8* Language, CHAR16** Name) {
  VOID* protocol = nullptr;
  if (!EFI_ERROR(gBS->OpenProtocol(Driver, &EFI_COMPONENT_NAME2_PROTOCOL_GUID, &protocol,
                                   gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return AskControllerName(static_cast<EFI_COMPONENT_NAME2_PROTOCOL*>(protocol), FALSE,
                             Controller, Child, Language, Name);
  if (!EFI_ERROR(gBS->OpenProtocol(Driver, &EFI_COMPONENT_NAME_PROTOCOL_GUID, &protocol,
                                   gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return AskControllerName(static_cast<EFI_COMPONENT_NAME_PROTOCOL*>(protocol), TRUE, Controller,
                             Child, Language, Name);
  return EFI_NOT_FOUND;
}

// The first name that a driver managing Controller gives it (Child NULL) or Child.
EFI_STATUS NameFromManagingDrivers(EFI_HANDLE Controller, EFI_HANDLE Child, const CHAR8* Language,
                                   CHAR16** Name) {
  UINTN count = 0;
  EFI_HANDLE* drivers = nullptr;
  if (EFI_ERROR(HandlesWithRoles(nullptr, Controller,
                                 HANDLE_ROLE_DRIVER_BINDING | HANDLE_ROLE_MANAGING_DRIVER, &count,
                                 &drivers)))
    return EFI_NOT_FOUND;
  PoolHolder<EFI_HANDLE> held(drivers);
  for (UINTN i = 0; i < count; ++i) {
    EFI_STATUS status = NameFromDriver(drivers[i], Controller, Child, Language, Name);
    if (status != EFI_NOT_FOUND) return status;
  }
  return EFI_NOT_FOUND;
}

// The device's own drivers first; then the drivers of its parents, which name it as their child.
EFI_STATUS NameFromComponentNames(EFI_HANDLE Device, const CHAR8* Language, CHAR16** Name) {
  EFI_STATUS status = NameFromManagingDrivers(Device, nullptr, Language, Name);
  if (status != EFI_NOT_FOUND) return status;
  UINTN count = 0;
  EFI_HANDLE* parents = nullptr;
  if (EFI_ERROR(HandlesWithRoles(nullptr, Device, HANDLE_ROLE_PARENT, &count, &parents)))
    return EFI_NOT_FOUND;
  PoolHolder<EFI_HANDLE> held(parents);
  for (UINTN i = 0; i < count; ++i) {
    status = NameFromManagingDrivers(parents[i], Device, Language, Name);
    if (status != EFI_NOT_FOUND) return status;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS NameFromDevicePath(EFI_HANDLE Device, CHAR16** Name) {
  VOID* to_text = nullptr;
  VOID* path = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, nullptr, &to_text)) ||
      EFI_ERROR(gBS->OpenProtocol(Device, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path, gImageHandle,
                                  nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return EFI_NOT_FOUND;
  auto* converter = static_cast<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL*>(to_text);
  *Name =
      converter->ConvertDevicePathToText(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path), TRUE, TRUE);
  // A converter that could make no text ran out of memory; that is no name to report success on.
  return *Name != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

}  // namespace

EFI_STATUS EFIAPI GetDeviceName(EFI_HANDLE DeviceHandle, EFI_SHELL_DEVICE_NAME_FLAGS Flags,
                                const CHAR8* Language, CHAR16** BestDeviceName) {
  const EFI_SHELL_DEVICE_NAME_FLAGS known =
      EFI_DEVICE_NAME_USE_COMPONENT_NAME | EFI_DEVICE_NAME_USE_DEVICE_PATH;
  if (BestDeviceName == nullptr || DeviceHandle == nullptr || (Flags & known) == 0)
    return EFI_INVALID_PARAMETER;
  *BestDeviceName = nullptr;
  if ((Flags & EFI_DEVICE_NAME_USE_COMPONENT_NAME) != 0) {
    CHAR16* name = nullptr;
    EFI_STATUS status = NameFromComponentNames(DeviceHandle, Language, &name);
    if (status == EFI_SUCCESS) {
      *BestDeviceName = WideDuplicate(name);
      return *BestDeviceName != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
    }
    if (status != EFI_NOT_FOUND) return status;
  }
  if ((Flags & EFI_DEVICE_NAME_USE_DEVICE_PATH) == 0) return EFI_NOT_FOUND;
  return NameFromDevicePath(DeviceHandle, BestDeviceName);
}

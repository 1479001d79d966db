// The storage drivers' component name 2 protocol: the driver's name, and the names of the
// controllers it manages and of the children it made on them.
#include <cstring>

#include "hostfw/handles/handle_database.h"
#include "hostfw/memory/memory.h"
#include "hostfw/storage/storage_driver_records.h"

namespace hostfw::storage_drivers {
namespace {

// Callers pass either the bare language or the platform's full tag.
constexpr char SUPPORTED_LANGUAGES[] = "en;en-US";

// Whether `language` is one of the supported entries, exactly as written there.
bool IsSupported(const CHAR8* language) {
  size_t length = std::strlen(language);
  // Walks the list one entry at a time. Comparing the lengths first makes the match exact: "en"
  // matches the first entry, while "en-U", an empty string or the whole "en;en-US" matches none.
  for (const char* entry = SUPPORTED_LANGUAGES; *entry != 0;) {
    const char* end = std::strchr(entry, ';');
    size_t entry_length = end ? size_t(end - entry) : std::strlen(entry);
    if (entry_length == length && std::strncmp(entry, language, length) == 0) return true;
    // The semicolon is stepped over only when there is one. After the last entry the pointer must
    // land on the terminator, or the loop would run past the array.
    entry += entry_length + (end ? 1 : 0);
  }
  return false;
}

EFI_STATUS EFIAPI GetDriverName(EFI_COMPONENT_NAME2_PROTOCOL* This, const CHAR8* Language,
                                CHAR16** DriverNameOut) {
  STORAGE_DRIVER driver = DriverOfNames(This);
  // STORAGE_DRIVER_COUNT is no driver: it stands for a This that DriverOfNames does not know, and
  // must be turned away before the value is used as a driver.
  if (driver == STORAGE_DRIVER_COUNT || Language == nullptr || DriverNameOut == nullptr)
    return EFI_INVALID_PARAMETER;
  if (!IsSupported(Language)) return EFI_UNSUPPORTED;
  *DriverNameOut = const_cast<CHAR16*>(DriverName(driver));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetControllerName(EFI_COMPONENT_NAME2_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                    EFI_HANDLE ChildHandle, const CHAR8* Language,
                                    CHAR16** ControllerName) {
  STORAGE_DRIVER driver = DriverOfNames(This);
  if (driver == STORAGE_DRIVER_COUNT || !IsValidHandle(ControllerHandle) ||
      (ChildHandle != nullptr && !IsValidHandle(ChildHandle)) || Language == nullptr ||
      ControllerName == nullptr)
    return EFI_INVALID_PARAMETER;
  const MANAGED_CONTROLLER* managed = ManagedBy(driver, ControllerHandle);
  if (managed == nullptr || !IsSupported(Language)) return EFI_UNSUPPORTED;
  // Without a child the controller's own name is the answer. With one, the name starts as null and
  // only a matching entry among the children sets it, so a child that is not recorded on this
  // controller ends in EFI_UNSUPPORTED.
  const CHAR16* name = ChildHandle == nullptr ? managed->name : nullptr;
  for (const auto& [child, child_name] : managed->children)
    if (ChildHandle != nullptr && child == ChildHandle) name = child_name;
  if (name == nullptr) return EFI_UNSUPPORTED;
  *ControllerName = const_cast<CHAR16*>(name);
  return EFI_SUCCESS;
}

}  // namespace

EFI_COMPONENT_NAME2_PROTOCOL* NewComponentName() {
  auto* names = static_cast<EFI_COMPONENT_NAME2_PROTOCOL*>(
      ArenaAllocateZeroed(sizeof(EFI_COMPONENT_NAME2_PROTOCOL)));
  auto* languages = static_cast<CHAR8*>(ArenaAllocate(sizeof SUPPORTED_LANGUAGES));
  if (names == nullptr || languages == nullptr) return nullptr;
  // sizeof counts the terminator too, so 9 bytes are copied for the 8 characters.
  std::memcpy(languages, SUPPORTED_LANGUAGES, sizeof SUPPORTED_LANGUAGES);
  *names = {GetDriverName, GetControllerName, languages};
  return names;
}

}  // namespace hostfw::storage_drivers

// The HII database protocol: package lists added, updated, removed, listed and exported, with
// package notifications; keyboard layouts are not kept. InstallHii puts it and the string
// protocol (hii_string.cpp) on one handle.
//
// HII handles are small firmware-owned blocks in the arena, never freed, so a removed list's
// handle can never come back as another list's.
#include <cstring>
#include <memory>

#include "hostfw/firmware.h"
#include "hostfw/hii/hii_packages.h"
#include "hostfw/memory/memory.h"

namespace hostfw::hii {
namespace {

// Keeps the registered package lists in one static State and calls back whoever asked to hear
// about them. A list arrives as bytes, which ReadPackageList checks and splits; from then on
// callers name it by its handle, and FindPackageList turns that back into the list. Adding,
// removing, updating and exporting finish their work on State first and call NotifyEach last,
// because a callback may enter the same services again. InstallHii empties State and publishes the
// service table, through which callers reach the rest.
constexpr EFI_HII_DATABASE_NOTIFY_TYPE ALL_NOTIFY_TYPES =
    EFI_HII_DATABASE_NOTIFY_NEW_PACK | EFI_HII_DATABASE_NOTIFY_REMOVE_PACK |
    EFI_HII_DATABASE_NOTIFY_EXPORT_PACK | EFI_HII_DATABASE_NOTIFY_ADD_PACK;

// One registration. The handle is what the caller later unregisters with, and types is a bit mask,
// so a single record can ask for several kinds of event.
struct NOTIFY_RECORD {
  EFI_HANDLE handle;
  UINT8 package_type;
  EFI_GUID guid;  // GUID packages only
  EFI_HII_DATABASE_NOTIFY function;
  EFI_HII_DATABASE_NOTIFY_TYPE types;
};

// Lists are held by pointer so that a PACKAGE_LIST stays at its address while the vector grows; a
// pointer from FindPackageList holds until that list is removed.
struct DATABASE_STATE {
  std::vector<std::unique_ptr<PACKAGE_LIST>> lists;  // in the order they were added
  std::vector<NOTIFY_RECORD> notifies;
};
DATABASE_STATE State;

// Only the address matters, as a unique name. The result is null when the arena has no room, so
// callers check it before they store anything.
void* NewOpaqueHandle() { return ArenaAllocateZeroed(sizeof(UINT64)); }

bool SameGuid(const EFI_GUID& left, const EFI_GUID& right) {
  return std::memcmp(&left, &right, sizeof(EFI_GUID)) == 0;
}

// The result points into the package's own bytes and lives no longer than they do. The cast relies
// on ReadPackageList having refused GUID packages too short for their header.
const EFI_GUID* PackageGuid(const PACKAGE& package) {
  if (package.type != EFI_HII_PACKAGE_TYPE_GUID) return nullptr;
  return &reinterpret_cast<const EFI_HII_GUID_PACKAGE_HDR*>(package.bytes.data())->Guid;
}

// Whether a package is what a (type, GUID) filter asks for; the GUID counts for GUID packages.
bool PackageMatches(const PACKAGE& package, UINT8 type, const EFI_GUID* guid) {
  if (package.type != type) return false;
  return type != EFI_HII_PACKAGE_TYPE_GUID || SameGuid(*PackageGuid(package), *guid);
}

// A filter names a GUID exactly when it asks for GUID packages.
bool FilterIsValid(UINT8 type, const EFI_GUID* guid) {
  return (type == EFI_HII_PACKAGE_TYPE_GUID) == (guid != nullptr);
}

// Calls the registered functions for each package. They may call the database themselves, so
// they see copies: of the packages and of the registrations.
void NotifyEach(EFI_HII_DATABASE_NOTIFY_TYPE kind, EFI_HII_HANDLE handle,
                std::vector<PACKAGE> packages) {
  for (const PACKAGE& package : packages) {
    // Copied afresh for each package: a callback that registers or unregisters does not disturb
    // the loop below, and its change counts from the next package on.
    std::vector<NOTIFY_RECORD> notifies = State.notifies;
    auto* header = reinterpret_cast<const EFI_HII_PACKAGE_HEADER*>(package.bytes.data());
    for (const NOTIFY_RECORD& record : notifies)
      if ((record.types & kind) && PackageMatches(package, record.package_type, &record.guid))
        record.function(package.type, PackageGuid(package), header, handle, kind);
  }
}

// ---- Services --------------------------------------------------------------------------------

EFI_STATUS EFIAPI NewPackageListService(const EFI_HII_DATABASE_PROTOCOL*,
                                        const EFI_HII_PACKAGE_LIST_HEADER* PackageList,
                                        EFI_HANDLE DriverHandle, EFI_HII_HANDLE* Handle) {
  if (!PackageList || !Handle) return EFI_INVALID_PARAMETER;
  auto list = std::make_unique<PACKAGE_LIST>();
  // Parsed into a list that State does not hold yet, so malformed input leaves the database as it
  // was.
  if (!ReadPackageList(PackageList, &list->packages)) return EFI_INVALID_PARAMETER;
  list->guid = PackageList->PackageListGuid;
  list->driver = DriverHandle;
  // A driver registers a list once; another image (a second shell) may register the same list.
  for (const auto& other : State.lists)
    if (SameGuid(other->guid, list->guid) && other->driver == DriverHandle)
      return EFI_INVALID_PARAMETER;
  // Allocated before the list is stored, so running out of room also changes nothing. Stored lists
  // therefore have a handle that is not null.
  list->handle = NewOpaqueHandle();
  if (!list->handle) return EFI_OUT_OF_RESOURCES;
  *Handle = list->handle;
  State.lists.push_back(std::move(list));
  // The packages are passed by value, so a callback may remove this very list while the others are
  // still being told about it.
  NotifyEach(EFI_HII_DATABASE_NOTIFY_NEW_PACK, *Handle, State.lists.back()->packages);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RemovePackageListService(const EFI_HII_DATABASE_PROTOCOL*,
                                           EFI_HII_HANDLE Handle) {
  for (auto it = State.lists.begin(); it != State.lists.end(); ++it) {
    if ((*it)->handle != Handle) continue;
    // The packages are taken out and the list erased before anyone is told. Callbacks then find
    // the handle already gone, and the iterator is not used after they may have changed the
    // vector.
    std::vector<PACKAGE> packages = std::move((*it)->packages);
    State.lists.erase(it);
    NotifyEach(EFI_HII_DATABASE_NOTIFY_REMOVE_PACK, Handle, std::move(packages));
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

// Every package of the new list replaces the list's packages of its type (and GUID).
EFI_STATUS EFIAPI UpdatePackageListService(const EFI_HII_DATABASE_PROTOCOL*, EFI_HII_HANDLE Handle,
                                           const EFI_HII_PACKAGE_LIST_HEADER* PackageList) {
  if (!PackageList) return EFI_INVALID_PARAMETER;
  PACKAGE_LIST* list = FindPackageList(Handle);
  if (!list) return EFI_NOT_FOUND;
  // Read into a separate vector first, so a malformed update leaves the old packages in place.
  std::vector<PACKAGE> incoming;
  if (!ReadPackageList(PackageList, &incoming)) return EFI_INVALID_PARAMETER;
  std::vector<PACKAGE> removed, kept;
  for (PACKAGE& package : list->packages) {
    // A match goes by type alone except for GUID packages. With two string packages and one GUID
    // package A in the list, an update holding one string package removes both string packages,
    // whatever their languages, keeps A, and puts the new one at the end.
    bool replaced = false;
    for (const PACKAGE& update : incoming)
      replaced = replaced || PackageMatches(package, update.type, PackageGuid(update));
    (replaced ? removed : kept).push_back(std::move(package));
  }
  list->packages = std::move(kept);
  // Copied, not moved, because incoming is still needed for the ADD_PACK calls. From here on list
  // is not touched, since a REMOVE_PACK callback may remove it.
  list->packages.insert(list->packages.end(), incoming.begin(), incoming.end());
  NotifyEach(EFI_HII_DATABASE_NOTIFY_REMOVE_PACK, Handle, std::move(removed));
  NotifyEach(EFI_HII_DATABASE_NOTIFY_ADD_PACK, Handle, std::move(incoming));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ListPackageListsService(const EFI_HII_DATABASE_PROTOCOL*, UINT8 PackageType,
                                          const EFI_GUID* PackageGuid, UINTN* HandleBufferLength,
                                          EFI_HII_HANDLE* Handle) {
  // A null Handle is accepted with a length of zero, which is how a caller asks for the size it
  // needs.
  if (!HandleBufferLength || (*HandleBufferLength > 0 && !Handle)) return EFI_INVALID_PARAMETER;
  if (!FilterIsValid(PackageType, PackageGuid)) return EFI_INVALID_PARAMETER;
  std::vector<EFI_HII_HANDLE> found;
  for (const auto& list : State.lists) {
    // Every list ends with an end package, so asking for that type lists them all.
    bool matches = PackageType == EFI_HII_PACKAGE_TYPE_ALL || PackageType == EFI_HII_PACKAGE_END;
    for (const PACKAGE& package : list->packages)
      matches = matches || PackageMatches(package, PackageType, PackageGuid);
    if (matches) found.push_back(list->handle);
  }
  // Checked before the size, so a filter without matches gives EFI_NOT_FOUND even to a caller that
  // only asks for the length.
  if (found.empty()) return EFI_NOT_FOUND;
  UINTN needed = found.size() * sizeof(EFI_HII_HANDLE);
  if (*HandleBufferLength < needed) {
    *HandleBufferLength = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  // Handle cannot be null here: at least one match makes needed positive, and a positive length
  // was refused above without a buffer.
  std::memcpy(Handle, found.data(), needed);
  *HandleBufferLength = needed;
  return EFI_SUCCESS;
}

// A NULL handle exports every list, one after another.
EFI_STATUS EFIAPI ExportPackageListsService(const EFI_HII_DATABASE_PROTOCOL*, EFI_HII_HANDLE Handle,
                                            UINTN* BufferSize,
                                            EFI_HII_PACKAGE_LIST_HEADER* Buffer) {
  if (!BufferSize || (*BufferSize > 0 && !Buffer)) return EFI_INVALID_PARAMETER;
  std::vector<const PACKAGE_LIST*> lists;
  if (Handle) {
    const PACKAGE_LIST* list = FindPackageList(Handle);
    if (!list) return EFI_NOT_FOUND;
    lists.push_back(list);
  } else {
    for (const auto& list : State.lists) lists.push_back(list.get());
  }
  // The whole export is built first, so a short buffer gets the exact total size and no partial
  // data.
  std::vector<UINT8> bytes;
  for (const PACKAGE_LIST* list : lists) {
    std::vector<UINT8> exported = ExportPackageList(*list);
    bytes.insert(bytes.end(), exported.begin(), exported.end());
  }
  if (*BufferSize < bytes.size()) {
    *BufferSize = bytes.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  // With a null Handle and an empty database there is nothing to copy and Buffer may be null; the
  // call succeeds with size 0.
  if (!bytes.empty()) std::memcpy(Buffer, bytes.data(), bytes.size());
  *BufferSize = bytes.size();
  // Handles and packages are copied for all lists before the first callback runs, since a callback
  // that removes a list would leave the pointers in lists dangling.
  std::vector<std::pair<EFI_HII_HANDLE, std::vector<PACKAGE>>> exported;
  for (const PACKAGE_LIST* list : lists) exported.emplace_back(list->handle, list->packages);
  for (auto& [handle, packages] : exported)
    NotifyEach(EFI_HII_DATABASE_NOTIFY_EXPORT_PACK, handle, std::move(packages));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RegisterPackageNotifyService(const EFI_HII_DATABASE_PROTOCOL*, UINT8 PackageType,
                                               const EFI_GUID* PackageGuid,
                                               EFI_HII_DATABASE_NOTIFY PackageNotifyFn,
                                               EFI_HII_DATABASE_NOTIFY_TYPE NotifyType,
                                               EFI_HANDLE* NotifyHandle) {
  // The mask must name at least one known kind and nothing else: NEW_PACK and REMOVE_PACK together
  // pass, while 0 or a bit outside ALL_NOTIFY_TYPES is refused.
  if (!PackageNotifyFn || !NotifyHandle || !FilterIsValid(PackageType, PackageGuid) ||
      NotifyType == 0 || (NotifyType & ~ALL_NOTIFY_TYPES))
    return EFI_INVALID_PARAMETER;
  NOTIFY_RECORD record{NewOpaqueHandle(), PackageType, {}, PackageNotifyFn, NotifyType};
  if (!record.handle) return EFI_OUT_OF_RESOURCES;
  // For other package types the GUID stays zero, and PackageMatches does not look at it.
  if (PackageGuid) record.guid = *PackageGuid;
  State.notifies.push_back(record);
  *NotifyHandle = record.handle;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UnregisterPackageNotifyService(const EFI_HII_DATABASE_PROTOCOL*,
                                                 EFI_HANDLE NotificationHandle) {
  for (auto it = State.notifies.begin(); it != State.notifies.end(); ++it) {
    if (it->handle != NotificationHandle) continue;
    State.notifies.erase(it);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI FindKeyboardLayoutsService(EFI_HII_DATABASE_PROTOCOL*,
                                             UINT16* KeyGuidBufferLength, EFI_GUID*) {
  // No layouts are stored, so a well-formed request finds nothing; only the missing length pointer
  // is told apart. The next two services answer in the same way.
  return KeyGuidBufferLength ? EFI_NOT_FOUND : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI GetKeyboardLayoutService(const EFI_HII_DATABASE_PROTOCOL*, const EFI_GUID*,
                                           UINT16* KeyboardLayoutLength, EFI_HII_KEYBOARD_LAYOUT*) {
  return KeyboardLayoutLength ? EFI_NOT_FOUND : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI SetKeyboardLayoutService(const EFI_HII_DATABASE_PROTOCOL*,
                                           const EFI_GUID* KeyGuid) {
  return KeyGuid ? EFI_NOT_FOUND : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI GetPackageListHandleService(const EFI_HII_DATABASE_PROTOCOL*,
                                              EFI_HII_HANDLE PackageListHandle,
                                              EFI_HANDLE* DriverHandle) {
  const PACKAGE_LIST* list = FindPackageList(PackageListHandle);
  // An unknown handle is EFI_INVALID_PARAMETER here, unlike the remove, update and export
  // services, which answer EFI_NOT_FOUND.
  if (!list || !DriverHandle) return EFI_INVALID_PARAMETER;
  *DriverHandle = list->driver;
  return EFI_SUCCESS;
}

// The entries are matched by position, so their order must stay that of the protocol structure's
// members.
EFI_HII_DATABASE_PROTOCOL DatabaseProtocol = {
    NewPackageListService,          RemovePackageListService,    UpdatePackageListService,
    ListPackageListsService,        ExportPackageListsService,   RegisterPackageNotifyService,
    UnregisterPackageNotifyService, FindKeyboardLayoutsService,  GetKeyboardLayoutService,
    SetKeyboardLayoutService,       GetPackageListHandleService,
};

}  // namespace

PACKAGE_LIST* FindPackageList(EFI_HII_HANDLE handle) {
  // Stored handles are not null, so null can be answered without a search.
  if (!handle) return nullptr;
  for (const auto& list : State.lists)
    if (list->handle == handle) return list.get();
  return nullptr;
}

}  // namespace hostfw::hii

namespace hostfw {

void InstallHii() {
  // A repeated call starts from an empty database: earlier lists and registrations are dropped and
  // their handles no longer match anything.
  hii::State = hii::DATABASE_STATE{};
  // A null handle makes the firmware create a new one, and the null at the end of the call closes
  // the list of GUID and interface pairs.
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = BootServices.InstallMultipleProtocolInterfaces(
      &handle, &EFI_HII_DATABASE_PROTOCOL_GUID, &hii::DatabaseProtocol,
      &EFI_HII_STRING_PROTOCOL_GUID, &hii::StringProtocol, nullptr);
  if (EFI_ERROR(status)) FailSetup("cannot install the HII database and string protocols");
}

}  // namespace hostfw

#include "kit/hii/hii_registration.h"

#include "kit/hii/hii_protocols.h"
#include "kit/memory/pool.h"

namespace {

EFI_HII_HANDLE AddPackageList(EFI_HII_DATABASE_PROTOCOL* database, const EFI_GUID& guid,
                              EFI_HANDLE device, const HII_STRING_TABLE& strings,
                              HII_GAP_FILL gaps) {
  EFI_HII_PACKAGE_LIST_HEADER* list = BuildHiiStringPackageList(guid, strings, gaps, nullptr);
  if (list == nullptr) return nullptr;
  EFI_HII_HANDLE handle = nullptr;
  // The database keeps its own copy of the packages.
  if (EFI_ERROR(database->NewPackageList(database, list, device, &handle))) handle = nullptr;
  PoolFree(list);
  return handle;
}

}  // namespace

EFI_HII_HANDLE RegisterHiiPackageList(const EFI_GUID& PackageListGuid, EFI_HANDLE DeviceHandle,
                                      const HII_STRING_TABLE& Strings) {
  EFI_HII_DATABASE_PROTOCOL* database = LocateHiiDatabase();
  if (database == nullptr || !IsHiiStringTableOrdered(Strings)) return nullptr;
  EFI_HII_HANDLE handle =
      AddPackageList(database, PackageListGuid, DeviceHandle, Strings, HII_GAPS_AS_SKIP_BLOCKS);
  // U-Boot's database reads UCS-2 string blocks only and refuses a package with skip blocks;
  // the same ids then go in as empty strings.
  if (handle == nullptr && HiiStringTableHasGaps(Strings))
    handle =
        AddPackageList(database, PackageListGuid, DeviceHandle, Strings, HII_GAPS_AS_EMPTY_STRINGS);
  return handle;
}

EFI_STATUS UnregisterHiiPackageList(EFI_HII_HANDLE HiiHandle) {
  if (HiiHandle == nullptr) return EFI_INVALID_PARAMETER;
  EFI_HII_DATABASE_PROTOCOL* database = LocateHiiDatabase();
  if (database == nullptr) return EFI_NOT_FOUND;
  return database->RemovePackageList(database, HiiHandle);
}

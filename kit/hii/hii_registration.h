// Adding and removing a command set's string package list.
#pragma once
#include "kit/hii/string_package.h"
#include "uefi/base.h"
#include "uefi/protocol/hii.h"

// Builds the table's package list (see string_package.h) and adds it to the HII database under
// PackageListGuid, with DeviceHandle as its driver handle. Returns the new HII handle, or NULL
// when there is no database, the table is not ordered, memory is short or the database refuses.
EFI_HII_HANDLE RegisterHiiPackageList(const EFI_GUID& PackageListGuid, EFI_HANDLE DeviceHandle,
                                      const HII_STRING_TABLE& Strings);
// Removes a package list added by RegisterHiiPackageList; NULL is ignored.
EFI_STATUS UnregisterHiiPackageList(EFI_HII_HANDLE HiiHandle);

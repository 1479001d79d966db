#include "kit/hii/hii_protocols.h"

#include "kit/platform_globals.h"

namespace {

// An interface and the boot-services table it was found through, so that a new table (a fake
// of a later test) is never answered with an interface of the old one.
struct CACHED_PROTOCOL {
  const EFI_BOOT_SERVICES* FoundThrough;
  VOID* Interface;
};

CACHED_PROTOCOL gHiiDatabase;
CACHED_PROTOCOL gHiiString;

VOID* LocateCached(CACHED_PROTOCOL& cache, const EFI_GUID& guid) {
  if (gBS == nullptr) return nullptr;
  if (cache.FoundThrough == gBS && cache.Interface != nullptr) return cache.Interface;
  VOID* interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&guid, nullptr, &interface))) interface = nullptr;
  cache = {gBS, interface};
  return interface;
}

}  // namespace

EFI_HII_DATABASE_PROTOCOL* LocateHiiDatabase() {
  return static_cast<EFI_HII_DATABASE_PROTOCOL*>(
      LocateCached(gHiiDatabase, EFI_HII_DATABASE_PROTOCOL_GUID));
}

EFI_HII_STRING_PROTOCOL* LocateHiiString() {
  return static_cast<EFI_HII_STRING_PROTOCOL*>(
      LocateCached(gHiiString, EFI_HII_STRING_PROTOCOL_GUID));
}

void ForgetHiiProtocols() {
  gHiiDatabase = {};
  gHiiString = {};
}

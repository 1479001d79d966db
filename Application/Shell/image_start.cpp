#include "Application/Shell/image_start.h"

// filled in when starting images is built
EFI_STATUS EFIAPI Execute(EFI_HANDLE*, const CHAR16*, CHAR16**, EFI_STATUS*) {
  return EFI_UNSUPPORTED;
}

// filled in when starting images is built
EFI_STATUS StartImageWithArguments(EFI_HANDLE*, const EFI_DEVICE_PATH_PROTOCOL*, const CHAR16*,
                                   CHAR16**, EFI_STATUS*) {
  return EFI_UNSUPPORTED;
}

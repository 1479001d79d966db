#include "Application/Shell/image_start.h"

// filled in when starting images is built
EFI_STATUS EFIAPI Execute(EFI_HANDLE*, const CHAR16*, CHAR16**, EFI_STATUS*) {
  return EFI_UNSUPPORTED;
}

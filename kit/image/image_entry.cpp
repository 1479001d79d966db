// The image's entry point: record the platform holders, run the library constructors in table
// order, the main function, then the destructors of the libraries that were constructed, last
// first. A failing constructor stops the start: the image returns its status after undoing the
// libraries already constructed.
#include "kit/image/image_entry.h"
#include "kit/platform_globals.h"

extern "C" EFI_STATUS EFIAPI EfiMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  SetPlatformHolders(ImageHandle, SystemTable);

  UINTN constructed = 0;
  EFI_STATUS status = EFI_SUCCESS;
  for (; constructed < ImageLibraryCount; ++constructed) {
    const IMAGE_LIBRARY& library = ImageLibraries[constructed];
    if (library.Constructor == nullptr) continue;
    status = library.Constructor(ImageHandle, SystemTable);
    if (EFI_ERROR(status)) break;
  }
  if (!EFI_ERROR(status)) status = ImageMain(ImageHandle, SystemTable);

  while (constructed > 0) {
    const IMAGE_LIBRARY& library = ImageLibraries[--constructed];
    if (library.Destructor != nullptr) library.Destructor(ImageHandle, SystemTable);
  }
  return status;
}

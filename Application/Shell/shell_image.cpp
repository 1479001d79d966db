// The shell image's library table and main function.
//
// Scaffolding until the shell core lands: the image only says that it started.
#include "kit/image/image_entry.h"
#include "uefi/protocol/simple_text_output.h"

const IMAGE_LIBRARY ImageLibraries[] = {
    {"shell", nullptr, nullptr},
};
const UINTN ImageLibraryCount = sizeof(ImageLibraries) / sizeof(ImageLibraries[0]);

EFI_STATUS ImageMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  SystemTable->ConOut->OutputString(SystemTable->ConOut,
                                    const_cast<CHAR16*>(u"UEFI Shell image started\r\n"));
  return EFI_SUCCESS;
}

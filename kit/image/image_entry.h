// What an EFI image built with the kit provides to the entry glue.
#pragma once
#include "uefi/base.h"
#include "uefi/system_table.h"

typedef EFI_STATUS (*IMAGE_LIBRARY_HOOK)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// One library of the image: its constructor runs before the main function, its destructor after,
// in reverse order. Either hook may be null.
struct IMAGE_LIBRARY {
  const char* Name;
  IMAGE_LIBRARY_HOOK Constructor;
  IMAGE_LIBRARY_HOOK Destructor;
};

// Each image defines these three.
extern const IMAGE_LIBRARY ImageLibraries[];
extern const UINTN ImageLibraryCount;
EFI_STATUS ImageMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

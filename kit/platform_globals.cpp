/*
 * Stores the firmware pointers the image shares; both service tables come from the system table,
 * so a null one clears them.
 */
#include "kit/platform_globals.h"

EFI_HANDLE gImageHandle = nullptr;
EFI_SYSTEM_TABLE* gST = nullptr;
EFI_BOOT_SERVICES* gBS = nullptr;
EFI_RUNTIME_SERVICES* gRT = nullptr;

void SetPlatformHolders(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  gImageHandle = image_handle;
  gST = system_table;
  gBS = system_table ? system_table->BootServices : nullptr;
  gRT = system_table ? system_table->RuntimeServices : nullptr;
}

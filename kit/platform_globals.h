// The platform holders: what the firmware handed the image at its entry point. Every kit facility
// and the shell reach the firmware through these.
#pragma once
#include "uefi/system_table.h"
#include "uefi/boot_services.h"
#include "uefi/runtime_services.h"

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE* gST;
extern EFI_BOOT_SERVICES* gBS;
extern EFI_RUNTIME_SERVICES* gRT;

// Records the holders; the entry glue calls it first. Native unit tests call it with their fakes.
void SetPlatformHolders(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

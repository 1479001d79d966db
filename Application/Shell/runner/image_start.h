// Starting images: the shell protocol's Execute runs a command line in a new instance of the
// shell's own image, with the shell protocol's signature.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"

EFI_STATUS EFIAPI Execute(EFI_HANDLE* ParentImageHandle, const CHAR16* CommandLine,
                          CHAR16** Environment, EFI_STATUS* StatusCode);

// Loads the image at DevicePath under *ParentImageHandle, gives it CommandLine as its load
// options and a shell parameters instance of its own with the shell's standard streams, runs it
// (in the shell variables of Environment, "name=value" texts ending in NULL, when given) and
// undoes all of that when it returns. *StatusCode (optional) receives the image's own status.
EFI_STATUS StartImageWithArguments(EFI_HANDLE* ParentImageHandle,
                                   const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                   const CHAR16* CommandLine, CHAR16** Environment,
                                   EFI_STATUS* StatusCode);

// Starting images: the shell protocol's Execute runs a command line in a new instance of the
// shell's own image, with the shell protocol's signature.
#pragma once
#include "uefi/base.h"

EFI_STATUS EFIAPI Execute(EFI_HANDLE* ParentImageHandle, const CHAR16* CommandLine,
                          CHAR16** Environment, EFI_STATUS* StatusCode);

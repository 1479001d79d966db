// What runs before the first prompt: the file named on the shell's command line, or else
// "startup.nsh" after a countdown that ESC skips.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"

// DevicePath and FilePath: the device the shell was loaded from and the image's file path on it
// (either may be NULL). The named file's line when there is one and "-startup" was not given;
// else, unless "-nostartup" alone says no, the countdown and "startup.nsh" from the shell's own
// directory or its volume's root. The status of what ran; EFI_SUCCESS when nothing did.
EFI_STATUS RunStartupFile(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                          const EFI_DEVICE_PATH_PROTOCOL* FilePath);

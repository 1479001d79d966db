// The describers of the protocol-name table: a protocol on a handle as text for the driver and
// debug commands. Each returns a new text the caller frees, or NULL when the handle lacks the
// protocol or a string, a protocol or memory is missing.
#pragma once
#include "uefi/base.h"

// Not verbose: NULL. Verbose: the instance's address and attribute, then one line per mode with
// its columns and rows (-1 for a mode the console cannot report), the current mode marked "*".
CHAR16* DescribeTextOutput(EFI_HANDLE Handle, BOOLEAN Verbose);
// The firmware revision the driver was written for, as "0x%08x".
CHAR16* DescribeDriverVersion(EFI_HANDLE Handle, BOOLEAN Verbose);
// The handle's device path as display text; not verbose, only its last 30 characters.
CHAR16* DescribeDevicePath(EFI_HANDLE Handle, BOOLEAN Verbose);

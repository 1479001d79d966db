// touch [-r] file [file...]: sets the modification and last-access times of the files that the
// words match (with "-r" also of everything below a directory) to the firmware's current time.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

// Sets the open file's modification and last-access times to the current time, keeping its
// creation time: SetFileInfo's status. EFI_ACCESS_DENIED for a read-only file, and
// EFI_DEVICE_ERROR when its information cannot be read or the clock cannot be; in each of these
// the file is left as it was.
EFI_STATUS StampFileTimeNow(SHELL_FILE_HANDLE File);

// Stamps the open file FullName names; with Recurse and a directory, then everything below it,
// in the order the directory lists it. Each child is opened by a name built from its parent's
// full name, so the walk stays on the volume FullName names. A failure to stamp or to open is
// reported with the full name; a child that fails ends the walk of its directory.
EFI_STATUS TouchTree(const CHAR16* FullName, SHELL_FILE_HANDLE File, BOOLEAN Recurse);

SHELL_STATUS TouchCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

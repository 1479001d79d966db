// vol [fs] [-n label] and vol [fs] [-d]: shows the label, the access and the sizes of the volume
// that fs names (a mapping name, with or without its colon or a path behind it; the current
// directory's volume without one), after setting its label to label ("-n") or clearing it
// ("-d"). A label holds at most 11 characters and none of % ^ * + = [ ] | : ; < > ? / " or the
// blank.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

// Changes the label of the volume whose root RootPath names when Clear or NewLabel (NULL: no
// change) asks for it, then prints the volume's summary. A change the volume refuses, or one it
// answers as done but does not keep, is SHELL_ACCESS_DENIED after its message; the summary is
// printed all the same, from what the volume reads afterwards.
SHELL_STATUS ShowOrSetVolumeLabel(const CHAR16* RootPath, BOOLEAN Clear, const CHAR16* NewLabel);

SHELL_STATUS VolCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

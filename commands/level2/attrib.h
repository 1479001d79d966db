// attrib [+a|-a] [+s|-s] [+h|-h] [+r|-r] [file...] [directory...]: without a "+" or "-" flag,
// lists the matches of each word (all of the current directory without one) with their
// directory, archive, system, hidden and read-only marks; with flags, sets the "+" attributes
// and clears the "-" ones on every match of each word. A change the volume refuses, or one it
// answers as done but does not keep, is reported for that entry and the rest go on; the command
// answers the last failure.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS AttribCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Reading a script file into the lines of its record, before any line runs.
#pragma once
#include "support/command_registry/script_record.h"
#include "uefi/base.h"
#include "uefi/protocol/shell.h"

// Appends every non-empty line of File (UCS-2 with a byte-order mark, else ASCII) to Script's
// lines, each with its number in the file; carriage returns before a line's end are dropped.
// The file is read through the bound shell protocol from its current position to its end, or to
// a read that does not get on. With *BadLine the line's number: EFI_LOAD_ERROR when the file is
// no text (IsScriptTextLine), EFI_DEVICE_ERROR when a read of the line failed.
// EFI_OUT_OF_RESOURCES when memory runs out. The lines appended before a failure stay in Script,
// for its record's free.
EFI_STATUS ReadScriptLines(SHELL_FILE_HANDLE File, SCRIPT_RECORD* Script, UINT64* BadLine);

// parse filename tablename column [-i instance] [-s instance]: prints one column of the records
// of one table in a file of standard-format records (what `cmd -sfo > file` wrote), a value a
// line, so that scripts can take values from command output.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS ParseCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Prints column Column of the records of table Table in block StartBlock of the file FileName
// (every record with Instance all ones, else only the Instance-th), each value with "%s\r\n".
// SHELL_NOT_FOUND after its message when the file does not open; SHELL_SUCCESS when nothing
// matches; SHELL_DEVICE_ERROR or SHELL_OUT_OF_RESOURCES after its message when the file cannot
// be read to the end, the values before that printed.
SHELL_STATUS ParseStandardFormatFile(const CHAR16* FileName, const CHAR16* Table, UINT64 Column,
                                     UINT64 Instance, UINT64 StartBlock);

// Reading text files line by line: UCS-2 with a byte-order mark, or ASCII (one byte per
// character). Lines end at a line feed; carriage returns before it are dropped.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"

// How a file's characters are stored. The caller keeps one per file; a line read at position 0
// decides it (FF FE first: UCS-2, the mark skipped; anything else: ASCII), any other read uses
// it as it is.
typedef BOOLEAN LINE_ENCODING;
inline constexpr LINE_ENCODING LINE_ASCII = TRUE;
inline constexpr LINE_ENCODING LINE_UCS2 = FALSE;

// Reads the next line into Buffer (*Size bytes; Buffer may be NULL only with *Size 0) through
// the bound shell protocol. A line that does not fit with its terminator gives
// EFI_BUFFER_TOO_SMALL with the bytes needed in *Size; without Truncate the file goes back to
// the line's start for a retry, with Truncate the line is consumed and Buffer holds its
// beginning. At the end of the file the line is empty and the answer EFI_SUCCESS.
// EFI_UNSUPPORTED without a bound shell protocol.
EFI_STATUS ReadLineInto(SHELL_FILE_HANDLE FileHandle, CHAR16* Buffer, UINTN* Size, BOOLEAN Truncate,
                        LINE_ENCODING* Encoding);

// The next line as a new text the caller frees: empty at the end of the file, NULL when a read
// fails or memory runs out.
CHAR16* ReadLineAllocated(SHELL_FILE_HANDLE FileHandle, LINE_ENCODING* Encoding);

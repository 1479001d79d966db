// Standard-format output: the machine-readable records that commands write with "-sfo", one a
// line, a table name and then fields after commas, most of them in double quotes. A command
// prints its record from its format text; what it puts between a pair of quotes goes through
// QuoteStandardFormatValue first, so that a reader that honours the quotes (a comma or a doubled
// quote inside a pair belongs to the value) splits the record back into the values written.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"

// Value as it stands between the quotes of a field: each double quote doubled, and a CR or LF,
// which would end the record, written as a blank. Every other character stays, so a value
// without quotes or line breaks comes out exactly as it is. A new text the caller frees (the
// empty text for a NULL Value), or NULL when memory runs out.
CHAR16* QuoteStandardFormatValue(const CHAR16* Value);

// ---- Reading records back -------------------------------------------------------------------
// A reader splits a record into columns at the commas outside quotes: column 1 is the table
// name, column 2 the first field. Blanks before a value are not part of it. A value that begins
// with a double quote runs to the quote that closes it, a doubled quote inside standing for one
// quote; whatever follows the closing quote up to the next comma is kept after it. A value
// without quotes runs to the next comma. So every value QuoteStandardFormatValue wrote between
// quotes comes back as it was, commas, blanks and quotes included; numbers with thousands
// separators come back whole, as they are written between quotes.

// Whether Line is a block's header: it begins `ShellCommand, "`. FALSE for NULL.
BOOLEAN IsStandardFormatHeader(const CHAR16* Line);

// Whether Line is a record of Table: it begins with Table, followed by a comma or nothing. A
// table name that only begins a longer one ("File" of "FileInfo") names another table.
BOOLEAN IsStandardFormatRecordOf(const CHAR16* Line, const CHAR16* Table);

// Column Column of Line as a new text in *Value, which the caller frees. EFI_NOT_FOUND when the
// line has fewer columns (column 0 is none), EFI_OUT_OF_RESOURCES when memory runs out,
// EFI_INVALID_PARAMETER for a NULL Line or Value.
EFI_STATUS CopyStandardFormatColumn(const CHAR16* Line, UINT64 Column, CHAR16** Value);

// What a reader of a file of records asks for: column Column of the records of Table in block
// StartBlock (blocks counted from 1 by their headers; 0 names none), only the Instance-th of
// them (from 1) or every one with STANDARD_FORMAT_EVERY_INSTANCE.
inline constexpr UINT64 STANDARD_FORMAT_EVERY_INSTANCE = ~static_cast<UINT64>(0);
struct STANDARD_FORMAT_QUERY {
  const CHAR16* Table;
  UINT64 Column;
  UINT64 Instance;
  UINT64 StartBlock;
};

// Where the selected values go, one call a value, in the order of the file.
typedef VOID (*STANDARD_FORMAT_VALUE_SINK)(const CHAR16* Value, VOID* Context);

// Reads the file FileHandle, opened and at its start, line by line through the bound shell
// protocol (UCS-2 after a byte-order mark, or ASCII) and hands Sink the value of Query's column
// of each selected record; the file ends where a read gives nothing and leaves the position. A block is its header and the lines after it up to the next
// header, an empty line or the end of the file; lines before the block are passed over. No
// such block, table, instance or column: nothing is handed over, EFI_SUCCESS. A read that fails
// gives its status (EFI_DEVICE_ERROR when it says none), memory that runs out
// EFI_OUT_OF_RESOURCES: the values handed over up to there stand, the rest are not read.
EFI_STATUS ReadStandardFormatValues(SHELL_FILE_HANDLE FileHandle,
                                    const STANDARD_FORMAT_QUERY* Query,
                                    STANDARD_FORMAT_VALUE_SINK Sink, VOID* Context);

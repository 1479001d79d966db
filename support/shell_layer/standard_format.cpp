/*
 * Escapes values for the shell's comma-separated standard format and reads them back from a file.
 * ReadStandardFormatValues takes the file line by line, counts headers up to the wanted block,
 * matches records by table name and hands the chosen column to the caller's sink. PastValue and
 * DecodeValue walk a value by the same quoting rules and must stay in step, or columns would be
 * cut in the wrong place.
 */
#include "support/shell_layer/standard_format.h"

#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/line_reading.h"

CHAR16* QuoteStandardFormatValue(const CHAR16* Value) {
  if (Value == nullptr) Value = u"";
  UINTN length = 0;
  // Sizes the result: a"b counts 4 because its quote is doubled, so 5 characters are allocated.
  // The enclosing quotes are not added here.
  for (const CHAR16* at = Value; *at != 0; ++at) length += *at == u'"' ? 2 : 1;
  CHAR16* quoted = static_cast<CHAR16*>(PoolAllocate((length + 1) * sizeof(CHAR16)));
  if (quoted == nullptr) return nullptr;
  CHAR16* out = quoted;
  for (const CHAR16* at = Value; *at != 0; ++at) {
    // A line break becomes a space, one for one, so the counted length holds and the record stays
    // on one line.
    if (*at == u'"') *out++ = u'"';
    *out++ = *at == u'\r' || *at == u'\n' ? u' ' : *at;
  }
  *out = 0;
  return quoted;
}

namespace {

constexpr CHAR16 HEADER_START[] = u"ShellCommand, \"";

// Past the value that starts at At: at the comma that ends it, or at the line's end.
const CHAR16* PastValue(const CHAR16* At) {
  while (*At == u' ') ++At;
  if (*At == u'"') {
    for (++At; *At != 0; ++At) {
      if (*At != u'"') continue;
      // A doubled quote is text and a single one closes the value: in "a""b,c",d the walk stops at
      // the comma before d, not at the one inside the quotes.
      if (At[1] != u'"') {
        ++At;
        break;
      }
      ++At;
    }
  }
  while (*At != 0 && *At != u',') ++At;
  return At;
}

// The value that starts at At, written into Out when it is not NULL; its length either way.
UINTN DecodeValue(const CHAR16* At, CHAR16* Out) {
  // Called once with NULL to measure and once to write; the terminator is left to the caller.
  UINTN length = 0;
  while (*At == u' ') ++At;
  if (*At == u'"') {
    for (++At; *At != 0; ++At) {
      if (*At == u'"') {
        if (At[1] != u'"') {
          ++At;
          break;
        }
        ++At;
      }
      if (Out != nullptr) Out[length] = *At;
      ++length;
    }
  }
  // Takes an unquoted value whole, and also text after a closing quote: "ab"cd decodes to abcd.
  for (; *At != 0 && *At != u','; ++At) {
    if (Out != nullptr) Out[length] = *At;
    ++length;
  }
  return length;
}

// Where column Column of Line starts, or NULL when the line has fewer columns. Every column
// passed takes at least its comma, so the walk ends with the line whatever Column asks.
const CHAR16* ColumnStart(const CHAR16* Line, UINT64 Column) {
  if (Column == 0) return nullptr;
  const CHAR16* at = Line;
  for (UINT64 passed = 1; passed < Column; ++passed) {
    at = PastValue(at);
    // For T,"x",y column 3 starts at y and column 4 gives NULL. A line ending in a comma still has
    // an empty last column.
    if (*at != u',') return nullptr;
    ++at;
  }
  return at;
}

// The next line in *Line (the caller frees it), or *AtEnd when the file has no more: a read that
// gives an empty line without moving the position on.
EFI_STATUS ReadNextLine(SHELL_FILE_HANDLE FileHandle, LINE_ENCODING* Encoding, CHAR16** Line,
                        BOOLEAN* AtEnd) {
  *Line = nullptr;
  *AtEnd = FALSE;
  UINT64 before = 0;
  EFI_STATUS status = BoundShell->GetFilePosition(FileHandle, &before);
  if (EFI_ERROR(status)) return status;
  UINTN size = 0;
  status = ReadLineInto(FileHandle, nullptr, &size, FALSE, Encoding);
  // With no buffer, EFI_BUFFER_TOO_SMALL is the expected answer; even a success is turned into an
  // error, since it gives no size to allocate.
  if (status != EFI_BUFFER_TOO_SMALL) return EFI_ERROR(status) ? status : EFI_DEVICE_ERROR;
  PoolHolder<CHAR16> line(static_cast<CHAR16*>(PoolAllocateZeroed(size)));
  if (!line) return EFI_OUT_OF_RESOURCES;
  status = ReadLineInto(FileHandle, line.Get(), &size, FALSE, Encoding);
  if (EFI_ERROR(status)) return status;
  UINT64 after = 0;
  status = BoundShell->GetFilePosition(FileHandle, &after);
  if (EFI_ERROR(status)) return status;
  // An empty line inside the file moves the position past its line end, which tells it from the
  // end of the file.
  if (line.Get()[0] == 0 && after == before) {
    *AtEnd = TRUE;
    return EFI_SUCCESS;
  }
  *Line = line.Release();
  return EFI_SUCCESS;
}

}  // namespace

BOOLEAN IsStandardFormatHeader(const CHAR16* Line) {
  constexpr UINTN length = sizeof(HEADER_START) / sizeof(CHAR16) - 1;
  return Line != nullptr && WideCompareN(Line, HEADER_START, length) == 0 ? TRUE : FALSE;
}

BOOLEAN IsStandardFormatRecordOf(const CHAR16* Line, const CHAR16* Table) {
  if (Line == nullptr || Table == nullptr) return FALSE;
  const UINTN length = WideLength(Table);
  if (WideCompareN(Line, Table, length) != 0) return FALSE;
  // The name must end here, so table Foo matches "Foo,1" but not "FooBar,1".
  return Line[length] == u',' || Line[length] == 0 ? TRUE : FALSE;
}

EFI_STATUS CopyStandardFormatColumn(const CHAR16* Line, UINT64 Column, CHAR16** Value) {
  if (Line == nullptr || Value == nullptr) return EFI_INVALID_PARAMETER;
  *Value = nullptr;
  const CHAR16* start = ColumnStart(Line, Column);
  if (start == nullptr) return EFI_NOT_FOUND;
  const UINTN length = DecodeValue(start, nullptr);
  auto* value = static_cast<CHAR16*>(PoolAllocate((length + 1) * sizeof(CHAR16)));
  if (value == nullptr) return EFI_OUT_OF_RESOURCES;
  DecodeValue(start, value);
  value[length] = 0;
  *Value = value;
  return EFI_SUCCESS;
}

EFI_STATUS ReadStandardFormatValues(SHELL_FILE_HANDLE FileHandle,
                                    const STANDARD_FORMAT_QUERY* Query,
                                    STANDARD_FORMAT_VALUE_SINK Sink, VOID* Context) {
  if (FileHandle == nullptr || Query == nullptr || Query->Table == nullptr || Sink == nullptr)
    return EFI_INVALID_PARAMETER;
  if (BoundShell == nullptr) return EFI_UNSUPPORTED;
  if (Query->StartBlock == 0) return EFI_SUCCESS;
  // Declared outside the loop so that what one read leaves in it carries over to the next.
  LINE_ENCODING encoding = LINE_ASCII;
  UINT64 headers = 0;
  UINT64 records = 0;
  for (;;) {
    CHAR16* next = nullptr;
    BOOLEAN at_end = FALSE;
    EFI_STATUS status = ReadNextLine(FileHandle, &encoding, &next, &at_end);
    if (EFI_ERROR(status)) return status;
    if (at_end) return EFI_SUCCESS;
    PoolHolder<CHAR16> line(next);
    const BOOLEAN header = IsStandardFormatHeader(line.Get());
    // Up to the wanted header everything is skipped, empty lines included; with StartBlock 2 the
    // first block's records are never matched.
    if (headers < Query->StartBlock) {
      if (header) ++headers;
      continue;
    }
    // The line that ends the block has been consumed, so another query on this handle without a
    // rewind starts after it.
    if (header || line.Get()[0] == 0) return EFI_SUCCESS;
    if (!IsStandardFormatRecordOf(line.Get(), Query->Table)) continue;
    ++records;
    // Records are counted from 1. After the wanted one the loop still reads on to the block's end.
    if (Query->Instance != STANDARD_FORMAT_EVERY_INSTANCE && records != Query->Instance) continue;
    CHAR16* value = nullptr;
    status = CopyStandardFormatColumn(line.Get(), Query->Column, &value);
    // A record too short for the column is passed over, yet it has already counted as an instance.
    if (status == EFI_NOT_FOUND) continue;
    if (EFI_ERROR(status)) return status;
    // The value is freed as soon as the sink returns, so a sink must copy what it keeps.
    Sink(value, Context);
    PoolFree(value);
  }
}

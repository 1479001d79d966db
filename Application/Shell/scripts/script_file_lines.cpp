#include "Application/Shell/scripts/script_file_lines.h"

#include "Application/Shell/scripts/script_line_text.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "support/command_registry/open_file_registry.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/line_reading.h"

namespace {

enum READ_RESULT { LINE_READ, FILE_ENDED, READ_FAILED, NO_MEMORY };

// Reads the next line into a new text; *Length receives the characters read, NULs included,
// which a plain text would hide.
READ_RESULT ReadScriptLine(SHELL_FILE_HANDLE File, LINE_ENCODING* Encoding, CHAR16** Line,
                           UINTN* Length) {
  *Line = nullptr;
  UINT64 before = 0;
  if (EFI_ERROR(BoundShell->GetFilePosition(File, &before))) return FILE_ENDED;
  UINTN size = 0;
  // Without a buffer the reader always wants one, unless it failed before reading.
  if (ReadLineInto(File, nullptr, &size, FALSE, Encoding) != EFI_BUFFER_TOO_SMALL)
    return READ_FAILED;
  auto* line = static_cast<CHAR16*>(PoolAllocateZeroed(size));
  if (line == nullptr) return NO_MEMORY;
  // A failure here, also a line longer than the first read found (that read failed on the way,
  // or the file changed), leaves the file short of the line's end: the script must not run as
  // if the file ended here or the line's rest began a line.
  const EFI_STATUS status = ReadLineInto(File, line, &size, FALSE, Encoding);
  if (EFI_ERROR(status)) {
    PoolFree(line);
    return READ_FAILED;
  }
  UINT64 after = before;
  BoundShell->GetFilePosition(File, &after);
  // A read that does not get on ends the file, even where the file's end cannot be learned:
  // reading again would read nothing again, for ever.
  if (after == before) {
    PoolFree(line);
    return FILE_ENDED;
  }
  *Line = line;
  *Length = size / sizeof(CHAR16) - 1;
  return LINE_READ;
}

}  // namespace

EFI_STATUS ReadScriptLines(SHELL_FILE_HANDLE File, SCRIPT_RECORD* Script, UINT64* BadLine) {
  if (BoundShell == nullptr) return EFI_UNSUPPORTED;
  LINE_ENCODING encoding = LINE_ASCII;
  for (UINT64 number = 1; !AtEndOfFile(File); ++number) {
    CHAR16* text = nullptr;
    UINTN length = 0;
    const READ_RESULT result = ReadScriptLine(File, &encoding, &text, &length);
    if (result == NO_MEMORY) return EFI_OUT_OF_RESOURCES;
    if (result == FILE_ENDED) break;
    // Skipping the line would run the script without it, or run the rest of a line cut where
    // the read failed as a line of its own.
    if (result == READ_FAILED) {
      *BadLine = number;
      return EFI_DEVICE_ERROR;
    }
    PoolHolder<CHAR16> held(text);
    // The carriage returns the reader dropped at the end are NULs now and count as text.
    while (length > 0 && text[length - 1] == 0) --length;
    if (!IsScriptTextLine(text, length)) {
      *BadLine = number;
      return EFI_LOAD_ERROR;
    }
    if (text[0] == 0) continue;
    auto* line = static_cast<SCRIPT_LINE*>(PoolAllocateZeroed(sizeof(SCRIPT_LINE)));
    if (line == nullptr) return EFI_OUT_OF_RESOURCES;
    line->LineNumber = number;
    line->Text = held.Release();
    InsertTailList(&Script->Lines, &line->Link);
  }
  return EFI_SUCCESS;
}

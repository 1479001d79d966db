#include "support/shell_layer/line_reading.h"

#include "kit/memory/pool.h"
#include "support/shell_layer/bound_protocols.h"

namespace {

constexpr UINT8 BYTE_ORDER_MARK[2] = {0xFF, 0xFE};

// Decides the encoding at the start of the file, leaving the position after a byte-order mark
// or back at 0.
EFI_STATUS DecideEncoding(SHELL_FILE_HANDLE FileHandle, LINE_ENCODING* Encoding) {
  UINT8 mark[2] = {};
  UINTN size = sizeof(mark);
  const EFI_STATUS status = BoundShell->ReadFile(FileHandle, &size, mark);
  // A mark that could not be read decides nothing: reading a UCS-2 file as bytes would hand
  // out every other character as a NUL.
  if (EFI_ERROR(status)) return status;
  if (size == sizeof(mark) && mark[0] == BYTE_ORDER_MARK[0] && mark[1] == BYTE_ORDER_MARK[1]) {
    *Encoding = LINE_UCS2;
    return EFI_SUCCESS;
  }
  *Encoding = LINE_ASCII;
  return BoundShell->SetFilePosition(FileHandle, 0);
}

// Reads one character. *Got is FALSE at the end of the file; a UCS-2 file that ends in half a
// character ends there too.
EFI_STATUS ReadCharacter(SHELL_FILE_HANDLE FileHandle, LINE_ENCODING Encoding, CHAR16* Character,
                         BOOLEAN* Got) {
  UINT8 bytes[2] = {};
  const UINTN wanted = Encoding == LINE_ASCII ? 1 : 2;
  UINTN size = wanted;
  const EFI_STATUS status = BoundShell->ReadFile(FileHandle, &size, bytes);
  *Got = !EFI_ERROR(status) && size == wanted;
  *Character = static_cast<CHAR16>(bytes[0] | (Encoding == LINE_ASCII ? 0 : bytes[1] << 8));
  return status;
}

}  // namespace

EFI_STATUS ReadLineInto(SHELL_FILE_HANDLE FileHandle, CHAR16* Buffer, UINTN* Size, BOOLEAN Truncate,
                        LINE_ENCODING* Encoding) {
  if (FileHandle == nullptr || Size == nullptr || Encoding == nullptr ||
      (Buffer == nullptr && *Size != 0))
    return EFI_INVALID_PARAMETER;
  if (BoundShell == nullptr) return EFI_UNSUPPORTED;
  if (Buffer != nullptr && *Size >= sizeof(CHAR16)) Buffer[0] = 0;

  UINT64 line_start = 0;
  EFI_STATUS status = BoundShell->GetFilePosition(FileHandle, &line_start);
  if (EFI_ERROR(status)) return status;
  if (line_start == 0) {
    status = DecideEncoding(FileHandle, Encoding);
    if (EFI_ERROR(status)) return status;
  }

  UINTN count = 0;
  for (;;) {
    CHAR16 character = 0;
    BOOLEAN got = FALSE;
    status = ReadCharacter(FileHandle, *Encoding, &character, &got);
    if (!got || character == u'\n') break;
    // Stored while the characters so far and a terminator fit in the buffer.
    if ((count + 2) * sizeof(CHAR16) <= *Size) {
      Buffer[count] = character;
      Buffer[count + 1] = 0;
    }
    ++count;
  }

  const UINTN needed = (count + 1) * sizeof(CHAR16);
  if (needed > *Size) {
    *Size = needed;
    if (!Truncate) BoundShell->SetFilePosition(FileHandle, line_start);
    return EFI_BUFFER_TOO_SMALL;
  }
  while (count != 0 && Buffer[count - 1] == u'\r') Buffer[--count] = 0;
  return status;
}

CHAR16* ReadLineAllocated(SHELL_FILE_HANDLE FileHandle, LINE_ENCODING* Encoding) {
  UINTN size = 0;
  if (ReadLineInto(FileHandle, nullptr, &size, FALSE, Encoding) != EFI_BUFFER_TOO_SMALL)
    return nullptr;
  auto* line = static_cast<CHAR16*>(PoolAllocateZeroed(size));
  if (line == nullptr) return nullptr;
  if (EFI_ERROR(ReadLineInto(FileHandle, line, &size, FALSE, Encoding))) {
    PoolFree(line);
    return nullptr;
  }
  return line;
}

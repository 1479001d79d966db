// A plain line reader standing in for the console line editor (line_editor.h): the full editor
// replaces this file and keeps ReadEditedLine's contract.
#include "Application/Shell/console/line_editor.h"

#include "kit/memory/bytes.h"
#include "kit/platform_globals.h"
#include "uefi/protocol/simple_text_input.h"
#include "uefi/protocol/simple_text_output.h"

namespace {

constexpr UINTN MINIMUM_LINE_BUFFER_BYTES = 4;

VOID Echo(const CHAR16* Text) { gST->ConOut->OutputString(gST->ConOut, Text); }

}  // namespace

EFI_STATUS EFIAPI ReadEditedLine(EFI_FILE_PROTOCOL*, UINTN* BufferSize, VOID* Buffer) {
  if (BufferSize == nullptr) return EFI_INVALID_PARAMETER;
  if (*BufferSize < MINIMUM_LINE_BUFFER_BYTES) {
    *BufferSize = MINIMUM_LINE_BUFFER_BYTES;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (gST == nullptr || gBS == nullptr || gST->ConIn == nullptr || gST->ConOut == nullptr)
    return EFI_UNSUPPORTED;

  auto* line = static_cast<CHAR16*>(Buffer);
  const UINTN max_chars = *BufferSize / sizeof(CHAR16);
  ZeroBytes(line, max_chars * sizeof(CHAR16));
  UINTN length = 0;
  for (;;) {
    UINTN index = 0;
    EFI_STATUS status = gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &index);
    if (EFI_ERROR(status)) return status;
    EFI_INPUT_KEY key{};
    if (EFI_ERROR(gST->ConIn->ReadKeyStroke(gST->ConIn, &key))) continue;
    const CHAR16 c = key.UnicodeChar;
    if (c == CHAR_CARRIAGE_RETURN) break;
    if (c == CHAR_BACKSPACE) {
      if (length > 0) {
        line[--length] = 0;
        Echo(u"\b \b");
      }
    } else if (c >= u' ' && length + 1 < max_chars) {
      line[length++] = c;
      const CHAR16 echo[] = {c, 0};
      Echo(echo);
    }
  }
  Echo(u"\r\n");
  *BufferSize = length * sizeof(CHAR16);
  return EFI_SUCCESS;
}

// The four static stream objects: the console's input, output and error, and "NUL".
#include "Application/Shell/console/line_editor.h"
#include "Application/Shell/session/shell_state_access.h"
#include "Application/Shell/streams/stream_files.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "uefi/protocol/simple_text_output.h"

namespace {

// Writes the UCS-2 text in Buffer up to its first NUL, never past BufferSize bytes. The console
// wants a terminated text, so a buffer that holds none is copied first. The byte count stays as
// the caller gave it.
EFI_STATUS WriteTextTo(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Output, const UINTN* BufferSize,
                       const VOID* Buffer) {
  if (BufferSize == nullptr || (Buffer == nullptr && *BufferSize != 0))
    return EFI_INVALID_PARAMETER;
  if (Output == nullptr) return EFI_UNSUPPORTED;
  const auto* text = static_cast<const CHAR16*>(Buffer);
  const UINTN limit = *BufferSize / sizeof(CHAR16);
  const UINTN length = WideLengthN(text, limit);
  if (length == 0) return EFI_SUCCESS;
  if (length < limit) return Output->OutputString(Output, text);
  PoolHolder<CHAR16> terminated{WideDuplicateN(text, length)};
  if (!terminated) return EFI_OUT_OF_RESOURCES;
  return Output->OutputString(Output, terminated.Get());
}

EFI_STATUS EFIAPI ConsoleOutWriteText(EFI_FILE_PROTOCOL*, UINTN* BufferSize, const VOID* Buffer) {
  if (HasStartOption(StartOptNoConsoleOut)) return EFI_UNSUPPORTED;
  return WriteTextTo(gST == nullptr ? nullptr : gST->ConOut, BufferSize, Buffer);
}

// Standard error stays on the screen even under "-noconsoleout", so failures can be seen.
EFI_STATUS EFIAPI ConsoleErrWriteText(EFI_FILE_PROTOCOL*, UINTN* BufferSize, const VOID* Buffer) {
  return WriteTextTo(gST == nullptr ? nullptr : gST->StdErr, BufferSize, Buffer);
}

EFI_STATUS EFIAPI NulReadNothing(EFI_FILE_PROTOCOL*, UINTN* BufferSize, VOID*) {
  if (BufferSize == nullptr) return EFI_INVALID_PARAMETER;
  *BufferSize = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NulDiscardWrite(EFI_FILE_PROTOCOL*, UINTN*, const VOID*) { return EFI_SUCCESS; }

}  // namespace

// The static objects differ only in Read and Write: they hold no files, no position and no
// information, and closing or deleting one leaves it as it was, as the table's defaults do.
constinit EFI_FILE_PROTOCOL ConsoleStdInFile = BuildStreamFileTable({.Read = ReadEditedLine});
constinit EFI_FILE_PROTOCOL ConsoleStdOutFile =
    BuildStreamFileTable({.Write = ConsoleOutWriteText});
constinit EFI_FILE_PROTOCOL ConsoleStdErrFile =
    BuildStreamFileTable({.Write = ConsoleErrWriteText});
constinit EFI_FILE_PROTOCOL NulFileObject =
    BuildStreamFileTable({.Read = NulReadNothing, .Write = NulDiscardWrite});

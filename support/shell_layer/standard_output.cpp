#include "support/shell_layer/standard_output.h"

#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/bound_protocols.h"
#include "uefi/protocol/simple_text_output.h"

EFI_STATUS WriteToStandardOutput(const CHAR16* Text) {
  if (Text == nullptr) return EFI_INVALID_PARAMETER;
  if (Text[0] == 0) return EFI_SUCCESS;
  // Parameters may be bound without a shell protocol (an older shell's pair); never call
  // through the missing one.
  if (BoundShell != nullptr && BoundParameters != nullptr) {
    UINTN size = WideLength(Text) * sizeof(CHAR16);  // the size written back is not needed
    return BoundShell->WriteFile(BoundParameters->StdOut, &size, Text);
  }
  if (OlderInterface != nullptr && OlderInterface->StdOut != nullptr) {
    // The earlier shell's output file counts characters, not bytes.
    UINTN length = WideLength(Text);
    return OlderInterface->StdOut->Write(OlderInterface->StdOut, &length, Text);
  }
  if (gST == nullptr || gST->ConOut == nullptr) return EFI_UNSUPPORTED;
  return gST->ConOut->OutputString(gST->ConOut, Text);
}

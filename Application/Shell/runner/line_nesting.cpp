#include "Application/Shell/runner/line_nesting.h"

#include "kit/platform_globals.h"
#include "uefi/protocol/loaded_image.h"
#include "uefi/protocol/shell_parameters.h"

namespace {

UINTN LinesInThisShell = 0;
UINTN LinesAroundThisShell = 0;
// The image whose ancestors LinesAroundThisShell counts: they do not change while it runs, and
// asking the firmware for them before every line of a script slows the script down.
EFI_HANDLE AncestorsCountedFor = nullptr;

// An image started from a shell carries a shell parameters instance, so the shells and images
// that started this shell are the ancestors (through each loaded image's parent) that carry one.
// A shell started by an alias that names it ("nest" for "Shell.efi nest") nests images as a pipe
// nests lines, and every image runs on the stack of the one that started it. The walk is bounded,
// so a loop of parents cannot hold it.
UINTN CountShellAncestors() {
  UINTN count = 0;
  EFI_HANDLE image = gImageHandle;
  for (UINTN step = 0; step < MAX_NESTED_LINES && image != nullptr; ++step) {
    VOID* found = nullptr;
    if (EFI_ERROR(gBS->OpenProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &found, gImageHandle,
                                    nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
        found == nullptr)
      break;
    image = static_cast<const EFI_LOADED_IMAGE_PROTOCOL*>(found)->ParentHandle;
    VOID* parameters = nullptr;
    if (image != nullptr &&
        !EFI_ERROR(gBS->OpenProtocol(image, &EFI_SHELL_PARAMETERS_PROTOCOL_GUID, &parameters,
                                     gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
      ++count;
  }
  return count;
}

}  // namespace

BOOLEAN EnterNestedLine() {
  if (AncestorsCountedFor != gImageHandle) {
    LinesAroundThisShell = CountShellAncestors() * LINES_PER_SHELL_AROUND;
    AncestorsCountedFor = gImageHandle;
  }
  if (LinesAroundThisShell + LinesInThisShell >= MAX_NESTED_LINES) return FALSE;
  ++LinesInThisShell;
  return TRUE;
}

VOID LeaveNestedLine() {
  if (LinesInThisShell > 0) --LinesInThisShell;
}

VOID ForgetShellAncestors() { AncestorsCountedFor = nullptr; }

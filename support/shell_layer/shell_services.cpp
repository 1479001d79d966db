/*
 * Forwards each request to whichever shell interface is bound, looking at the pointers afresh on
 * every call and keeping no state of its own. A bound shell protocol settles the request alone:
 * even when it answers NULL or has no break event, the older environment is not asked. The older
 * environment's members are tested for NULL before they are called.
 */
#include "support/shell_layer/shell_services.h"

#include "kit/platform_globals.h"
#include "support/shell_layer/bound_protocols.h"

BOOLEAN IsBreakRequested() {
  if (BoundShell != nullptr) {
    if (BoundShell->ExecutionBreak == nullptr || gBS == nullptr) return FALSE;
    // CheckEvent answers EFI_NOT_READY while the event is unsignalled, so only EFI_SUCCESS counts
    // as a break and an error reads as none.
    return gBS->CheckEvent(BoundShell->ExecutionBreak) == EFI_SUCCESS;
  }
  if (OlderEnvironment != nullptr && OlderEnvironment->IsBreakRequested != nullptr)
    return OlderEnvironment->IsBreakRequested();
  return FALSE;
}

const CHAR16* ReadShellVariable(const CHAR16* Name) {
  if (BoundShell != nullptr) return BoundShell->GetEnv(Name);
  if (OlderEnvironment != nullptr && OlderEnvironment->GetVariable != nullptr)
    return OlderEnvironment->GetVariable(Name);
  return nullptr;
}

EFI_STATUS WriteShellVariable(const CHAR16* Name, const CHAR16* Value, BOOLEAN Volatile) {
  if (BoundShell == nullptr) return EFI_UNSUPPORTED;
  return BoundShell->SetEnv(Name, Value, Volatile);
}

const CHAR16* QueryCurrentDirectory(const CHAR16* MappingName) {
  if (BoundShell != nullptr) return BoundShell->GetCurDir(MappingName);
  if (OlderEnvironment != nullptr && OlderEnvironment->CurrentDirectory != nullptr)
    return OlderEnvironment->CurrentDirectory(MappingName);
  return nullptr;
}

VOID SwitchPageBreak(BOOLEAN On) {
  if (BoundShell != nullptr) {
    if (On)
      BoundShell->EnablePageBreak();
    else
      BoundShell->DisablePageBreak();
    return;
  }
  if (OlderEnvironment == nullptr) return;
  if (On) {
    if (OlderEnvironment->EnablePageBreak != nullptr) OlderEnvironment->EnablePageBreak(1, FALSE);
  } else if (OlderEnvironment->DisablePageBreak != nullptr) {
    OlderEnvironment->DisablePageBreak();
  }
}

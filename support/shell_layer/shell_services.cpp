#include "support/shell_layer/shell_services.h"

#include "support/shell_layer/bound_protocols.h"

VOID SwitchPageBreak(BOOLEAN On) {
  if (BoundShell == nullptr) return;
  if (On)
    BoundShell->EnablePageBreak();
  else
    BoundShell->DisablePageBreak();
}

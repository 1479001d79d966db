// The running command's standard output, as the message printers write to it.
#pragma once
#include "uefi/base.h"

// Writes Text without its terminator. Bound to a shell (BoundShell and BoundParameters both
// set), the text goes through the shell's WriteFile to the parameters' StdOut, which may be a
// redirection or a pipe; under an earlier EFI shell (OlderInterface set) it goes to that
// interface's standard output, whose Write counts characters; before any binding it goes to
// the system table's console output, so that printing works before the shell's protocols
// exist. An empty text writes nothing and succeeds; EFI_INVALID_PARAMETER for NULL;
// EFI_UNSUPPORTED with nowhere to write.
EFI_STATUS WriteToStandardOutput(const CHAR16* Text);

// The scroll-back console: a text-output instance put in front of the firmware's console
// output, which keeps the last screens of text for paging back and stops at page ends when page
// breaks are on.
//
// Not built yet: installing it leaves the firmware's console output in place and no record, so
// every caller below must accept a NULL console. Until then nothing is kept for paging back and
// output never stops at a page end.
#pragma once
#include "uefi/base.h"

struct SCROLLBACK_CONSOLE;

// Puts the console in front of the system table's ConOut, keeping Screens screens of history;
// *Console receives its record (NULL while there is none).
EFI_STATUS InstallScrollbackConsole(UINT64 Screens, SCROLLBACK_CONSOLE** Console);
// Puts the firmware's console output back and frees the record; NULL does nothing.
EFI_STATUS RemoveScrollbackConsole(SCROLLBACK_CONSOLE* Console);
// Before each prompt: output is shown live again and the page-end row count starts afresh.
// NULL does nothing.
VOID ResumeScrollbackConsole(SCROLLBACK_CONSOLE* Console);

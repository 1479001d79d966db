#include "kit/print/console_print.h"

#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "uefi/protocol/simple_text_output.h"

UINTN PrintToConsoleV(const CHAR16* Format, const FORMAT_ARG* Args, UINTN ArgCount) {
  if (gST == nullptr || gST->ConOut == nullptr || Format == nullptr) return 0;
  const UINTN size = (FormattedWideLengthV(Format, Args, ArgCount) + 1) * sizeof(CHAR16);
  auto* text = static_cast<CHAR16*>(PoolAllocate(size));
  // Out of pool, a short cut of the text still tells the user more than silence.
  CHAR16 fallback[128];
  CHAR16* buffer = text != nullptr ? text : fallback;
  const UINTN length =
      FormatWideV(buffer, text != nullptr ? size : sizeof(fallback), Format, Args, ArgCount);
  if (length > 0) gST->ConOut->OutputString(gST->ConOut, buffer);
  PoolFree(text);
  return length;
}

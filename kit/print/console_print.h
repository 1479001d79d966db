// Formatted text straight to the console output (gST->ConOut at the time of the call, so a
// console the shell has redirected gets it). The colour markers of the shell's message printers
// mean nothing here: "%N" prints "N", as any unknown conversion prints its letter.
#pragma once
#include "kit/print/format.h"

// Returns the characters written; 0 when there is no console.
UINTN PrintToConsoleV(const CHAR16* Format, const FORMAT_ARG* Args, UINTN ArgCount);

template <typename... ARGS>
UINTN PrintToConsole(WIDE_FORMAT<ARGS...> Format, const ARGS&... Args) {
  const auto list = MakeFormatArgs(Args...);
  return PrintToConsoleV(Format.Text, list.Args, list.Count);
}

// The formatting engine: a format text and an array of recorded arguments in, text out. The
// variadic front ends (format.h) record the arguments; printers that take a run-time format
// (an HII message, say) forward their caller's recorded arguments here.
//
// Output rules: a bare "\n" of the format is written as "\r\n" and "\n\r" as "\r\n" ("\r\n"
// stays); argument texts are written as they are. The output is cut silently where the buffer
// ends and is always terminated inside it. A conversion whose argument is missing prints
// nothing; one whose argument cannot feed it prints "<bad argument>" and uses the argument up,
// so the ones after it stay in step. Narrow output writes UCS-2 characters outside ASCII as
// NON_ASCII_REPLACEMENT (text_conversion.h).
#pragma once
#include "kit/print/format_arg.h"

// BufferSize is in bytes; the result counts the characters written, without the terminator.
UINTN FormatWideV(CHAR16* Buffer, UINTN BufferSize, const CHAR16* Format, const FORMAT_ARG* Args,
                  UINTN ArgCount);
UINTN FormatNarrowV(CHAR8* Buffer, UINTN BufferSize, const CHAR8* Format, const FORMAT_ARG* Args,
                    UINTN ArgCount);

// The length in characters (without the terminator) the format gives with these arguments,
// uncut: size a buffer with it.
UINTN FormattedWideLengthV(const CHAR16* Format, const FORMAT_ARG* Args, UINTN ArgCount);

// The name "%r" prints for a status, or NULL when it has none (then it prints the value in hex).
const CHAR8* StatusName(EFI_STATUS Status);

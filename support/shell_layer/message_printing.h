// Message output with colour markers.
//
// A message text may hold the markers "%N" (back to the attribute the console had when the print
// began), "%E" (yellow), "%H" (white), "%B" (blue) and "%V" (green), the colours over the saved
// background. The markers are never written: they change the attribute of the system table's
// console output at that point, while the text goes to the command's standard output
// (standard_output.h), which may be a file or a pipe. Every print ends with the saved attribute
// set again. Markers act only in the format's own text: what a conversion prints (a typed word
// given to "%s", say) is written as it is, markers, carets and percent signs included.
//
// Column and Row place the text only when both are other than -1; otherwise it starts at the
// cursor. The formatted text is cut at SHELL_BUILD_SETTINGS::SCRATCH_BUFFER_BYTES.
//
//   PrintHiiMessage(-1, -1, nullptr, STR_BAD_ARGUMENT, Handle, Word);
//   PrintFormatAt(0, 3, u"%H%s%N: %r\n", Name, Status);
#pragma once
#include "kit/print/format.h"
#include "uefi/base.h"
#include "uefi/protocol/hii.h"

// The common body of the printers: protects the markers, positions the cursor, and formats
// Format with the arguments and writes it, acting on the markers between the pieces. Returns the status of the last
// write, or when nothing was written that of the cursor positioning or of the marker protection
// (EFI_INVALID_PARAMETER for a NULL or empty Format); EFI_OUT_OF_RESOURCES, printing nothing,
// when the scratch buffers cannot be had.
EFI_STATUS PrintWithColorCodes(INT32 Column, INT32 Row, const CHAR16* Format,
                               const FORMAT_ARG* Args, UINTN ArgCount);

// EFI_INVALID_PARAMETER for a NULL Format, else PrintWithColorCodes.
EFI_STATUS PrintFormatAtV(INT32 Column, INT32 Row, const CHAR16* Format, const FORMAT_ARG* Args,
                          UINTN ArgCount);

// Prints Text itself, no conversions, acting on the colour markers in it: for a command whose
// words are meant to colour its output (echo). Cut at the scratch buffer as every print is; an
// empty text prints nothing.
EFI_STATUS PrintMarkedText(INT32 Column, INT32 Row, const CHAR16* Text);

// Prints string StringId of the package HiiHandle in Language (NULL: the best language). A string
// the package does not hold prints nothing (see PrintWithColorCodes for the status).
EFI_STATUS PrintHiiMessageV(INT32 Column, INT32 Row, const CHAR8* Language,
                            EFI_STRING_ID StringId, EFI_HII_HANDLE HiiHandle,
                            const FORMAT_ARG* Args, UINTN ArgCount);

// A literal Format is checked against the arguments at compile time; a text known only at run
// time goes through RuntimeFormat(text).
template <typename... ARGS>
EFI_STATUS PrintFormatAt(INT32 Column, INT32 Row, WIDE_FORMAT<ARGS...> Format,
                         const ARGS&... Args) {
  const auto list = MakeFormatArgs(Args...);
  return PrintFormatAtV(Column, Row, Format.Text, list.Args, list.Count);
}

// Message texts come from the package at run time, so their arguments are checked as they print.
template <typename... ARGS>
EFI_STATUS PrintHiiMessage(INT32 Column, INT32 Row, const CHAR8* Language, EFI_STRING_ID StringId,
                           EFI_HII_HANDLE HiiHandle, const ARGS&... Args) {
  const auto list = MakeFormatArgs(Args...);
  return PrintHiiMessageV(Column, Row, Language, StringId, HiiHandle, list.Args, list.Count);
}

// Copies Source into Destination (DestinationSize bytes, wholly zeroed first) with every
// occurrence of Search replaced by Replacement. SkipEscaped leaves an occurrence right after a
// "^" as it is (caret included). QuoteIfBlank inserts a Replacement that holds a blank in double
// quotes, with each double quote inside it written as ^" so that the argument splitter gives the
// value back whole.
//
// EFI_INVALID_PARAMETER for a NULL pointer or an empty Source or Search; EFI_OUT_OF_RESOURCES
// when the quoted form cannot be built; EFI_BUFFER_TOO_SMALL when the result with its terminator
// would not fit, Destination then holding the terminated part that did.
EFI_STATUS ReplaceAllOccurrences(const CHAR16* Source, CHAR16* Destination, UINTN DestinationSize,
                                 const CHAR16* Search, const CHAR16* Replacement,
                                 BOOLEAN SkipEscaped, BOOLEAN QuoteIfBlank);

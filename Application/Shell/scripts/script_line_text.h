// What the script interpreter does to a script line's text before the runner sees it: the
// comment goes, escaped "#" and ":" lose their caret, and "%0" to "%9" become the script's
// arguments. Pure text work, no firmware.
#pragma once
#include "uefi/base.h"

// The interpreter's line buffers: 7999 characters and a terminator.
inline constexpr UINTN SCRIPT_LINE_CHARS = 8000;

// Scanning from the start, in place: a caret followed by "#" or ":" is removed and the "#" or
// ":" stays as an ordinary character; the first "#" not so escaped ends the line there. Quotes
// do not protect a "#": "echo "a # b"" keeps only "echo "a ".
VOID StripScriptComment(CHAR16* Line);

// Writes Line into Destination (DestinationChars characters, terminator included) with every
// "%" followed by a digit n replaced, in one pass over Line (a value put in is never scanned
// again, so an argument that holds "%2" stays as typed):
//   - when Argv is given and n is below both Argc and 10, by Argv[n]; a value holding a blank
//     goes in double quotes, each double quote inside it written as ^" so the argument splitter
//     gives the value back whole; a missing entry (NULL) counts as an empty argument;
//   - otherwise, for n from 1 to 9, by two double quotes (an empty quoted argument);
//   - "%0" stays as it is when there are no arguments at all.
// A caret before the "%" does not protect it. EFI_BUFFER_TOO_SMALL when the result with its
// terminator does not fit (Destination then holds what did, terminated); EFI_INVALID_PARAMETER
// for a NULL Line or Destination or a zero size.
EFI_STATUS FillPositionalArguments(const CHAR16* Line, CHAR16* const* Argv, UINTN Argc,
                                   CHAR16* Destination, UINTN DestinationChars);

// Line without its leading blanks and tabs: a tab-indented line runs as a blank-indented one.
const CHAR16* SkipLineIndent(const CHAR16* Line);

// Whether the Length characters of Line can be a line of a text file: no NUL and no control
// character other than tab, vertical tab, form feed, carriage return and escape. A binary file
// read as a script fails this on its first line or soon after.
BOOLEAN IsScriptTextLine(const CHAR16* Line, UINTN Length);

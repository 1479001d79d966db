// The steps of reading a manual page: its title line and the body lines of the sections asked
// for, from a page held in memory (a command set's string, lines ended by CR LF) or from an open
// ".man" file (read line by line through the bound shell protocol, UCS-2 after FF FE, else
// ASCII). A section request is a ","-separated list of section names, or NULL for every section.
#pragma once
#include "support/shell_layer/line_reading.h"
#include "uefi/base.h"
#include "uefi/protocol/shell.h"

// The characters a line of a manual file is cut to (a 1024-byte line buffer).
inline constexpr UINTN MANUAL_LINE_CHARS = 511;

// Whether the section named by the Length characters at Name is asked for: the name occurs in
// Sections (with case) and its first occurrence there is followed by "," or the request's end.
// NULL Sections asks for every section.
BOOLEAN IsSectionRequested(const CHAR16* Name, UINTN Length, const CHAR16* Sections);

// Name with ".man" appended unless its last four characters are ".man" (with case); a new text
// the caller frees. NULL for NULL or no memory.
CHAR16* AddManExtension(const CHAR16* Name);

// Finds the title ".TH " Command " 0 " (exact, with case) in the text at *Position and moves
// *Position past the title line and the blanks and line ends after it. With BriefDesc, the
// description between the quotes is a new text the caller frees. EFI_NOT_FOUND without such a
// title, EFI_DEVICE_ERROR when the description has no closing quote, EFI_OUT_OF_RESOURCES when
// the description cannot be copied; *Position moves only on success.
EFI_STATUS FindTitleInText(const CHAR16** Position, const CHAR16* Command, CHAR16** BriefDesc);

// Appends the body lines of the requested sections, from Position up to the page's end (the text's
// end or a further ".TH" line), each followed by CR LF, to the growing text *HelpText whose buffer
// holds *HelpSize bytes (0: no text yet). Lines beginning "#" are comments and never taken.
// EFI_SUCCESS when a line was taken; EFI_NOT_FOUND when none was (*HelpText as it was);
// EFI_OUT_OF_RESOURCES when the text cannot grow (*HelpText freed, NULL, and *HelpSize 0);
// EFI_INVALID_PARAMETER for a missing argument.
EFI_STATUS TakeSectionsFromText(const CHAR16* Position, const CHAR16* Sections, CHAR16** HelpText,
                                UINTN* HelpSize);

// Reads File's lines until one begins ".TH " Command (with case), leaving the file after it.
// With BriefDesc, the rest of that line after its blanks, "0" and "1" characters is a new text the
// caller frees. A line cut at MANUAL_LINE_CHARS counts as read. EFI_NOT_FOUND at the file's end
// (also where a read gets no further, so a file whose size cannot be learned still ends), a
// failed read's status, EFI_OUT_OF_RESOURCES when the description cannot be copied.
EFI_STATUS FindTitleInFile(SHELL_FILE_HANDLE File, const CHAR16* Command, CHAR16** BriefDesc,
                           LINE_ENCODING* Encoding);

// As TakeSectionsFromText over File's remaining lines: a section line is any line beginning
// ".SH", named by the rest of the line after its blanks, and a taken line is the whole line read.
// A failed read ends the walk with its status and no text (*HelpText freed, NULL).
EFI_STATUS TakeSectionsFromFile(SHELL_FILE_HANDLE File, const CHAR16* Sections, CHAR16** HelpText,
                                UINTN* HelpSize, LINE_ENCODING* Encoding);

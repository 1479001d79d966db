// The help-text reader: finds a command's manual page (built into its command set, or a ".man"
// file) and returns the text of the sections asked for. The steps on a page are in
// manual_pages.h.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"

// The page of a registered Command is its set's built-in string, whose title must read
// ".TH " Command " 0 "; any other name's page is the file ManualFileName (".man" added unless it
// ends so), found by its name, under "cwd", along "path", or else in the root of the volume the
// shell was loaded from, whose title line need only begin ".TH " Command. Sections is a
// ","-separated list of section names, or NULL for all.
//
// On success *HelpText is a new text the caller frees: the body lines of the chosen sections in
// page order, each ended by CR LF. On failure *HelpText is NULL: EFI_INVALID_PARAMETER for a
// missing argument, EFI_NOT_FOUND when there is no page or no line of the chosen sections,
// EFI_DEVICE_ERROR for a built-in title whose description lacks its closing quote,
// EFI_OUT_OF_RESOURCES, or the failure of opening or reading the file. BriefDesc (may be NULL)
// receives the page's one-line description as a new text once the title is found.
EFI_STATUS ReadHelpText(const CHAR16* ManualFileName, const CHAR16* Command, const CHAR16* Sections,
                        CHAR16** BriefDesc, CHAR16** HelpText);

// Finds FileName by its own name, under "cwd", then along "path", and opens it read-only into
// *Handle. EFI_INVALID_PARAMETER for a missing or empty name or no Handle, EFI_NOT_FOUND when the
// search finds nothing, else the open's status.
EFI_STATUS LocateManualFile(const CHAR16* FileName, SHELL_FILE_HANDLE* Handle);

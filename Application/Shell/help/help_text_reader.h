// The help-text reader: finds a command's manual page (built into its command set, or a ".man"
// file) and returns the text of the sections asked for.
//
// Not built yet: no page is ever found. Every call answers EFI_NOT_FOUND with *HelpText (and
// *BriefDesc) NULL, as for a command without a page, so callers print no help and go on.
#pragma once
#include "uefi/base.h"

// ManualFileName names the ".man" file to look for when Command is not a registered command;
// Sections is a ","-separated list of section names, or NULL for all; BriefDesc (may be NULL)
// receives the page's one-line description. On success *HelpText is a new text the caller frees.
// EFI_NOT_FOUND when there is no page; EFI_INVALID_PARAMETER when HelpText is NULL.
EFI_STATUS ReadHelpText(const CHAR16* ManualFileName, const CHAR16* Command,
                        const CHAR16* Sections, CHAR16** BriefDesc, CHAR16** HelpText);

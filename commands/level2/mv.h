// mv src [src...] [dst]: moves or renames files and directories within one volume. A move is a
// rename through SetInfo with the new name as a path from the volume's root, so no data is
// copied. With one word the entries move into the current directory; with more, the last word
// is the destination: an existing directory takes the entries under their own names, anything
// else is the one new name. An existing target is asked about (yes, no, all, cancel); it is set
// aside under a spare name until the move is done, and put back when the move fails, so a
// refused rename loses nothing. Moving an entry onto itself (under any of its names), a
// directory into itself, a read-only entry, an entry to another volume, and the current
// directory or what holds it are refused. The command answers the first failure.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

// The destination path for Destination, the word as typed, in *Path (a new text the caller
// frees): an existing directory's full name with one backslash after it, else the new full
// name. A word that begins with a backslash is taken from the root of the current mapping.
// CurrentDirectory may be NULL. SHELL_INVALID_PARAMETER (after STR_BASIC_DESTINATION_AMBIGUOUS
// or STR_MV_DESTINATION_IS_FILE, or silently for a relative word without a current
// directory), SHELL_OUT_OF_RESOURCES; *Path is NULL on failure.
SHELL_STATUS ResolveMoveDestination(const CHAR16* Destination, CHAR16** Path,
                                    const CHAR16* CurrentDirectory);

// Moves every entry of List (one word's matches, opened for reading and writing) to
// Destination. *Answer is the command's remembered answer to the overwrite question (an
// ASK_ANSWER block the command frees, or NULL): All and Cancel are kept in it. A refused or
// failed entry does not stop the others; the last failure's status is returned.
SHELL_STATUS MoveSourceList(EFI_SHELL_FILE_INFO* List, VOID** Answer, const CHAR16* Destination);

SHELL_STATUS MvCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

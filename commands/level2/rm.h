// rm [-q] file/directory [file/directory ...]: deletes the files and directories the words
// match, a directory with everything below it, depth first. A directory that holds entries is
// deleted only after the user agreed to one question for it (none with "-q"). A volume's root,
// a read-only entry and whatever holds the shell's current directory are refused. A target that
// went with one deleted before it (the same file under another mapping name, or a file inside
// a deleted directory) is passed over. The command answers the first failure.
#pragma once
#include "support/shell_layer/parameter_parser.h"
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

// TRUE when Directory, an open directory, holds no entry but "." and "..". A directory that
// reads no entry at all is empty too. A directory that cannot be read is not empty, so that
// the question is asked before anything is deleted in it.
BOOLEAN DirectoryLooksEmpty(SHELL_FILE_HANDLE Directory);

// FALSE for an entry without a full name, a volume's root, and an entry that holds the shell's
// current directory or is it, under whatever mapping name either is known (and for one whose
// place cannot be judged); TRUE otherwise. List and Parameters are the command's target list
// and parsed words, which the decision does not need.
BOOLEAN TargetMayBeDeleted(const EFI_SHELL_FILE_INFO* List, const EFI_SHELL_FILE_INFO* Entry,
                           const PARAMETER_LIST* Parameters);

// Deletes Entry, an entry whose Info describes it and whose Handle (when Status is a success) is
// open for reading and writing; a directory that holds entries after the question (unless
// Quiet), everything below it first. Each child is opened by its parent's full name and its
// own name, so the walk stays on Entry's volume. Entry's Handle is closed by the delete and
// cleared. SHELL_SUCCESS only when everything was deleted; SHELL_ACCESS_DENIED for a read-only
// entry, one that did not open or one the file system did not delete (a warning included);
// SHELL_ABORTED when the question was not answered yes; SHELL_DEVICE_ERROR when a directory
// could not be listed. The first failure below a directory ends its walk and is returned; what
// was deleted before it stays deleted.
SHELL_STATUS DeleteTreeWithPrompt(EFI_SHELL_FILE_INFO* Entry, BOOLEAN Quiet);

SHELL_STATUS RmCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

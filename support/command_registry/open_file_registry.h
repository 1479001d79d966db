// The path by which each open shell file handle was opened, for the shell protocol's
// GetFileName, and the end-of-file test that the script, help-text and `parse` readers share.
//
// A shell file handle is the file protocol instance itself. One handle may be remembered more
// than once; lookups and removal take the newest record.
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/simple_file_system.h"

struct OPEN_FILE_PATH {
  SHELL_FILE_HANDLE FileHandle;
  CHAR16* Path;  // the registry's own copy
};

struct OPEN_FILE_NODE {
  LIST_ENTRY Link;  // in OpenFilePaths, newest first
  OPEN_FILE_PATH* Entry;
};

// The file protocol instance behind a shell file handle: the same pointer.
EFI_FILE_PROTOCOL* FileObjectOfHandle(SHELL_FILE_HANDLE FileHandle);

// Records Path (copied) for the handle and returns the handle. A NULL Path records nothing and
// still returns the handle; NULL, with nothing recorded, when memory runs out.
SHELL_FILE_HANDLE RememberFileHandle(SHELL_FILE_HANDLE FileHandle, const CHAR16* Path);

// The path of the handle's newest record (the registry's, not to be freed), or NULL.
const CHAR16* PathOfFileHandle(SHELL_FILE_HANDLE FileHandle);

// Removes the handle's newest record; FALSE when it has none.
BOOLEAN ForgetFileHandle(SHELL_FILE_HANDLE FileHandle);

// Whether the file's position is its size, asked through the bound shell protocol, which the
// position is set back to afterwards. FALSE when the position or the file information cannot be
// read (there is no end to be at then; the readers also stop at a read that returns nothing).
BOOLEAN AtEndOfFile(SHELL_FILE_HANDLE FileHandle);

// The library's lifetime: empty at load, every record freed at unload.
VOID ResetOpenFileRegistry();
VOID FreeOpenFileRegistry();

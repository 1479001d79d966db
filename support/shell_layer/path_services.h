// Path services of the library layer: finding a file along the "path" variable and testing what
// a shell path names.
#pragma once
#include "uefi/base.h"

// The full path of FileName: the name itself, then under "cwd", then under each element of
// "path"; a new text the caller frees, or NULL when nothing is found.
CHAR16* SearchFileOnPath(const CHAR16* FileName);
// SearchFileOnPath of FileName, then of FileName followed by each extension of the
// ";"-separated Extensions (".NSH;.EFI") in turn; the first hit, or NULL.
CHAR16* SearchFileWithExtensions(const CHAR16* FileName, const CHAR16* Extensions);
// EFI_SUCCESS when Path names a directory, else a failure.
EFI_STATUS CheckPathIsDirectory(const CHAR16* Path);
// EFI_SUCCESS when Path opens read-only and is not a directory; EFI_NOT_FOUND for a directory;
// else the open's failure.
EFI_STATUS CheckPathIsFile(const CHAR16* Path);

// Ends Path right after its last backslash that has a character after it: FS0:\a\b becomes
// FS0:\a\ and FS0:\a\ becomes FS0:\ . FALSE, with Path unchanged, when there is no such
// backslash (FS0:\ stays) or Path is NULL.
BOOLEAN DropLastPathElement(CHAR16* Path);

// First and Second with one backslash between them, whether either already has it there (a new
// text the caller frees, or NULL): a directory and the name of an entry in it, for one.
CHAR16* JoinPath(const CHAR16* First, const CHAR16* Second);

// Whether Name (one path element, may be NULL) is "." or "..", the entries every directory
// listing holds for itself and its parent.
inline BOOLEAN IsDotOrDotDot(const CHAR16* Name) {
  return Name != nullptr && Name[0] == u'.' && (Name[1] == 0 || (Name[1] == u'.' && Name[2] == 0));
}

// In place: "/" becomes a backslash, and ".." and "." elements are resolved (FS0:/a/./b/../c gives
// FS0:\a\c). Returns Path; NULL for NULL.
CHAR16* NormalizePath(CHAR16* Path);
// EFI_SUCCESS when Path names a file on Path itself or, failing that, on SearchFileOnPath's hit.
EFI_STATUS CheckFileOnSearchPath(const CHAR16* Path);

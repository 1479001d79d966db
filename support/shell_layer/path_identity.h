// Whether two shell paths name the same file, one lies inside the other, they share a volume,
// or a path holds the shell's current directory. Every such question goes through here: a path
// is reduced to its volume (the file-system handle its mapping leads to) and its normalized path
// on that volume, compared without regard to case, so that two mapping names of one volume
// (FS0: and its consistent name), ".", "..", doubled or trailing backslashes and other case all
// give the same answer. Texts are never compared as typed.
#pragma once
#include "uefi/base.h"

struct PATH_IDENTITY {
  EFI_HANDLE Volume;  // the handle with the simple file system protocol
  // A new text owned by the record: "\" for the root, else "\a\b" (no empty, "." or ".."
  // element, no trailing backslash), in the case it was typed.
  CHAR16* Path;
};

enum PATH_RELATION : UINT32 {
  PATH_OTHER_VOLUME = 0,  // on two volumes
  PATH_APART = 1,         // on one volume, neither holds the other ("\a" and "\ab")
  PATH_SAME = 2,          // the same file
  PATH_INSIDE = 3,        // the first lies below the second
  PATH_HOLDS = 4,         // the first holds the second
};

// Reduces ShellPath to its identity. A path with a mapping name ("FS0:\a", "fs0:a") is taken on
// that mapping, from its root when a backslash follows the ":", else from the mapping's current
// directory (its root when it has none); a path without one is taken from the shell's current
// directory ("\a" from the root of its volume). EFI_SUCCESS with *Identity filled (release it
// with ReleasePathIdentity); EFI_INVALID_PARAMETER for a NULL argument, EFI_NOT_FOUND when the
// mapping is unknown, leads to no file system or a relative path meets no current directory,
// EFI_UNSUPPORTED without a shell protocol, EFI_OUT_OF_RESOURCES. On failure *Identity is empty.
EFI_STATUS IdentifyShellPath(const CHAR16* ShellPath, PATH_IDENTITY* Identity);

// Frees the identity's path and empties the record; an empty record is left alone.
VOID ReleasePathIdentity(PATH_IDENTITY* Identity);

// TRUE when the identity names its volume's root.
BOOLEAN IsVolumeRootIdentity(const PATH_IDENTITY* Identity);

// How First stands to Second, in *Relation. EFI_INVALID_PARAMETER for a NULL argument,
// EFI_OUT_OF_RESOURCES when the comparison cannot be made; *Relation is set only on success.
EFI_STATUS RelatePathIdentities(const PATH_IDENTITY* First, const PATH_IDENTITY* Second,
                                PATH_RELATION* Relation);

// IdentifyShellPath of both, then RelatePathIdentities; the first failure is returned.
EFI_STATUS RelateShellPaths(const CHAR16* First, const CHAR16* Second, PATH_RELATION* Relation);

// *Holds TRUE when ShellPath names the shell's current directory or a directory above it on
// the same volume, whatever mapping names either uses. With no current directory *Holds is
// FALSE and the answer EFI_SUCCESS. A path that cannot be identified gives that failure, and
// *Holds TRUE, so that a caller guarding the current directory refuses what it cannot judge.
EFI_STATUS CheckPathHoldsCurrentDirectory(const CHAR16* ShellPath, BOOLEAN* Holds);

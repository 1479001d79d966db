#include "support/shell_layer/path_services.h"

// filled in when opening files by shell path is built
CHAR16* SearchFileOnPath(const CHAR16*) { return nullptr; }

// filled in when opening files by shell path is built
CHAR16* SearchFileWithExtensions(const CHAR16*, const CHAR16*) { return nullptr; }

// filled in when opening files by shell path is built
EFI_STATUS CheckPathIsDirectory(const CHAR16*) { return EFI_NOT_FOUND; }

// filled in when opening files by shell path is built
EFI_STATUS CheckPathIsFile(const CHAR16*) { return EFI_NOT_FOUND; }

BOOLEAN DropLastPathElement(CHAR16* Path) {
  if (Path == nullptr) return FALSE;
  CHAR16* cut = nullptr;
  for (CHAR16* at = Path; *at != 0; ++at)
    if (*at == u'\\' && at[1] != 0) cut = at + 1;
  if (cut == nullptr) return FALSE;
  *cut = 0;
  return TRUE;
}

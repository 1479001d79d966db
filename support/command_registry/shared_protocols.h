// The two firmware protocols that the shell core and every command handler call directly, and
// the one name comparison of the command library.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/device_path_to_text.h"
#include "uefi/protocol/unicode_collation.h"

// NULL until located (by the library constructor or PrepareCommandServices), NULL again after
// the library destructor.
extern EFI_UNICODE_COLLATION_PROTOCOL* SharedUnicodeCollation;
extern EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* SharedDevicePathToText;

// Locates whichever of the two shared protocols is still NULL. EFI_SUCCESS, or EFI_DEVICE_ERROR
// when one cannot be located. It has no other effect, so a handler may call it any number of
// times (every handler calls it right after EnsureShellProtocols).
EFI_STATUS PrepareCommandServices();
// The library constructor's half of it: the collation only.
EFI_STATUS LocateSharedCollation();

// Whether two names (of commands, aliases, mappings) are the same: StriColl of
// SharedUnicodeCollation answers 0. While no collation is located (its constructor failed and
// the image went on), ASCII letters are folded instead, so lookups still work rather than
// calling through a NULL table. A NULL name equals nothing.
BOOLEAN NamesMatch(const CHAR16* First, const CHAR16* Second);

// ls: lists a directory, or the entries a wildcard pattern matches, with times, sizes and totals,
// or as standard-format records.
#pragma once
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

SHELL_STATUS LsCommandHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Lists the entries Pattern (a full shell path, mapping included) matches that pass the filter
// of RequiredAttributes and LetterCount (the "-a" letters given), as records when StandardFormat,
// and with Recursive every directory below them as well. FirstLevel is TRUE for the pattern the
// user gave: only there does an empty match count as SHELL_NOT_FOUND and the records start with
// their header.
SHELL_STATUS ListDirectoryEntries(BOOLEAN Recursive, UINT64 RequiredAttributes,
                                  BOOLEAN StandardFormat, const CHAR16* Pattern, BOOLEAN FirstLevel,
                                  UINT64 LetterCount);

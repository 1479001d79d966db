// Entries of file lists (EFI_SHELL_FILE_INFO): each owns its two names and its copy of the file
// information, and closes its handle when freed. A list is a head of the same type, zeroed but
// for its Link, followed by its entries in order.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/simple_file_system.h"

// A new entry whose FullName is BasePath followed by FileName (BasePath alone for a NULL
// FileName), FileName a copy of FileName, Info a copy of as many bytes as Info's own Size says
// (NULL for a NULL Info) and Status and Handle as given; NULL when memory runs out.
EFI_SHELL_FILE_INFO* NewFileInfoEntry(const CHAR16* BasePath, EFI_STATUS Status,
                                      const CHAR16* FileName, SHELL_FILE_HANDLE Handle,
                                      const EFI_FILE_INFO* Info);

// A new entry with copies of both names and of Info and the same Status. KeepHandle FALSE moves
// the handle to the copy (Entry's Handle becomes NULL); TRUE leaves it with Entry and gives the
// copy none, so that no handle ever has two owners to close it. NULL when memory runs out, with
// Entry unchanged.
EFI_SHELL_FILE_INFO* CopyFileInfoEntry(EFI_SHELL_FILE_INFO* Entry, BOOLEAN KeepHandle);

// Frees Info and both names, closes Handle through the shell's CloseFile when set, and frees the
// entry. The entry must not be linked into a list any more.
VOID FreeFileInfoEntry(EFI_SHELL_FILE_INFO* Entry);

// A new, empty list head; NULL when memory runs out.
EFI_SHELL_FILE_INFO* NewFileListHead();

// Links Entry at the tail of *List, allocating the head first when *List is NULL.
// EFI_OUT_OF_RESOURCES (Entry left to the caller) when no head can be had.
EFI_STATUS AppendFileInfoEntry(EFI_SHELL_FILE_INFO** List, EFI_SHELL_FILE_INFO* Entry);

// The entry that embeds a list link.
inline EFI_SHELL_FILE_INFO* FileInfoOfLink(EFI_LIST_ENTRY* Link) {
  return reinterpret_cast<EFI_SHELL_FILE_INFO*>(Link);
}

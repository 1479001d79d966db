// Opening files by shell path and building wildcard file lists, as the shell protocol offers
// them: the members OpenFileByName, CreateFile, DeleteFileByName, CloseFile, FindFiles,
// FindFilesInDir, OpenFileList, RemoveDupInFileList and FreeFileList, with the shell protocol's
// signatures. A shell file handle is the EFI_FILE_PROTOCOL instance itself.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/unicode_collation.h"

EFI_STATUS EFIAPI OpenFileByName(const CHAR16* FileName, SHELL_FILE_HANDLE* FileHandle,
                                 UINT64 OpenMode);
EFI_STATUS EFIAPI CreateFile(const CHAR16* FileName, UINT64 FileAttribs,
                             SHELL_FILE_HANDLE* FileHandle);
EFI_STATUS EFIAPI DeleteFileByName(const CHAR16* FileName);
EFI_STATUS EFIAPI CloseFile(SHELL_FILE_HANDLE FileHandle);
EFI_STATUS EFIAPI FindFiles(const CHAR16* FilePattern, EFI_SHELL_FILE_INFO** FileList);
EFI_STATUS EFIAPI FindFilesInDir(SHELL_FILE_HANDLE FileDirHandle, EFI_SHELL_FILE_INFO** FileList);
EFI_STATUS EFIAPI OpenFileList(const CHAR16* Path, UINT64 OpenMode, EFI_SHELL_FILE_INFO** FileList);
EFI_STATUS EFIAPI RemoveDupInFileList(EFI_SHELL_FILE_INFO** FileList);
EFI_STATUS EFIAPI FreeFileList(EFI_SHELL_FILE_INFO** FileList);

// Opens the file that DevicePath names (a device followed by file-path nodes) with OpenMode,
// creating it with Attributes when the mode asks; *FileHandle receives the open file.
EFI_STATUS OpenByDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                            SHELL_FILE_HANDLE* FileHandle, UINT64 OpenMode, UINT64 Attributes);

// The matcher behind FindFiles: matches the first element of PatternRest (after one leading
// backslash) against the entries of Directory by Collation's MetaiMatch and appends the matches
// to *FileList, descending into matching directories while more elements follow. A pattern that
// ends with a backslash adds Parent itself (EFI_INVALID_PARAMETER without one). Entries without a
// mapping name get MapPrefix (a mapping name with ":" and a backslash) in front.
EFI_STATUS WalkPatternComponents(const CHAR16* PatternRest,
                                 EFI_UNICODE_COLLATION_PROTOCOL* Collation,
                                 SHELL_FILE_HANDLE Directory, EFI_SHELL_FILE_INFO** FileList,
                                 EFI_SHELL_FILE_INFO* Parent, const CHAR16* MapPrefix);

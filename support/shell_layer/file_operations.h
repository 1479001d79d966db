// File operations of the library layer.
//
// FileOperations is the table the file services call: the bound shell protocol's own file members
// when there is a shell protocol, else the direct file-object operations below. A shell file
// handle is the EFI_FILE_PROTOCOL instance itself, so both fillings take the same handles.
//
// The direct operations are thin calls of EFI_FILE_PROTOCOL members. All but CloseFileObject
// also serve as members of the shell's own protocol instance, hence EFIAPI and the shell
// protocol's signatures; the shell's CloseFile also drops the file from the open-file registry.
// A NULL file handle gives EFI_INVALID_PARAMETER (NULL for GetFileObjectInfo) without a call.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/simple_file_system.h"

struct FILE_OPERATIONS_TABLE {
  EFI_SHELL_GET_FILE_INFO GetFileInfo;
  EFI_SHELL_SET_FILE_INFO SetFileInfo;
  EFI_SHELL_READ_FILE ReadFile;
  EFI_SHELL_WRITE_FILE WriteFile;
  EFI_SHELL_CLOSE_FILE CloseFile;
  EFI_SHELL_DELETE_FILE DeleteFile;
  EFI_SHELL_GET_FILE_POSITION GetFilePosition;
  EFI_SHELL_SET_FILE_POSITION SetFilePosition;
  EFI_SHELL_FLUSH_FILE FlushFile;
  EFI_SHELL_GET_FILE_SIZE GetFileSize;
};

// Filled by each successful binding. It starts with the direct operations, so a call before any
// binding reaches a working file operation rather than a null slot.
extern FILE_OPERATIONS_TABLE FileOperations;

// Fills FileOperations from Shell's file members, or with the direct operations for NULL.
VOID FillFileOperations(const EFI_SHELL_PROTOCOL* Shell);

// ---- Direct file-object operations --------------------------------------------------------

// A new EFI_FILE_INFO of the file, freed by the caller; NULL when it cannot be read.
EFI_FILE_INFO* EFIAPI GetFileObjectInfo(SHELL_FILE_HANDLE File);
// Writes Info back with the size from its own Size field; EFI_INVALID_PARAMETER for NULL Info.
EFI_STATUS EFIAPI SetFileObjectInfo(SHELL_FILE_HANDLE File, const EFI_FILE_INFO* Info);
EFI_STATUS EFIAPI ReadFileObject(SHELL_FILE_HANDLE File, UINTN* Size, VOID* Buffer);
EFI_STATUS EFIAPI WriteFileObject(SHELL_FILE_HANDLE File, UINTN* Size, const VOID* Buffer);
EFI_STATUS EFIAPI CloseFileObject(SHELL_FILE_HANDLE File);
// The file protocol's Delete, which closes the file as well, whatever it answers.
EFI_STATUS EFIAPI DeleteFileObject(SHELL_FILE_HANDLE File);
EFI_STATUS EFIAPI SetFileObjectPosition(SHELL_FILE_HANDLE File, UINT64 Position);
// EFI_INVALID_PARAMETER for a NULL Position, without calling the file.
EFI_STATUS EFIAPI GetFileObjectPosition(SHELL_FILE_HANDLE File, UINT64* Position);
EFI_STATUS EFIAPI FlushFileObject(SHELL_FILE_HANDLE File);
// The FileSize of the file's information; EFI_DEVICE_ERROR when that cannot be read.
EFI_STATUS EFIAPI GetFileObjectSize(SHELL_FILE_HANDLE File, UINT64* Size);

// Sets the FileSize of the file's information and writes it back (SetFileObjectInfo's status);
// EFI_DEVICE_ERROR when the information cannot be read.
EFI_STATUS SetFileObjectSize(SHELL_FILE_HANDLE File, UINT64 Size);
// EFI_SUCCESS for a directory, EFI_NOT_FOUND for anything else, EFI_INVALID_PARAMETER when the
// information cannot be read.
EFI_STATUS CheckFileObjectIsDirectory(SHELL_FILE_HANDLE File);

// ---- Directory walk -----------------------------------------------------------------------

// One directory entry: the information header and 261 characters of name with its terminator.
inline constexpr UINTN DIRECTORY_ENTRY_BUFFER_BYTES = SIZE_OF_EFI_FILE_INFO + 261 * sizeof(CHAR16);

// Rewinds Directory and reads its first entry into a new zeroed buffer of
// DIRECTORY_ENTRY_BUFFER_BYTES, stored in *Entry for the caller. A plain file gives
// EFI_NOT_FOUND and allocates nothing; on any failure *Entry is NULL. A directory with no entry
// at all reads 0 bytes and succeeds with the zeroed buffer (Size 0, empty name).
EFI_STATUS ReadFirstDirectoryEntry(SHELL_FILE_HANDLE Directory, EFI_FILE_INFO** Entry);
// Reads the next entry into Entry. At the end (0 bytes read) Entry is freed and *NoMore set to
// TRUE; the caller starts *NoMore at FALSE and drops Entry then. A failed read leaves Entry.
EFI_STATUS ReadNextDirectoryEntry(SHELL_FILE_HANDLE Directory, EFI_FILE_INFO* Entry,
                                  BOOLEAN* NoMore);

// The path of an open directory on its volume, without mapping name: "\" for the root, else
// "\a\b\" (starting and ending with a backslash). A new text in *Path for the caller; on failure
// *Path is NULL. A volume whose walk up never reaches a root with an empty name gives
// EFI_VOLUME_CORRUPTED after FULL_PATH_DEPTH_LIMIT levels.
EFI_STATUS BuildFullPathOfFileObject(SHELL_FILE_HANDLE Directory, CHAR16** Path);
inline constexpr UINTN FULL_PATH_DEPTH_LIMIT = 1024;

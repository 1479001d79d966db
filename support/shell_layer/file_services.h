// File services of the library layer: the file operations of FILE_OPERATIONS_TABLE under the
// names commands call, opening by shell path or device path, making directories, and wildcard
// file lists. Each works through the bound shell protocol and falls back to the earlier shell's
// environment where it has an equivalent.
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/simple_file_system.h"

// ---- Through FILE_OPERATIONS_TABLE ---------------------------------------------------------
// A new EFI_FILE_INFO the caller frees, or NULL.
EFI_FILE_INFO* FetchFileInfo(SHELL_FILE_HANDLE FileHandle);
EFI_STATUS StoreFileInfo(SHELL_FILE_HANDLE FileHandle, const EFI_FILE_INFO* Info);
EFI_STATUS ReadFromFile(SHELL_FILE_HANDLE FileHandle, UINTN* Size, VOID* Buffer);
EFI_STATUS WriteToFile(SHELL_FILE_HANDLE FileHandle, UINTN* Size, const VOID* Buffer);
// Closes *FileHandle; the variable keeps its (now dead) value. EFI_INVALID_PARAMETER for NULL.
EFI_STATUS CloseFileHandle(SHELL_FILE_HANDLE* FileHandle);
// Deletes and closes *FileHandle. EFI_INVALID_PARAMETER for NULL.
EFI_STATUS RemoveFile(SHELL_FILE_HANDLE* FileHandle);
EFI_STATUS SeekFile(SHELL_FILE_HANDLE FileHandle, UINT64 Position);
EFI_STATUS QueryFileSize(SHELL_FILE_HANDLE FileHandle, UINT64* Size);

// ---- Opening -------------------------------------------------------------------------------
// Opens Path with OpenMode; Attributes apply to a file the open creates. With create mode and
// the directory attribute the result is MakeDirectory's. A create-mode open writes Attributes
// back to the file only when they are nonzero and differ from what the file has; when that write
// fails the file is closed, *FileHandle is NULL and the write's status returned.
EFI_STATUS OpenFileAtPath(const CHAR16* Path, SHELL_FILE_HANDLE* FileHandle, UINT64 OpenMode,
                          UINT64 Attributes);
// Opens the file *DevicePath names. Through the shell protocol it goes by the path's shell-path
// text and leaves *DevicePath and *DeviceHandle alone; without it *DeviceHandle receives the
// volume's handle and *DevicePath ends at the path's end node.
EFI_STATUS OpenFileAtDevicePath(EFI_DEVICE_PATH_PROTOCOL** DevicePath, EFI_HANDLE* DeviceHandle,
                                SHELL_FILE_HANDLE* FileHandle, UINT64 OpenMode, UINT64 Attributes);
// Creates the directory Path (or opens it when it exists), left open in *FileHandle.
EFI_STATUS MakeDirectory(const CHAR16* Path, SHELL_FILE_HANDLE* FileHandle);

// Opens, starting from the open directory Start, the media file-path node at Nodes and every one
// after it up to the end of the whole path, each relative to the one before; *Opened receives
// the last. Every parent, Start included, is closed with CloseParent once its child is open. An
// element before the last that is missing is created, as a directory, only when OpenMode holds
// the create bit; the last is opened with OpenMode and Attributes. A node of another kind gives
// NotFileNodeStatus; any failure closes what is open and is returned. With no node at all
// *Opened is Start itself. *End (when given) receives the end node on success.
EFI_STATUS OpenFilePathNodes(EFI_FILE_PROTOCOL* Start, const EFI_DEVICE_PATH_PROTOCOL* Nodes,
                             UINT64 OpenMode, UINT64 Attributes, EFI_SHELL_CLOSE_FILE CloseParent,
                             EFI_STATUS NotFileNodeStatus, EFI_FILE_PROTOCOL** Opened,
                             const EFI_DEVICE_PATH_PROTOCOL** End);

// ---- File lists ----------------------------------------------------------------------------
// Adds the files matching Pattern, each opened with OpenMode, to *List (a head is allocated
// when it holds NULL), keeping each full name once. When the list is empty at the end, the head
// is freed, *List set to NULL and the answer is EFI_NOT_FOUND. A failure of the earlier shell's
// search leaves *List as it was.
EFI_STATUS OpenMatchingFiles(const CHAR16* Pattern, UINT64 OpenMode, EFI_SHELL_FILE_INFO** List);
// Appends, to the list headed by List, a new entry for every entry of the earlier shell's list
// OlderList whose status is 0, taking over its handle. When memory runs out the entries made so
// far are closed and freed and EFI_OUT_OF_RESOURCES returned.
EFI_STATUS ConvertOlderFileList(LIST_ENTRY* OlderList, EFI_SHELL_FILE_INFO* List);
// Closes every entry's file and frees the entries and the head; *List becomes NULL.
EFI_STATUS CloseMatchingFiles(EFI_SHELL_FILE_INFO** List);
// EFI_SUCCESS when at least one file matches Pattern, else OpenMatchingFiles' status.
EFI_STATUS FileExistsByPattern(const CHAR16* Pattern);

#include "Application/Shell/file_lists.h"

// Until opening by shell path and the file lists exist, every member answers EFI_UNSUPPORTED.

// filled in when opening files by shell path is built
EFI_STATUS EFIAPI OpenFileByName(const CHAR16*, SHELL_FILE_HANDLE*, UINT64) {
  return EFI_UNSUPPORTED;
}

// filled in when opening files by shell path is built
EFI_STATUS EFIAPI CreateFile(const CHAR16*, UINT64, SHELL_FILE_HANDLE*) { return EFI_UNSUPPORTED; }

// filled in when opening files by shell path is built
EFI_STATUS EFIAPI DeleteFileByName(const CHAR16*) { return EFI_UNSUPPORTED; }

// filled in when opening files by shell path is built (it also forgets the handle's path)
EFI_STATUS EFIAPI CloseFile(SHELL_FILE_HANDLE) { return EFI_UNSUPPORTED; }

// filled in when the file lists are built
EFI_STATUS EFIAPI FindFiles(const CHAR16*, EFI_SHELL_FILE_INFO**) { return EFI_UNSUPPORTED; }

// filled in when the file lists are built
EFI_STATUS EFIAPI FindFilesInDir(SHELL_FILE_HANDLE, EFI_SHELL_FILE_INFO**) {
  return EFI_UNSUPPORTED;
}

// filled in when the file lists are built
EFI_STATUS EFIAPI OpenFileList(const CHAR16*, UINT64, EFI_SHELL_FILE_INFO**) {
  return EFI_UNSUPPORTED;
}

// filled in when the file lists are built
EFI_STATUS EFIAPI RemoveDupInFileList(EFI_SHELL_FILE_INFO**) { return EFI_UNSUPPORTED; }

// filled in when the file lists are built
EFI_STATUS EFIAPI FreeFileList(EFI_SHELL_FILE_INFO**) { return EFI_UNSUPPORTED; }

// filled in when opening files by device path is built
EFI_STATUS OpenByDevicePath(const EFI_DEVICE_PATH_PROTOCOL*, SHELL_FILE_HANDLE*, UINT64, UINT64) {
  return EFI_UNSUPPORTED;
}

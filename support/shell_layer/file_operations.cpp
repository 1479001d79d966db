/*
 * Holds the table of file calls that the file services go through, and fills it with a shell
 * protocol's members or with direct calls on EFI_FILE_PROTOCOL. Size, directory test and resizing
 * are built on reading the file's information. On top stand a directory walk, which reads one
 * entry at a time, and a path builder, which climbs from a directory to the root. A walk starts
 * with ReadFirstDirectoryEntry, as it rewinds the directory and allocates the buffer that
 * ReadNextDirectoryEntry reuses and frees at the end.
 */
#include "support/shell_layer/file_operations.h"

#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/memory/scope_guard.h"
#include "support/shell_layer/growing_text.h"

namespace {

// The cast keeps NULL as NULL, so callers test the result instead of the handle.
EFI_FILE_PROTOCOL* AsFile(SHELL_FILE_HANDLE File) { return static_cast<EFI_FILE_PROTOCOL*>(File); }

constexpr FILE_OPERATIONS_TABLE DIRECT_FILE_OPERATIONS = {
    .GetFileInfo = GetFileObjectInfo,
    .SetFileInfo = SetFileObjectInfo,
    .ReadFile = ReadFileObject,
    .WriteFile = WriteFileObject,
    .CloseFile = CloseFileObject,
    .DeleteFile = DeleteFileObject,
    .GetFilePosition = GetFileObjectPosition,
    .SetFilePosition = SetFileObjectPosition,
    .FlushFile = FlushFileObject,
    .GetFileSize = GetFileObjectSize,
};

}  // namespace

FILE_OPERATIONS_TABLE FileOperations = DIRECT_FILE_OPERATIONS;

VOID FillFileOperations(const EFI_SHELL_PROTOCOL* Shell) {
  if (Shell == nullptr) {
    FileOperations = DIRECT_FILE_OPERATIONS;
    return;
  }
  // The pointers are copied, so the table must be filled again when the shell protocol changes or
  // goes away.
  FileOperations = {
      .GetFileInfo = Shell->GetFileInfo,
      .SetFileInfo = Shell->SetFileInfo,
      .ReadFile = Shell->ReadFile,
      .WriteFile = Shell->WriteFile,
      .CloseFile = Shell->CloseFile,
      .DeleteFile = Shell->DeleteFile,
      .GetFilePosition = Shell->GetFilePosition,
      .SetFilePosition = Shell->SetFilePosition,
      .FlushFile = Shell->FlushFile,
      .GetFileSize = Shell->GetFileSize,
  };
}

// ---- Direct file-object operations --------------------------------------------------------

EFI_FILE_INFO* EFIAPI GetFileObjectInfo(SHELL_FILE_HANDLE File) {
  EFI_FILE_PROTOCOL* file = AsFile(File);
  if (file == nullptr) return nullptr;
  // Asking with size 0 makes the file report the bytes it needs, since the record ends in a name
  // of variable length. An answer other than EFI_BUFFER_TOO_SMALL, even success, leaves no usable
  // size and gives NULL.
  UINTN size = 0;
  if (file->GetInfo(file, &EFI_FILE_INFO_ID, &size, nullptr) != EFI_BUFFER_TOO_SMALL)
    return nullptr;
  PoolHolder<EFI_FILE_INFO> info(static_cast<EFI_FILE_INFO*>(PoolAllocateZeroed(size)));
  if (!info) return nullptr;
  if (EFI_ERROR(file->GetInfo(file, &EFI_FILE_INFO_ID, &size, info.Get()))) return nullptr;
  return info.Release();
}

EFI_STATUS EFIAPI SetFileObjectInfo(SHELL_FILE_HANDLE File, const EFI_FILE_INFO* Info) {
  EFI_FILE_PROTOCOL* file = AsFile(File);
  if (file == nullptr || Info == nullptr) return EFI_INVALID_PARAMETER;
  return file->SetInfo(file, &EFI_FILE_INFO_ID, static_cast<UINTN>(Info->Size), Info);
}

// Size goes in as the room in Buffer and comes back as the bytes read; on a directory one call
// yields one entry, and 0 bytes mean the end.
EFI_STATUS EFIAPI ReadFileObject(SHELL_FILE_HANDLE File, UINTN* Size, VOID* Buffer) {
  EFI_FILE_PROTOCOL* file = AsFile(File);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  return file->Read(file, Size, Buffer);
}

EFI_STATUS EFIAPI WriteFileObject(SHELL_FILE_HANDLE File, UINTN* Size, const VOID* Buffer) {
  EFI_FILE_PROTOCOL* file = AsFile(File);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  return file->Write(file, Size, Buffer);
}

EFI_STATUS EFIAPI CloseFileObject(SHELL_FILE_HANDLE File) {
  EFI_FILE_PROTOCOL* file = AsFile(File);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  return file->Close(file);
}

// EFI_WARN_DELETE_FAILURE is a warning, so EFI_ERROR does not catch a file that was closed but not
// deleted.
EFI_STATUS EFIAPI DeleteFileObject(SHELL_FILE_HANDLE File) {
  EFI_FILE_PROTOCOL* file = AsFile(File);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  return file->Delete(file);
}

EFI_STATUS EFIAPI SetFileObjectPosition(SHELL_FILE_HANDLE File, UINT64 Position) {
  EFI_FILE_PROTOCOL* file = AsFile(File);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  return file->SetPosition(file, Position);
}

EFI_STATUS EFIAPI GetFileObjectPosition(SHELL_FILE_HANDLE File, UINT64* Position) {
  EFI_FILE_PROTOCOL* file = AsFile(File);
  if (file == nullptr || Position == nullptr) return EFI_INVALID_PARAMETER;
  return file->GetPosition(file, Position);
}

EFI_STATUS EFIAPI FlushFileObject(SHELL_FILE_HANDLE File) {
  EFI_FILE_PROTOCOL* file = AsFile(File);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  return file->Flush(file);
}

EFI_STATUS EFIAPI GetFileObjectSize(SHELL_FILE_HANDLE File, UINT64* Size) {
  // Without this test a NULL handle would come back as EFI_DEVICE_ERROR, as GetFileObjectInfo
  // answers NULL for it too.
  if (File == nullptr || Size == nullptr) return EFI_INVALID_PARAMETER;
  PoolHolder<EFI_FILE_INFO> info(GetFileObjectInfo(File));
  if (!info) return EFI_DEVICE_ERROR;
  *Size = info->FileSize;
  return EFI_SUCCESS;
}

EFI_STATUS SetFileObjectSize(SHELL_FILE_HANDLE File, UINT64 Size) {
  if (File == nullptr) return EFI_INVALID_PARAMETER;
  PoolHolder<EFI_FILE_INFO> info(GetFileObjectInfo(File));
  if (!info) return EFI_DEVICE_ERROR;
  // Only FileSize changes in the record just read, so the times and attributes are written back as
  // they were.
  info->FileSize = Size;
  return SetFileObjectInfo(File, info.Get());
}

EFI_STATUS CheckFileObjectIsDirectory(SHELL_FILE_HANDLE File) {
  PoolHolder<EFI_FILE_INFO> info(GetFileObjectInfo(File));
  // A NULL handle needs no test of its own, because it too ends here with no information.
  if (!info) return EFI_INVALID_PARAMETER;
  return (info->Attribute & EFI_FILE_DIRECTORY) != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// ---- Directory walk -----------------------------------------------------------------------

EFI_STATUS ReadFirstDirectoryEntry(SHELL_FILE_HANDLE Directory, EFI_FILE_INFO** Entry) {
  if (Directory == nullptr || Entry == nullptr) return EFI_INVALID_PARAMETER;
  *Entry = nullptr;
  // Tested before the buffer is allocated, as a read on a plain file would put its contents, not
  // an entry, into the buffer.
  EFI_STATUS status = CheckFileObjectIsDirectory(Directory);
  if (EFI_ERROR(status)) return status;
  PoolHolder<EFI_FILE_INFO> buffer(
      static_cast<EFI_FILE_INFO*>(PoolAllocateZeroed(DIRECTORY_ENTRY_BUFFER_BYTES)));
  if (!buffer) return EFI_OUT_OF_RESOURCES;
  // Position 0 restarts the enumeration, so an earlier walk on the same handle does not make this
  // one begin midway.
  status = SetFileObjectPosition(Directory, 0);
  if (EFI_ERROR(status)) return status;
  UINTN size = DIRECTORY_ENTRY_BUFFER_BYTES;
  status = ReadFileObject(Directory, &size, buffer.Get());
  if (EFI_ERROR(status)) return status;
  *Entry = buffer.Release();
  return EFI_SUCCESS;
}

EFI_STATUS ReadNextDirectoryEntry(SHELL_FILE_HANDLE Directory, EFI_FILE_INFO* Entry,
                                  BOOLEAN* NoMore) {
  if (Directory == nullptr || Entry == nullptr || NoMore == nullptr)
    return EFI_INVALID_PARAMETER;
  // Entry must be the buffer from ReadFirstDirectoryEntry or one as large, because the full size
  // is offered again whatever the last entry took.
  UINTN size = DIRECTORY_ENTRY_BUFFER_BYTES;
  const EFI_STATUS status = ReadFileObject(Directory, &size, Entry);
  if (EFI_ERROR(status)) return status;
  if (size == 0) {
    PoolFree(Entry);
    *NoMore = TRUE;
  }
  return EFI_SUCCESS;
}

// ---- Full path ----------------------------------------------------------------------------

namespace {

// Opens Name relative to Directory for reading.
EFI_STATUS OpenRelative(EFI_FILE_PROTOCOL* Directory, const CHAR16* Name,
                        EFI_FILE_PROTOCOL** Opened) {
  *Opened = nullptr;
  return Directory->Open(Directory, Opened, Name, EFI_FILE_MODE_READ, 0);
}

// Walks up from Current (which it closes) and puts each directory's name in front of *Path.
EFI_STATUS PrependAncestors(EFI_FILE_PROTOCOL* Current, CHAR16** Path, UINTN* PathSize) {
  // Closes whichever directory the walk stands in when it ends.
  ScopeGuard close_current{[&Current] { Current->Close(Current); }};
  // A file system whose root has a name and answers ".." with itself would never end the walk.
  for (UINTN depth = 0; depth < FULL_PATH_DEPTH_LIMIT; ++depth) {
    PoolHolder<EFI_FILE_INFO> info(GetFileObjectInfo(Current));
    if (!info) return EFI_OUT_OF_RESOURCES;
    // True on the first pass only: the text starts as the closing backslash. For b inside a it
    // grows from "\" to "\b\" and then to "\a\b\".
    if (*Path == nullptr && PrependGrowingText(Path, PathSize, u"\\", 0) == nullptr)
      return EFI_OUT_OF_RESOURCES;
    // Only the root has an empty name.
    if (info->FileName[0] == u'\0') return EFI_SUCCESS;
    if (PrependGrowingText(Path, PathSize, info->FileName, 0) == nullptr ||
        PrependGrowingText(Path, PathSize, u"\\", 0) == nullptr)
      return EFI_OUT_OF_RESOURCES;
    // The parent is opened through Current, so Current can be closed only afterwards; if the open
    // fails, the guard still closes it.
    EFI_FILE_PROTOCOL* parent = nullptr;
    const EFI_STATUS status = OpenRelative(Current, u"..", &parent);
    if (EFI_ERROR(status)) return status;
    Current->Close(Current);
    Current = parent;
  }
  return EFI_VOLUME_CORRUPTED;
}

}  // namespace

EFI_STATUS BuildFullPathOfFileObject(SHELL_FILE_HANDLE Directory, CHAR16** Path) {
  EFI_FILE_PROTOCOL* directory = AsFile(Directory);
  if (directory == nullptr || Path == nullptr) return EFI_INVALID_PARAMETER;
  *Path = nullptr;
  UINTN path_size = 0;

  // A handle of our own, so that the walk can close what it opened and leave the caller's.
  EFI_FILE_PROTOCOL* own = nullptr;
  EFI_STATUS status = OpenRelative(directory, u".", &own);
  // A directory that finds no "." is taken to be the root, so the path is just "\".
  if (status == EFI_NOT_FOUND) {
    *Path = PrependGrowingText(Path, &path_size, u"\\", 0);
    return *Path != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  }
  if (EFI_ERROR(status)) return status;

  status = PrependAncestors(own, Path, &path_size);
  if (EFI_ERROR(status)) {
    // The walk may have stopped with part of the path built, which must not reach the caller.
    PoolFree(*Path);
    *Path = nullptr;
  }
  return status;
}

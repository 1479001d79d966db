// Opening files by shell path: the special stream names, shell paths through their device
// paths, and the walk from a volume's root along a device path's file-path nodes.
#include "Application/Shell/files/file_lists.h"
#include "Application/Shell/mappings/mappings.h"
#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/environment/shell_variables.h"
#include "Application/Shell/streams/stream_files.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/open_file_registry.h"
#include "support/shell_layer/file_operations.h"
#include "support/shell_layer/file_services.h"

namespace {

// UEFI accepts the create bit only together with read and write.
constexpr UINT64 CREATE_MODE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;
constexpr CHAR16 VARIABLE_PREFIX[] = u">v";
// Leaves out the terminator, so that WideCompareN tests a prefix and not the whole name.
constexpr UINTN VARIABLE_PREFIX_LENGTH = 2;

// NULL while the shell has no parameters protocol; OpenFileByName then reports EFI_NOT_FOUND.
SHELL_FILE_HANDLE OwnStandardInput() {
  return ShellAppState.Parameters != nullptr ? ShellAppState.Parameters->StdIn : nullptr;
}

// The fixed stream names, compared exactly. A name opened with a refused mode bit is refused.
struct SPECIAL_NAME_ROW {
  const CHAR16* Name;
  // A function and not a stored handle, so standard input is looked up at each open and follows
  // changes to ShellAppState.Parameters.
  SHELL_FILE_HANDLE (*Object)();
  UINT64 RefusedModes;
};

// One refused bit is enough: ">i" opened with read and write fails because of the write bit, and
// ">o" with the same mode because of the read bit. "NUL" has no refused bits and opens in any
// mode.
constexpr SPECIAL_NAME_ROW SPECIAL_NAMES[] = {
    {u">i", OwnStandardInput, EFI_FILE_MODE_WRITE},
    {u">o", []() -> SHELL_FILE_HANDLE { return &ConsoleStdOutFile; }, EFI_FILE_MODE_READ},
    {u">e", []() -> SHELL_FILE_HANDLE { return &ConsoleStdErrFile; }, EFI_FILE_MODE_READ},
    {u"NUL", []() -> SHELL_FILE_HANDLE { return &NulFileObject; }, 0},
};

// ">v" alone also matches and gives an empty variable name.
BOOLEAN NamesVariable(const CHAR16* FileName) {
  return WideCompareN(FileName, VARIABLE_PREFIX, VARIABLE_PREFIX_LENGTH) == 0;
}

// A variable file for the name after ">v". Writing into a non-volatile variable through a file
// is refused: the file would keep it non-volatile behind the writer's back.
EFI_STATUS OpenVariableName(const CHAR16* FileName, BOOLEAN Writing, SHELL_FILE_HANDLE* Handle) {
  // Points into FileName: ">vpath" gives "path".
  const CHAR16* name = FileName + VARIABLE_PREFIX_LENGTH;
  if (Writing && !VariableIsVolatile(name)) return EFI_INVALID_PARAMETER;
  *Handle = OpenVariableAsFile(name);
  return *Handle != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// A shell path through its device path.
EFI_STATUS OpenShellPath(const CHAR16* FileName, SHELL_FILE_HANDLE* FileHandle, UINT64 OpenMode,
                         UINT64 Attributes) {
  // The device path is only needed during the open and is freed on return, whether or not the open
  // succeeds.
  PoolHolder<EFI_DEVICE_PATH_PROTOCOL> path(GetDevicePathFromFilePath(FileName));
  if (!path) return EFI_NOT_FOUND;
  return OpenByDevicePath(path.Get(), FileHandle, OpenMode, Attributes);
}

}  // namespace

EFI_STATUS EFIAPI OpenFileByName(const CHAR16* FileName, SHELL_FILE_HANDLE* FileHandle,
                                 UINT64 OpenMode) {
  if (FileHandle == nullptr) return EFI_INVALID_PARAMETER;
  *FileHandle = nullptr;
  // Checked after the handle is cleared, so that a caller who passes a NULL name still gets a NULL
  // handle back.
  if (FileName == nullptr) return EFI_INVALID_PARAMETER;
  // The fixed names come first, then variables; what is left is taken as a shell path.
  for (const SPECIAL_NAME_ROW& row : SPECIAL_NAMES) {
    if (WideCompare(FileName, row.Name) != 0) continue;
    if ((OpenMode & row.RefusedModes) != 0) return EFI_INVALID_PARAMETER;
    *FileHandle = row.Object();
    return *FileHandle != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  if (NamesVariable(FileName))
    return OpenVariableName(FileName, (OpenMode & EFI_FILE_MODE_WRITE) != 0, FileHandle);
  return OpenShellPath(FileName, FileHandle, OpenMode, 0);
}

EFI_STATUS EFIAPI CreateFile(const CHAR16* FileName, UINT64 FileAttribs,
                             SHELL_FILE_HANDLE* FileHandle) {
  if (FileHandle == nullptr) return EFI_INVALID_PARAMETER;
  *FileHandle = nullptr;
  if (FileName == nullptr) return EFI_INVALID_PARAMETER;
  // Creating implies writing, so a non-volatile variable is refused here whatever the caller
  // intends.
  if (NamesVariable(FileName)) return OpenVariableName(FileName, TRUE, FileHandle);
  return OpenShellPath(FileName, FileHandle, CREATE_MODE, FileAttribs);
}

EFI_STATUS EFIAPI DeleteFileByName(const CHAR16* FileName) {
  SHELL_FILE_HANDLE file = nullptr;
  // Deleting through the UEFI file protocol needs a handle with write access, which CREATE_MODE
  // includes; the create bit does not stop an existing file from being opened.
  const EFI_STATUS status = CreateFile(FileName, 0, &file);
  if (EFI_ERROR(status)) return status;
  return DeleteFileObject(file);
}

EFI_STATUS EFIAPI CloseFile(SHELL_FILE_HANDLE FileHandle) {
  if (FileHandle == nullptr) return EFI_INVALID_PARAMETER;
  // The record is keyed by the handle, so it goes while the handle is still open; after the close,
  // the same address may be given to another file.
  ForgetFileHandle(FileHandle);
  return CloseFileObject(FileHandle);
}

EFI_STATUS OpenByDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                            SHELL_FILE_HANDLE* FileHandle, UINT64 OpenMode, UINT64 Attributes) {
  if (FileHandle == nullptr) return EFI_INVALID_PARAMETER;
  *FileHandle = nullptr;
  if (DevicePath == nullptr || gBS == nullptr) return EFI_INVALID_PARAMETER;
  SHELL_FILE_HANDLE root = nullptr;
  EFI_STATUS status = OpenRoot(DevicePath, &root);
  if (EFI_ERROR(status)) return status;
  // LocateDevicePath moves this pointer past the nodes that matched a file system device and
  // leaves the nodes themselves alone. For a disk partition followed by a file-path node, rest
  // ends at the file-path node, where the walk from root begins.
  auto* rest = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(DevicePath);
  EFI_HANDLE device = nullptr;
  status = gBS->LocateDevicePath(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &rest, &device);
  if (EFI_ERROR(status)) {
    // The walk has not started yet, so root must be closed here.
    CloseFile(root);
    return status;
  }
  EFI_FILE_PROTOCOL* opened = nullptr;
  // The walk takes root along with CloseFile, the function for closing handles on its way, so this
  // function no longer closes root itself.
  status = OpenFilePathNodes(static_cast<EFI_FILE_PROTOCOL*>(root), rest, OpenMode, Attributes,
                             CloseFile, EFI_UNSUPPORTED, &opened, nullptr);
  if (EFI_ERROR(status)) return status;
  *FileHandle = opened;
  return EFI_SUCCESS;
}

#include "Application/Shell/protocol/shell_protocol.h"

#include "Application/Shell/files/file_lists.h"
#include "Application/Shell/help/help_text_reader.h"
#include "Application/Shell/runner/image_start.h"
#include "Application/Shell/mappings/mappings.h"
#include "Application/Shell/environment/shell_aliases.h"
#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/environment/shell_variables.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "support/command_registry/command_registry.h"
#include "support/command_registry/script_stack.h"
#include "support/shell_layer/file_operations.h"
#include "uefi/protocol/simple_text_input_ex.h"

// Designated in declaration order, so a member put in the wrong slot does not compile. The
// file members the library layer also uses directly act on the shell file handle, which is the
// file object itself.
EFI_SHELL_PROTOCOL ShellProtocolInstance = {
    .Execute = Execute,
    .GetEnv = GetEnv,
    .SetEnv = SetEnv,
    .GetAlias = GetAlias,
    .SetAlias = SetAlias,
    .GetHelpText = GetHelpText,
    .GetDevicePathFromMap = GetDevicePathFromMap,
    .GetMapFromDevicePath = GetMapFromDevicePath,
    .GetDevicePathFromFilePath = GetDevicePathFromFilePath,
    .GetFilePathFromDevicePath = GetFilePathFromDevicePath,
    .SetMap = SetMap,
    .GetCurDir = GetCurDir,
    .SetCurDir = SetCurDir,
    .OpenFileList = OpenFileList,
    .FreeFileList = FreeFileList,
    .RemoveDupInFileList = RemoveDupInFileList,
    .BatchIsActive = BatchIsActive,
    .IsRootShell = IsRootShell,
    .EnablePageBreak = EnablePageBreak,
    .DisablePageBreak = DisablePageBreak,
    .GetPageBreak = GetPageBreak,
    .GetDeviceName = GetDeviceName,
    .GetFileInfo = GetFileObjectInfo,
    .SetFileInfo = SetFileObjectInfo,
    .OpenFileByName = OpenFileByName,
    .CloseFile = CloseFile,
    .CreateFile = CreateFile,
    .ReadFile = ReadFileObject,
    .WriteFile = WriteFileObject,
    .DeleteFile = DeleteFileObject,
    .DeleteFileByName = DeleteFileByName,
    .GetFilePosition = GetFileObjectPosition,
    .SetFilePosition = SetFileObjectPosition,
    .FlushFile = FlushFileObject,
    .FindFiles = FindFiles,
    .FindFilesInDir = FindFilesInDir,
    .GetFileSize = GetFileObjectSize,
    .OpenRoot = OpenRoot,
    .OpenRootByHandle = OpenRootByHandle,
    .ExecutionBreak = nullptr,
    .MajorVersion = SHELL_PROTOCOL_MAJOR_VERSION,
    .MinorVersion = SHELL_PROTOCOL_MINOR_VERSION,
    .RegisterGuidName = nullptr,
    .GetGuidName = nullptr,
    .GetGuidFromName = nullptr,
    .GetEnvEx = nullptr,
};

namespace {

LIST_ENTRY* DisplacedShells() { return &ShellAppState.DisplacedShells; }

// The head is all zero until installing makes it a list; nothing was displaced then either.
BOOLEAN NothingDisplaced() {
  return DisplacedShells()->ForwardLink == nullptr || IsListEmpty(DisplacedShells());
}

// Puts the instance on Handle in place of what it carries and remembers that. A handle that
// cannot be opened or reinstalled is skipped, and so is one for which no node can be had.
EFI_STATUS DisplaceShellOn(EFI_HANDLE Handle) {
  auto* node = static_cast<DISPLACED_SHELL_NODE*>(PoolAllocateZeroed(sizeof(DISPLACED_SHELL_NODE)));
  if (node == nullptr) return EFI_OUT_OF_RESOURCES;
  VOID* replaced = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(Handle, &EFI_SHELL_PROTOCOL_GUID, &replaced, gImageHandle,
                                        nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (!EFI_ERROR(status)) {
    node->ReplacedInterface = static_cast<EFI_SHELL_PROTOCOL*>(replaced);
    node->CarrierHandle = Handle;
    status = gBS->ReinstallProtocolInterface(Handle, &EFI_SHELL_PROTOCOL_GUID, replaced,
                                             &ShellProtocolInstance);
  }
  if (EFI_ERROR(status)) {
    PoolFree(node);
    return status;
  }
  InsertTailList(DisplacedShells(), &node->Link);
  return status;
}

// BufferSize is what the first search reported. Every handle is tried; the last one's status
// is the answer.
EFI_STATUS DisplaceEarlierShells(UINTN BufferSize) {
  auto* handles = static_cast<EFI_HANDLE*>(PoolAllocateZeroed(BufferSize));
  if (handles == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN filled = BufferSize;
  EFI_STATUS status =
      gBS->LocateHandle(ByProtocol, &EFI_SHELL_PROTOCOL_GUID, nullptr, &filled, handles);
  if (!EFI_ERROR(status)) {
    // Never trust a size beyond the buffer the firmware was given.
    const UINTN count = (filled < BufferSize ? filled : BufferSize) / sizeof(EFI_HANDLE);
    for (UINTN i = 0; i < count; ++i) status = DisplaceShellOn(handles[i]);
  }
  PoolFree(handles);
  return status;
}

VOID RestoreDisplacedShells(EFI_SHELL_PROTOCOL* Instance) {
  while (!IsListEmpty(DisplacedShells())) {
    LIST_ENTRY* link = GetFirstNode(DisplacedShells());
    RemoveEntryList(link);
    auto* node = RecordFromLink<DISPLACED_SHELL_NODE, &DISPLACED_SHELL_NODE::Link>(link);
    gBS->ReinstallProtocolInterface(node->CarrierHandle, &EFI_SHELL_PROTOCOL_GUID, Instance,
                                    node->ReplacedInterface);
    PoolFree(node);
  }
}

}  // namespace

EFI_STATUS InstallShellProtocolInstance(EFI_SHELL_PROTOCOL** Installed) {
  if (Installed == nullptr) return EFI_INVALID_PARAMETER;
  InitializeListHead(DisplacedShells());
  // No notification function: the break key signals it and commands poll it with CheckEvent.
  EFI_STATUS status =
      gBS->CreateEvent(0, 0, nullptr, nullptr, &ShellProtocolInstance.ExecutionBreak);
  if (EFI_ERROR(status)) return status;

  UINTN size = 0;
  status = gBS->LocateHandle(ByProtocol, &EFI_SHELL_PROTOCOL_GUID, nullptr, &size, nullptr);
  BOOLEAN carried = FALSE;
  if (status == EFI_BUFFER_TOO_SMALL) {
    status = DisplaceEarlierShells(size);
    carried = !IsListEmpty(DisplacedShells());
  } else if (status == EFI_NOT_FOUND) {
    EFI_HANDLE image = gImageHandle;
    status = gBS->InstallProtocolInterface(&image, &EFI_SHELL_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                           &ShellProtocolInstance);
    carried = !EFI_ERROR(status);
  }
  // Even with a failure on a later handle: handles that took the instance must get theirs back
  // at teardown, which removes only an instance it was given.
  if (carried) *Installed = &ShellProtocolInstance;
  return status;
}

EFI_STATUS RemoveShellProtocolInstance(EFI_SHELL_PROTOCOL* Instance) {
  if (Instance == nullptr) return EFI_INVALID_PARAMETER;
  if (NothingDisplaced()) {
    gBS->UninstallProtocolInterface(gImageHandle, &EFI_SHELL_PROTOCOL_GUID, Instance);
  } else {
    RestoreDisplacedShells(Instance);
  }
  if (Instance->ExecutionBreak != nullptr) {
    gBS->CloseEvent(Instance->ExecutionBreak);
    Instance->ExecutionBreak = nullptr;
  }
  return UnregisterControlKeys();
}

EFI_STATUS UnregisterControlKeys() {
  VOID* found = nullptr;
  EFI_STATUS status =
      gBS->OpenProtocol(gST->ConsoleInHandle, &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &found,
                        gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) return status;
  auto* input = static_cast<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*>(found);
  VOID** const groups[] = {ShellAppState.BreakKeyHandles, ShellAppState.PauseKeyHandles};
  status = EFI_SUCCESS;
  for (VOID** handles : groups) {
    for (UINTN i = 0; i < CONTROL_KEY_REGISTRATIONS; ++i) {
      // A slot whose registration failed or never happened holds NULL; firmware need not
      // accept NULL as a handle.
      if (handles[i] == nullptr) continue;
      status = input->UnregisterKeyNotify(input, handles[i]);
      handles[i] = nullptr;
    }
  }
  return status;
}

BOOLEAN EFIAPI BatchIsActive() { return GetCurrentScript() != nullptr; }

BOOLEAN EFIAPI IsRootShell() { return ShellAppState.IsRoot; }

VOID EFIAPI EnablePageBreak() { ShellAppState.PageBreakOn = TRUE; }

VOID EFIAPI DisablePageBreak() { ShellAppState.PageBreakOn = FALSE; }

BOOLEAN EFIAPI GetPageBreak() { return ShellAppState.PageBreakOn; }

const CHAR16* ChooseManualName(const CHAR16* Command) {
  const CHAR16* manual = CommandManualName(Command);
  return manual != nullptr ? manual : Command;
}

EFI_STATUS EFIAPI GetHelpText(const CHAR16* Command, const CHAR16* Sections, CHAR16** HelpText) {
  return ReadHelpText(ChooseManualName(Command), Command, Sections, nullptr, HelpText);
}

#include "Application/Shell/runner/shell_parameters.h"

#include "Application/Shell/runner/argument_splitting.h"
#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/environment/shell_variable_store.h"
#include "Application/Shell/environment/shell_variables.h"
#include "Application/Shell/streams/stream_files.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "uefi/protocol/loaded_image.h"

namespace {

CHAR16* TypedCommandLine = nullptr;

// The load options as a terminated text: up to their first NUL, never past their size (an odd
// last byte is no character). NULL when there are none or memory is short.
CHAR16* CopyLoadOptions() {
  VOID* found = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(gImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &found,
                                  gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
      found == nullptr)
    return nullptr;
  const auto* image = static_cast<const EFI_LOADED_IMAGE_PROTOCOL*>(found);
  const UINTN characters = image->LoadOptionsSize / sizeof(CHAR16);
  if (image->LoadOptions == nullptr || characters == 0) return nullptr;
  return WideDuplicateN(static_cast<const CHAR16*>(image->LoadOptions), characters);
}

// "ShellOpt" chooses what runs at start-up, so only a variable that pre-boot code of this boot
// set is taken: volatile, without runtime access (which an operating system could plant). Any
// failure to read it counts as no "ShellOpt"; the shell must start either way. The store's
// reader terminates the text.
CHAR16* ReadShellOpt() {
  VOID* data = nullptr;
  UINT32 attributes = 0;
  if (EFI_ERROR(
          ReadStoredVariable(u"ShellOpt", EnvironmentVariableGuid, &data, nullptr, &attributes)))
    return nullptr;
  if (attributes != SHELL_VOLATILE_ATTRIBUTES) {
    PoolFree(data);
    return nullptr;
  }
  return static_cast<CHAR16*>(data);
}

}  // namespace

EFI_STATUS InstallShellParameters(EFI_SHELL_PARAMETERS_PROTOCOL** Parameters, BOOLEAN* IsRoot) {
  if (Parameters == nullptr || IsRoot == nullptr) return EFI_INVALID_PARAMETER;
  VOID* parent = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(gImageHandle, &EFI_SHELL_PARAMETERS_PROTOCOL_GUID, &parent,
                                  gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
      parent == nullptr) {
    ShellAppState.ParentParameters = nullptr;
    *IsRoot = TRUE;
  } else {
    ShellAppState.ParentParameters = static_cast<EFI_SHELL_PARAMETERS_PROTOCOL*>(parent);
  }

  auto* record = static_cast<EFI_SHELL_PARAMETERS_PROTOCOL*>(
      PoolAllocateZeroed(sizeof(EFI_SHELL_PARAMETERS_PROTOCOL)));
  if (record == nullptr) return EFI_OUT_OF_RESOURCES;

  // The load options win whenever the image has any.
  PoolFree(TypedCommandLine);
  TypedCommandLine = CopyLoadOptions();
  if (TypedCommandLine == nullptr) TypedCommandLine = ReadShellOpt();
  // A vector that cannot be built leaves the shell without words, not without its record.
  SplitIntoArgv(TypedCommandLine, &record->Argv, &record->Argc);

  EFI_STATUS status;
  EFI_SHELL_PARAMETERS_PROTOCOL* parent_record = ShellAppState.ParentParameters;
  if (parent_record == nullptr) {
    record->StdIn = &ConsoleStdInFile;
    record->StdOut = &ConsoleStdOutFile;
    record->StdErr = &ConsoleStdErrFile;
    EFI_HANDLE image = gImageHandle;
    status = gBS->InstallProtocolInterface(&image, &EFI_SHELL_PARAMETERS_PROTOCOL_GUID,
                                           EFI_NATIVE_INTERFACE, record);
  } else {
    record->StdIn = parent_record->StdIn;
    record->StdOut = parent_record->StdOut;
    record->StdErr = parent_record->StdErr;
    status = gBS->ReinstallProtocolInterface(gImageHandle, &EFI_SHELL_PARAMETERS_PROTOCOL_GUID,
                                             parent_record, record);
  }
  *Parameters = record;
  return status;
}

EFI_STATUS RemoveShellParameters(EFI_SHELL_PARAMETERS_PROTOCOL* Parameters) {
  if (Parameters == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status;
  if (ShellAppState.ParentParameters != nullptr) {
    status = gBS->ReinstallProtocolInterface(gImageHandle, &EFI_SHELL_PARAMETERS_PROTOCOL_GUID,
                                             Parameters, ShellAppState.ParentParameters);
    ShellAppState.ParentParameters = nullptr;
  } else {
    status = gBS->UninstallProtocolInterface(gImageHandle, &EFI_SHELL_PARAMETERS_PROTOCOL_GUID,
                                             Parameters);
  }
  FreeArgv(Parameters->Argv, Parameters->Argc);
  PoolFree(Parameters);
  PoolFree(TypedCommandLine);
  TypedCommandLine = nullptr;
  return status;
}

const CHAR16* ShellCommandLineAsTyped() { return TypedCommandLine; }

EFI_STATUS SwapInArgv(EFI_SHELL_PARAMETERS_PROTOCOL* Parameters, const CHAR16* Line,
                      CHAR16*** SavedArgv, UINTN* SavedArgc) {
  if (Parameters == nullptr || (SavedArgv == nullptr) != (SavedArgc == nullptr))
    return EFI_INVALID_PARAMETER;
  if (SavedArgv != nullptr) {
    *SavedArgv = Parameters->Argv;
    *SavedArgc = Parameters->Argc;
  }
  return SplitIntoArgv(Line, &Parameters->Argv, &Parameters->Argc);
}

VOID SwapBackArgv(EFI_SHELL_PARAMETERS_PROTOCOL* Parameters, CHAR16*** SavedArgv,
                  UINTN* SavedArgc) {
  if (Parameters == nullptr || SavedArgv == nullptr || SavedArgc == nullptr) return;
  FreeArgv(Parameters->Argv, Parameters->Argc);
  Parameters->Argv = *SavedArgv;
  Parameters->Argc = *SavedArgc;
  *SavedArgv = nullptr;
  *SavedArgc = 0;
}

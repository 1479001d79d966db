#include "Application/Shell/runner/image_start.h"

#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/runner/shell_parameters.h"
#include "Application/Shell/environment/shell_variables.h"
#include "kit/device_path/path_build.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/memory/scope_guard.h"
#include "kit/platform_globals.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/build_settings.h"
#include "uefi/protocol/loaded_image.h"
#include "uefi/protocol/shell_parameters.h"

namespace {

using SETTINGS = SHELL_BUILD_SETTINGS;

constexpr const CHAR16* NESTED_SHELL_WORD = u"Shell.efi ";

// When an application exits, firmware such as U-Boot deletes its handle with every protocol on
// it; the child's record is then gone already, and trying to take it off again would report a
// failure for a run that went well.
BOOLEAN StillCarries(EFI_HANDLE Image, const EFI_SHELL_PARAMETERS_PROTOCOL* Record) {
  VOID* found = nullptr;
  return !EFI_ERROR(gBS->HandleProtocol(Image, &EFI_SHELL_PARAMETERS_PROTOCOL_GUID, &found)) &&
         found == Record;
}

}  // namespace

EFI_STATUS StartImageWithArguments(EFI_HANDLE* ParentImageHandle,
                                   const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                   const CHAR16* CommandLine, CHAR16** Environment,
                                   EFI_STATUS* StatusCode) {
  if (ParentImageHandle == nullptr) return EFI_INVALID_PARAMETER;
  EFI_HANDLE image = nullptr;
  // Nothing else would ever unload an image that never ran; one that ran is unloaded by its own
  // exit. A failed load may still hand out a handle (a security violation), which goes too.
  ScopeGuard unload_unstarted{[&image] {
    if (image != nullptr) gBS->UnloadImage(image);
  }};
  EFI_STATUS status =
      gBS->LoadImage(FALSE, *ParentImageHandle, const_cast<EFI_DEVICE_PATH_PROTOCOL*>(DevicePath),
                     nullptr, 0, &image);
  if (EFI_ERROR(status)) return status;

  VOID* opened = nullptr;
  status = gBS->OpenProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &opened, gImageHandle, nullptr,
                             EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) return status;
  auto* loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(opened);
  if (CommandLine != nullptr) {
    loaded->LoadOptions = const_cast<CHAR16*>(CommandLine);
    loaded->LoadOptionsSize = static_cast<UINT32>(WideSizeBytes(CommandLine));
  }

  // Saving or replacing the environment may fail; the image runs in any case.
  LIST_ENTRY saved;
  InitializeListHead(&saved);
  BOOLEAN environment_saved = FALSE;
  if (Environment != nullptr) {
    environment_saved = !EFI_ERROR(SnapshotVariables(&saved));
    if (environment_saved) LoadVariablesFromArray(Environment);
  }

  // The child's own parameters: its words, and the shell's streams as currently redirected.
  EFI_SHELL_PARAMETERS_PROTOCOL child{};
  SwapInArgv(&child, CommandLine != nullptr ? CommandLine : u"", nullptr, nullptr);
  const EFI_SHELL_PARAMETERS_PROTOCOL* own = ShellAppState.Parameters;
  if (own != nullptr) {
    child.StdIn = own->StdIn;
    child.StdOut = own->StdOut;
    child.StdErr = own->StdErr;
  }
  status = gBS->InstallProtocolInterface(&image, &EFI_SHELL_PARAMETERS_PROTOCOL_GUID,
                                         EFI_NATIVE_INTERFACE, &child);
  if (!EFI_ERROR(status)) {
    unload_unstarted.Dismiss();
    EFI_STATUS image_status = gBS->StartImage(image, nullptr, nullptr);
    if (StatusCode != nullptr)
      *StatusCode = image_status;
    else
      status = image_status;
    if (StillCarries(image, &child)) {
      const EFI_STATUS removed =
          gBS->UninstallProtocolInterface(image, &EFI_SHELL_PARAMETERS_PROTOCOL_GUID, &child);
      if (!EFI_ERROR(status)) status = removed;
    }
  }
  CHAR16** no_argv = nullptr;
  UINTN no_argc = 0;
  SwapBackArgv(&child, &no_argv, &no_argc);

  if (environment_saved) {
    const EFI_STATUS restored = RestoreVariableSnapshot(&saved);
    if (!EFI_ERROR(status)) status = restored;
  }
  return status;
}

EFI_STATUS EFIAPI Execute(EFI_HANDLE* ParentImageHandle, const CHAR16* CommandLine,
                          CHAR16** Environment, EFI_STATUS* StatusCode) {
  if (SETTINGS::BUILD_SUPPORT_LEVEL == 0) return EFI_UNSUPPORTED;
  PoolHolder<EFI_DEVICE_PATH_PROTOCOL> image_path(
      PathJoin(ShellAppState.ShellDevicePath, ShellAppState.ShellFilePath));
  if (!image_path) return EFI_OUT_OF_RESOURCES;
  UINTN size = 0;
  PoolHolder<CHAR16> line(ConcatFormatted(&size, nullptr, u"%s%s", NESTED_SHELL_WORD,
                                          CommandLine != nullptr ? CommandLine : u""));
  if (!line) return EFI_OUT_OF_RESOURCES;
  return StartImageWithArguments(ParentImageHandle, image_path.Get(), line.Get(), Environment,
                                 StatusCode);
}

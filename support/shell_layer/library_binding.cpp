/*
 * Looks up the running shell's protocols and keeps them in the shared bound pointers that the rest
 * of the layer reads. Binding prefers the shell and parameters protocols and turns to the earlier
 * environment and interface only when one of those is missing; at least one pair must be complete
 * before the file operations are filled. Loading clears the pointers first, and unloading closes
 * what they hold. Depending on a build setting, binding happens once at load or again at each
 * EnsureShellProtocols call.
 */
#include "support/shell_layer/library_binding.h"

#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/build_settings.h"
#include "support/shell_layer/file_operations.h"
#include "uefi/boot_services.h"

namespace {

// A get-protocol open needs no close between two bindings; the unload closes what is bound.
template <typename T>
T* OpenOnHandle(EFI_BOOT_SERVICES* BootServices, EFI_HANDLE Handle, const EFI_GUID& Protocol,
                EFI_HANDLE Agent) {
  // Any failure to open is reported as NULL, so callers treat an absent protocol and a refused
  // open alike.
  VOID* found = nullptr;
  if (EFI_ERROR(BootServices->OpenProtocol(Handle, &Protocol, &found, Agent, nullptr,
                                           EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return nullptr;
  return static_cast<T*>(found);
}

EFI_SHELL_PROTOCOL* FindShellProtocol(EFI_BOOT_SERVICES* BootServices, EFI_HANDLE ImageHandle) {
  EFI_SHELL_PROTOCOL* shell = OpenOnHandle<EFI_SHELL_PROTOCOL>(
      BootServices, ImageHandle, EFI_SHELL_PROTOCOL_GUID, ImageHandle);
  // The image handle's own instance wins; the system-wide lookup is used only when that handle
  // carries none.
  if (shell != nullptr) return shell;
  VOID* found = nullptr;
  if (EFI_ERROR(BootServices->LocateProtocol(&EFI_SHELL_PROTOCOL_GUID, nullptr, &found)))
    return nullptr;
  return static_cast<EFI_SHELL_PROTOCOL*>(found);
}

// Environments without the extension stop before the members the layer calls.
BOOLEAN IsExtendedEnvironment(const OLDER_SHELL_ENVIRONMENT* Environment) {
  // The null test must come first, since the signature is read through the pointer.
  return Environment != nullptr &&
         CompareGuid(&Environment->ExtensionSignature, &ENVIRONMENT_EXTENSION_SIGNATURE);
}

// Both results are cleared up front, so a failed search leaves no environment from an earlier
// binding. OlderEnvironmentHandle stays NULL when the image handle itself supplied the
// environment, and the unload relies on that to choose the handle to close on.
EFI_STATUS FindOlderEnvironmentWith(EFI_BOOT_SERVICES* BootServices, EFI_HANDLE ImageHandle) {
  OlderEnvironment = nullptr;
  OlderEnvironmentHandle = nullptr;
  OLDER_SHELL_ENVIRONMENT* environment = OpenOnHandle<OLDER_SHELL_ENVIRONMENT>(
      BootServices, ImageHandle, OLDER_SHELL_ENVIRONMENT_GUID, ImageHandle);
  if (IsExtendedEnvironment(environment)) {
    OlderEnvironment = environment;
    return EFI_SUCCESS;
  }

  UINTN size = 0;
  EFI_STATUS status = BootServices->LocateHandle(ByProtocol, &OLDER_SHELL_ENVIRONMENT_GUID, nullptr,
                                                 &size, nullptr);
  // Asking with a size of 0 should fail with EFI_BUFFER_TOO_SMALL and set size to the bytes
  // needed. A success here would mean there is nothing to list, so it becomes EFI_NOT_FOUND.
  if (status != EFI_BUFFER_TOO_SMALL) return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  PoolHolder<EFI_HANDLE> handles(static_cast<EFI_HANDLE*>(PoolAllocateZeroed(size)));
  if (!handles) return EFI_OUT_OF_RESOURCES;
  status = BootServices->LocateHandle(ByProtocol, &OLDER_SHELL_ENVIRONMENT_GUID, nullptr, &size,
                                      handles.Get());
  if (EFI_ERROR(status)) return status;

  // LocateHandle reports size in bytes, hence the division: 24 bytes of 8-byte handles are three
  // entries.
  for (UINTN i = 0; i < size / sizeof(EFI_HANDLE); ++i) {
    environment = OpenOnHandle<OLDER_SHELL_ENVIRONMENT>(BootServices, handles.Get()[i],
                                                        OLDER_SHELL_ENVIRONMENT_GUID, ImageHandle);
    if (IsExtendedEnvironment(environment)) {
      OlderEnvironment = environment;
      OlderEnvironmentHandle = handles.Get()[i];
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

template <typename T>
VOID CloseBound(EFI_BOOT_SERVICES* BootServices, T*& Bound, EFI_HANDLE Handle,
                const EFI_GUID& Protocol, EFI_HANDLE Agent) {
  if (Bound != nullptr && BootServices != nullptr)
    BootServices->CloseProtocol(Handle, &Protocol, Agent, nullptr);
  // Bound is a reference to the shared pointer, which is cleared even when there are no boot
  // services to close with.
  Bound = nullptr;
}

VOID ClearBinding() {
  BoundShell = nullptr;
  BoundParameters = nullptr;
  OlderEnvironment = nullptr;
  OlderInterface = nullptr;
  OlderEnvironmentHandle = nullptr;
  FillFileOperations(nullptr);
}

}  // namespace

EFI_STATUS ShellLayerOnLoad(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  // BindShellProtocols leaves the older pointers untouched when it finds the standard pair, so
  // they need their NULL from here.
  ClearBinding();
  if (SHELL_BUILD_SETTINGS::BIND_PROTOCOLS_AT_LOAD)
    return BindShellProtocols(ImageHandle, SystemTable);
  return EFI_SUCCESS;
}

EFI_STATUS ShellLayerOnUnload(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  EFI_BOOT_SERVICES* boot_services = SystemTable != nullptr ? SystemTable->BootServices : nullptr;
  // Must be worked out before OlderEnvironmentHandle is cleared below.
  const EFI_HANDLE environment_handle =
      OlderEnvironmentHandle != nullptr ? OlderEnvironmentHandle : ImageHandle;
  CloseBound(boot_services, OlderEnvironment, environment_handle, OLDER_SHELL_ENVIRONMENT_GUID,
             ImageHandle);
  CloseBound(boot_services, OlderInterface, ImageHandle, OLDER_SHELL_INTERFACE_GUID, ImageHandle);
  CloseBound(boot_services, BoundShell, ImageHandle, EFI_SHELL_PROTOCOL_GUID, ImageHandle);
  CloseBound(boot_services, BoundParameters, ImageHandle, EFI_SHELL_PARAMETERS_PROTOCOL_GUID,
             ImageHandle);
  OlderEnvironmentHandle = nullptr;
  return EFI_SUCCESS;
}

EFI_STATUS EnsureShellProtocols() {
  if (SHELL_BUILD_SETTINGS::BIND_PROTOCOLS_AT_LOAD) return EFI_SUCCESS;
  return BindShellProtocols(gImageHandle, gST);
}

EFI_STATUS BindShellProtocols(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr) return EFI_NOT_FOUND;
  EFI_BOOT_SERVICES* boot_services = SystemTable->BootServices;

  BoundShell = FindShellProtocol(boot_services, ImageHandle);
  BoundParameters = OpenOnHandle<EFI_SHELL_PARAMETERS_PROTOCOL>(
      boot_services, ImageHandle, EFI_SHELL_PARAMETERS_PROTOCOL_GUID, ImageHandle);
  if (BoundShell == nullptr || BoundParameters == nullptr) {
    // The status can be ignored because the pair test below looks at the pointers themselves.
    FindOlderEnvironmentWith(boot_services, ImageHandle);
    OlderInterface = OpenOnHandle<OLDER_SHELL_INTERFACE>(boot_services, ImageHandle,
                                                         OLDER_SHELL_INTERFACE_GUID, ImageHandle);
  }

  const BOOLEAN standard_pair = BoundShell != nullptr && BoundParameters != nullptr;
  const BOOLEAN older_pair = OlderEnvironment != nullptr && OlderInterface != nullptr;
  if (!standard_pair && !older_pair) return EFI_NOT_FOUND;
  // BoundShell may be NULL here, when only the older pair is complete. It may also be set while
  // the parameters protocol is missing, and the table is then still filled from it.
  FillFileOperations(BoundShell);
  return EFI_SUCCESS;
}

EFI_STATUS FindOlderShellEnvironment(EFI_HANDLE ImageHandle) {
  if (gBS == nullptr) return EFI_NOT_FOUND;
  return FindOlderEnvironmentWith(gBS, ImageHandle);
}

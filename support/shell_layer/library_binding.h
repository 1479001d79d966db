// Binding of the library layer to the running shell: finds the shell protocol and the shell
// parameters protocol, or the earlier EFI shell's environment and interface when either is
// missing, stores them in the bound pointers (bound_protocols.h) and fills FileOperations
// (file_operations.h) to match.
#pragma once
#include "uefi/base.h"
#include "uefi/system_table.h"

// The layer's library constructor, run before the other constructors of the support libraries:
// clears the bound pointers and, when SHELL_BUILD_SETTINGS::BIND_PROTOCOLS_AT_LOAD is set, binds
// at once and returns that status.
EFI_STATUS ShellLayerOnLoad(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
// The destructor: closes each bound protocol (the older environment on OlderEnvironmentHandle
// when set, the rest on the image handle), ignoring the statuses, and clears every pointer.
EFI_STATUS ShellLayerOnUnload(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// The first call of the shell's start-up and of every command handler. Without binding at load
// it binds again with the application's image handle and system table, so each command sees the
// parameters instance it was started with.
EFI_STATUS EnsureShellProtocols();

// The shell protocol from the image handle or, failing that, from anywhere; the parameters
// protocol from the image handle only. When either is missing, also the older environment and
// the older interface (on the image handle). EFI_NOT_FOUND when neither pair is complete, and
// FileOperations keeps its filling; else EFI_SUCCESS.
EFI_STATUS BindShellProtocols(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Sets OlderEnvironment to an older environment that carries ENVIRONMENT_EXTENSION_SIGNATURE:
// the one on the image handle, else the first such among all handles, whose handle then goes to
// OlderEnvironmentHandle. On failure both stay NULL: EFI_NOT_FOUND when none carries the
// signature, EFI_OUT_OF_RESOURCES, or the status of the handle search.
EFI_STATUS FindOlderShellEnvironment(EFI_HANDLE ImageHandle);

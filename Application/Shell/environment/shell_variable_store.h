// The firmware's variable store as shell variables and aliases use it. Both live there as plain
// UEFI variables under a GUID of their own, so that non-volatile ones outlive the shell; nothing
// is cached, every call reads the store.
//
// Rules kept here, in one place:
// - The shell writes only two attribute sets, volatile (boot-service access) and non-volatile
//   (non-volatile and boot-service access).
// - Every write first deletes the variable and then creates it, so that a variable can change
//   between volatile and non-volatile (firmware refuses to rewrite a variable with other
//   attributes). A failed create therefore leaves the variable deleted.
// - A variable under a shell GUID that carries runtime access was not written by a shell: only
//   such variables can be planted by an operating system, and a planted alias or variable would
//   change command lines at every boot. Readers treat it as absent.
#pragma once
#include "uefi/base.h"
#include "uefi/runtime_services.h"

inline constexpr UINT32 SHELL_VOLATILE_ATTRIBUTES = EFI_VARIABLE_BOOTSERVICE_ACCESS;
inline constexpr UINT32 SHELL_NON_VOLATILE_ATTRIBUTES =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

inline constexpr UINT32 ShellVariableAttributes(BOOLEAN Volatile) {
  return Volatile ? SHELL_VOLATILE_ATTRIBUTES : SHELL_NON_VOLATILE_ATTRIBUTES;
}

// Reads a variable whole into a new pool block (*Data, freed by the caller). Two zero bytes
// follow the data, and an odd size is padded first, so the block always reads as a terminated
// UCS-2 text, also when the stored data has no terminator. *Size (optional) is the stored size,
// *Attributes (optional) its attributes. EFI_NOT_FOUND for an absent variable and for one that
// readers ignore (see above); EFI_OUT_OF_RESOURCES when memory is short; other firmware errors
// unchanged. On failure *Data is NULL and *Size and *Attributes are left as they were.
EFI_STATUS ReadStoredVariable(const CHAR16* Name, const EFI_GUID& Guid, VOID** Data, UINTN* Size,
                              UINT32* Attributes);

// Deletes a variable whatever its attributes; the firmware's status (EFI_NOT_FOUND when it did
// not exist).
EFI_STATUS DeleteStoredVariable(const CHAR16* Name, const EFI_GUID& Guid);

// Deletes the variable (status ignored), then creates it with the given attributes and data;
// the status of the create. A small value stored already as it is, attributes included, is
// left alone (EFI_SUCCESS).
EFI_STATUS ReplaceStoredVariable(const CHAR16* Name, const EFI_GUID& Guid, UINT32 Attributes,
                                 UINTN Size, const VOID* Data);

// Called for every variable name under the walked GUID, in the store's order. A visitor reads
// but never changes the store (that would upset the enumeration). An error status stops the
// walk and is returned by it.
typedef EFI_STATUS (*VARIABLE_NAME_VISITOR)(const CHAR16* Name, VOID* Context);

// Walks the names of all variables under Guid with GetNextVariableName, from the empty name.
// The name buffer is sized by QueryVariableInfo's maximum variable size (firmware of revision
// 2.0 and later), else 16384 bytes, and grows when the firmware asks for more. EFI_SUCCESS at
// the end of the store; EFI_OUT_OF_RESOURCES when the buffer cannot be had; otherwise the
// firmware's or the visitor's error.
EFI_STATUS ForEachVariableName(const EFI_GUID& Guid, VARIABLE_NAME_VISITOR Visitor, VOID* Context);

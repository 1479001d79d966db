// Shell variables ("path", "cwd", "Lasterror", a user's own names): UEFI variables under the
// shell-variable GUID whose data is the value as UCS-2 text with its terminator.
//
// GetEnv and SetEnv are the shell protocol's members, with its signatures. The texts GetEnv
// returns belong to the shell (they are freed before the next prompt); the core's own callers use
// CopyShellVariable and ListShellVariableNames instead, whose results they free at once, so that
// a long script does not pile texts up until the next prompt.
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"

// 158DEF5A-F656-419C-B027-7A3192C079D2
inline constexpr EFI_GUID EnvironmentVariableGuid = {
    0x158def5a, 0xf656, 0x419c, {0xb0, 0x27, 0x7a, 0x31, 0x92, 0xc0, 0x79, 0xd2}};

// "cwd", "Lasterror", "profiles", "uefishellsupport", "uefishellversion" and "uefiversion",
// compared as names are (NamesMatch, without regard to case). SetEnv refuses them; the shell
// writes them itself with StoreEnvVariable. Every other writer of shell variables that is
// reachable from outside (variable files, redirection) must refuse them too.
BOOLEAN IsReadOnlyVariableName(const CHAR16* Name);

// One saved shell variable, in a list that SnapshotVariables fills.
struct VARIABLE_SNAPSHOT_ENTRY {
  LIST_ENTRY Link;
  CHAR16* SavedName;       // owned copy of the name
  VOID* SavedValue;        // owned copy of the data (terminated as ReadStoredVariable reads it)
  UINT32 SavedAttributes;  // as read
  // The stored size in bytes, so that a value that is not a terminated text (variable files can
  // store raw bytes) is restored exactly. 0 for an entry built from a text: its size with the
  // terminator is then used.
  UINTN SavedValueSize;
};

// The value of Name, or the list of all names when Name is NULL (see ListShellVariableNames);
// NULL for any failure, an absent variable included. Queued with FreeAtNextPrompt: the caller
// must not free it.
const CHAR16* EFIAPI GetEnv(const CHAR16* Name);

// EFI_INVALID_PARAMETER for a NULL or empty name and for the read-only names; otherwise
// StoreEnvVariable.
EFI_STATUS EFIAPI SetEnv(const CHAR16* Name, const CHAR16* Value, BOOLEAN Volatile);

// Writes a shell variable with no name check (the shell's writer of the read-only names). A NULL
// or empty Value deletes it and answers that delete's status (EFI_NOT_FOUND when it did not
// exist); otherwise delete, then create with the volatile or non-volatile attributes, and the
// status of the create.
EFI_STATUS StoreEnvVariable(const CHAR16* Name, const CHAR16* Value, BOOLEAN Volatile);

// A new pool copy of the value of Name (always terminated), or NULL. The caller frees it.
CHAR16* CopyShellVariable(const CHAR16* Name);

// A new pool block with every shell variable's name, each followed by its NUL, in the store's
// order, then two more NULs (so just two NULs when there are none); NULL when the store cannot
// be walked or memory is short. The caller frees it.
CHAR16* ListShellVariableNames();

// Fills the empty list List with an entry for every shell variable, in the store's order.
// EFI_INVALID_PARAMETER for a NULL List. On any error the list is left empty and the error
// returned: EFI_OUT_OF_RESOURCES, or the firmware's.
EFI_STATUS SnapshotVariables(LIST_ENTRY* List);

// Frees every entry with its name and value and leaves the list empty; a NULL List does nothing.
VOID FreeVariableSnapshot(LIST_ENTRY* List);

// Makes exactly the saved entries the shell variables: every current shell variable is deleted,
// then each entry is written in order with its exact bytes, non-volatile when it was and
// volatile otherwise. The list is freed. Answers the first failure of any of these steps (all
// are still tried), else EFI_SUCCESS; EFI_INVALID_PARAMETER for a NULL List.
EFI_STATUS RestoreVariableSnapshot(LIST_ENTRY* List);

// Makes the "name=value" texts of Environment (ending in NULL) the only shell variables, all
// volatile; the name ends at the first "=", and a text without one names nothing.
EFI_STATUS LoadVariablesFromArray(CHAR16** Environment);

// TRUE when no shell variable Name exists or it exists without the non-volatile attribute.
// FALSE when it is non-volatile, and also when it cannot be read at all: in doubt a writer must
// treat the variable as non-volatile.
BOOLEAN VariableIsVolatile(const CHAR16* Name);

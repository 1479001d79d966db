// The registered commands. Command sets register theirs from their constructors, in the fixed
// constructor order, which is also the order of the list; the core looks names up and runs them.
// The list does not change after start-up.
//
// Every lookup walks the list from the head and takes the first record whose name matches
// (NamesMatch: case-insensitive through the shared collation), so the first registration of a
// name wins.
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"
#include "uefi/protocol/hii.h"
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

// A command's entry point. The registry passes a NULL image handle and the firmware's system
// table.
typedef SHELL_STATUS (*COMMAND_HANDLER)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
// The base name of the command set's help (".man") file: a constant text of the set, never freed.
typedef const CHAR16* (*MANUAL_NAME_CALLBACK)();

struct COMMAND_RECORD {
  LIST_ENTRY Link;      // in CommandList
  CHAR16* CommandName;  // the registry's own copy; the only field the record owns
  MANUAL_NAME_CALLBACK ManualName;
  COMMAND_HANDLER Handler;
  // Whether the runner stores the command's result in "Lasterror".
  BOOLEAN MaySetLastError;
  EFI_HII_HANDLE HiiHandle;    // the set's string package
  EFI_STRING_ID HelpStringId;  // the built-in help text in that package
};

// EFI_SUCCESS; EFI_UNSUPPORTED when RequiredLevel is above the build's support level;
// EFI_ALREADY_STARTED when the name is registered already (in any case); EFI_INVALID_PARAMETER
// for a NULL name or handler; EFI_OUT_OF_RESOURCES when memory runs out. On every failure the
// command is not registered and the profile list is as it was.
//
// A non-empty Profile is added to the profile list unless the list holds it already as a
// substring, so a profile whose name lies inside one already listed is not added.
EFI_STATUS RegisterCommand(const CHAR16* Name, COMMAND_HANDLER Handler,
                           MANUAL_NAME_CALLBACK ManualName, UINT32 RequiredLevel,
                           const CHAR16* Profile, BOOLEAN MaySetLastError, EFI_HII_HANDLE HiiHandle,
                           EFI_STRING_ID HelpStringId);

// One command of a set's registration table, in registration order.
struct COMMAND_SET_ROW {
  const CHAR16* Name;
  COMMAND_HANDLER Handler;
  EFI_STRING_ID HelpStringId;  // the built-in help text in the set's package
  BOOLEAN MaySetLastError;
};

// Registers every row of a set's table in order, all at RequiredLevel with Profile, the set's
// ManualName and HiiHandle; WithHelp FALSE registers them without built-in help texts (0). A
// row the registry refuses (a name taken, a level above the build's) is simply left out.
template <UINTN COUNT>
VOID RegisterCommandSet(const COMMAND_SET_ROW (&Rows)[COUNT], MANUAL_NAME_CALLBACK ManualName,
                        UINT32 RequiredLevel, const CHAR16* Profile, EFI_HII_HANDLE HiiHandle,
                        BOOLEAN WithHelp) {
  for (const COMMAND_SET_ROW& row : Rows)
    RegisterCommand(row.Name, row.Handler, ManualName, RequiredLevel, Profile, row.MaySetLastError,
                    HiiHandle, WithHelp ? row.HelpStringId : 0);
}

BOOLEAN IsRegisteredCommand(const CHAR16* Name);

// Runs the named command. EFI_SUCCESS when it was found and run, whatever it returned: its
// SHELL_STATUS goes to *Status and its may-set-last-error flag to *MaySetLastError (either
// pointer may be NULL). EFI_NOT_FOUND for an unknown name: nothing runs and neither output is
// written.
EFI_STATUS RunRegisteredCommand(const CHAR16* Name, UINT32* Status, BOOLEAN* MaySetLastError);

// The text of the command's manual-name callback (not to be freed), or NULL for an unknown name.
const CHAR16* CommandManualName(const CHAR16* Name);
// A pool copy (the caller frees it) of the command's built-in help text in the best language, or
// NULL for an unknown name or a missing string.
CHAR16* CommandHelpText(const CHAR16* Name);

// The head of the list of COMMAND_RECORD, in registration order, for walking; callers do not
// change it.
const LIST_ENTRY* GetCommandList();

// ";" and then each profile given at registration followed by ";" (";Driver1;Debug1;"), owned
// by the registry; NULL while no command has given one. The core copies it into "profiles".
const CHAR16* GetProfileList();

// The library's lifetime: the constructor empties the list, the destructor frees every record
// and the profile list.
VOID ResetCommandRegistry();
VOID FreeCommandRegistry();

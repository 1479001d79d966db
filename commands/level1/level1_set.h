// The level-1 ("Scripting") command set: the flow commands of the script language and the two
// that also serve at the prompt (`exit`, `stall`). This is the set's string package, its
// constructor and destructor, and what its commands share.
#pragma once
#include "support/shell_layer/parameter_parser.h"
#include "uefi/base.h"
#include "uefi/protocol/hii.h"
#include "uefi/protocol/shell.h"
#include "uefi/system_table.h"

// DEC5DAA4-6781-4820-9C63-A7B0E4F1DB31
inline constexpr EFI_GUID ScriptingPackageListGuid = {
    0xdec5daa4, 0x6781, 0x4820, {0x9c, 0x63, 0xa7, 0xb0, 0xe4, 0xf1, 0xdb, 0x31}};

// The set's string package, from the constructor to the destructor; every message of the set
// prints from it.
extern EFI_HII_HANDLE ScriptingHiiHandle;

enum SCRIPTING_STRING_ID : EFI_STRING_ID {
  STR_LEVEL1_LANGUAGE_NAME = 1,
  STR_LEVEL1_OUTSIDE_SCRIPT = 2,        // %s: the command's name
  STR_LEVEL1_BAD_ARGUMENT = 3,          // %s: the word
  STR_LEVEL1_BAD_VALUE = 4,             // %s: the word
  STR_LEVEL1_BAD_ARGUMENT_AT_LINE = 5,  // %s: the word, %d: the line
  STR_LEVEL1_BAD_INDEX_VARIABLE = 6,    // %s: the variable
  STR_LEVEL1_TOO_FEW_ARGUMENTS = 7,
  STR_LEVEL1_TOO_MANY_ARGUMENTS = 8,
  STR_LEVEL1_THEN_FOLLOWED = 9,
  STR_LEVEL1_SYNTAX_AFTER = 10,            // %s: what came before
  STR_LEVEL1_SYNTAX_AFTER_ANALYZING = 11,  // %s: what was analyzed
  STR_LEVEL1_NO_MATCHING_STATEMENT = 12,   // %s: sought, %s: the calling statement, %d: the line
  STR_LEVEL1_NO_BINARY_OPERATOR = 13,      // %s: the condition
  STR_LEVEL1_SYNTAX_AFTER_STATEMENT = 14,  // %s: the statement
  STR_LEVEL1_STALL_FAILED = 15,            // %r: Stall's status
  STR_LEVEL1_HELP_EXIT = 16,
  STR_LEVEL1_HELP_FOR = 17,
  STR_LEVEL1_HELP_ENDFOR = 18,
  STR_LEVEL1_HELP_GOTO = 19,
  STR_LEVEL1_HELP_ENDIF = 20,
  STR_LEVEL1_HELP_IF = 21,
  STR_LEVEL1_HELP_SHIFT = 22,
  STR_LEVEL1_HELP_ELSE = 23,
  STR_LEVEL1_HELP_STALL = 24,
};

// Adds the string package and registers the set's commands (none at support level 0).
// EFI_DEVICE_ERROR, with nothing registered, when the package cannot be added.
EFI_STATUS ScriptingCommandsOnLoad(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
// Removes the string package. Always EFI_SUCCESS.
EFI_STATUS ScriptingCommandsOnUnload(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
// The set's help-file name: "ShellCommands".
const CHAR16* ScriptingCommandsManualName();

// The parse of `goto`, `exit` and `stall`: the running command's words against Table, with
// automatic page break and numbers not taken as values. TRUE with *List set when it worked;
// otherwise FALSE with *Status what the command returns: a word naming no option has been
// reported with STR_LEVEL1_BAD_ARGUMENT (SHELL_INVALID_PARAMETER), any other failure ends the
// command silently (SHELL_SUCCESS).
BOOLEAN ParseScriptingCommand(const PARAMETER_TABLE_ROW* Table, PARAMETER_LIST** List,
                              SHELL_STATUS* Status);

// The line number that messages ending in "Line: %d" show: that of the running script's
// current line, 0 without one.
UINT32 ScriptLineForMessage();

// Whether a script runs now (the bound shell protocol's BatchIsActive): the flow statements act
// only inside one.
BOOLEAN ScriptIsRunning();

// STR_LEVEL1_OUTSIDE_SCRIPT for the command Name, run where no script runs.
VOID ReportOutsideScript(const CHAR16* Name);

// STR_LEVEL1_NO_MATCHING_STATEMENT: no Sought for the calling Statement, at the script's line.
VOID ReportNoMatch(const CHAR16* Sought, const CHAR16* Statement);

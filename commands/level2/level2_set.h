// The level-2 ("Basic") command set: the file, mapping and environment commands of a shell of
// support level 2 or above. The set's constructor registers its string package, its commands
// and its built-in aliases; every command of the set prints its messages from that package, at
// the cursor, through BasicHiiHandle.
#pragma once
#include "support/command_registry/command_registry.h"
#include "support/command_registry/command_sets.h"
#include "support/shell_layer/parameter_parser.h"
#include "uefi/base.h"
#include "uefi/protocol/hii.h"
#include "uefi/system_table.h"

// F95A7CCC-4C55-4426-A7B4-DC8961950BAE
inline constexpr EFI_GUID BasicPackageListGuid = {
    0xf95a7ccc, 0x4c55, 0x4426, {0xa7, 0xb4, 0xdc, 0x89, 0x61, 0x95, 0x0b, 0xae}};

// The set's string package; NULL until the constructor registered it, and never cleared after.
extern EFI_HII_HANDLE BasicHiiHandle;

enum BASIC_STRING_ID : EFI_STRING_ID {
  STR_BASIC_LANGUAGE_NAME = 1,
  STR_BASIC_TOO_FEW_ARGUMENTS = 4,
  STR_BASIC_BAD_ARGUMENT = 6,             // %s: the word
  STR_BASIC_FILE_NOT_FOUND = 17,          // %s: the word
  STR_BASIC_REMOVE_SUBTREE = 106,         // %s: the directory's full name
  STR_BASIC_DELETING = 107,               // %s: the full name
  STR_BASIC_DELETE_ERROR = 108,           // %r: why
  STR_BASIC_DELETE_OPEN_ERROR = 109,      // %r: why
  STR_BASIC_DELETE_INVALID_TARGET = 110,  // %s: the full name
  STR_BASIC_DELETE_SUCCESSFUL = 111,
  STR_BASIC_DELETE_READ_ONLY = 112,  // %s: the full name
  // The commands' manual pages.
  STR_BASIC_HELP_OF_RM = 132,
};

// The constructor and destructor, BasicCommandsOnLoad and BasicCommandsOnUnload, are declared
// with the image's library table (command_sets.h).

// The constructor's work for a shell of SupportLevel: below 2 nothing is registered
// (EFI_SUCCESS); else the package on ImageHandle (EFI_DEVICE_ERROR, and no command or alias,
// when that fails), then the commands and the built-in aliases, whose registration results do
// not matter.
EFI_STATUS LoadBasicCommands(EFI_HANDLE ImageHandle, UINT32 SupportLevel);

// "ShellCommands": the help file every command of the set shares.
const CHAR16* BasicCommandsManualName();

// The start every handler of the set shares, after EnsureShellProtocols: parses the running
// command's words against Table with automatic page break. TRUE when the command goes on, with
// *List the parsed words (freed by the caller with FreeParameterList). FALSE when it ends here
// with *Result: SHELL_INVALID_PARAMETER after STR_BASIC_BAD_ARGUMENT for a word that names no
// option, SHELL_SUCCESS with nothing printed for any other parse failure.
BOOLEAN ParseBasicCommandLine(const PARAMETER_TABLE_ROW* Table, BOOLEAN NumbersAreValues,
                              PARAMETER_LIST** List, SHELL_STATUS* Result);

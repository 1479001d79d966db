// The level-2 ("Basic") command set: the file, mapping and environment commands of a shell of
// support level 2 or above. The set's constructor registers its string package and its
// commands; every command of the set prints its messages from that package through
// BasicHiiHandle.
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
  STR_BASIC_TOO_MANY_ARGUMENTS = 3,
  STR_BASIC_TOO_FEW_ARGUMENTS = 4,
  STR_BASIC_INCORRECT_PARAMETER = 5,
  STR_BASIC_BAD_ARGUMENT = 6,  // %s: the word
  STR_BASIC_ACCESS_DENIED = 10,
  STR_BASIC_ERROR_STATUS = 12,  // %r: the status
  STR_BASIC_PARAMETERS_CONFLICT = 13,
  STR_BASIC_SFO_HEADER = 24,  // %s: the writing command's name
  STR_MAP_NO_MAPPING = 35,
  STR_MAP_MAPPING_NOT_FOUND = 36,  // %s: the name asked for
  STR_MAP_NO_MAPABLE_TARGET = 37,  // %s: the target word
  STR_MAP_SFO_MAPPINGS = 38,       // %s: main name, device path text, aliases
  STR_MAP_TABLE_HEADER = 39,
  STR_MAP_ENTRY = 40,          // %s: main name, aliases, device path text
  STR_MAP_ENTRY_VERBOSE = 41,  // %x: handle number; %s: media, removable, directory
  STR_MAP_MEDIA_FLOPPY = 43,
  STR_MAP_MEDIA_UNKNOWN = 44,
  STR_MAP_MEDIA_HARDDISK = 45,
  STR_MAP_MEDIA_CDROM = 46,
  // The commands' manual pages.
  STR_BASIC_HELP_OF_MAP = 127,
};

// The constructor and destructor, BasicCommandsOnLoad and BasicCommandsOnUnload, are declared
// with the image's library table (command_sets.h).

// The constructor's work for a shell of SupportLevel: below 2 nothing is registered
// (EFI_SUCCESS); else the package on ImageHandle (EFI_DEVICE_ERROR, and no command, when that
// fails) and then the commands, whose registration results do not matter.
EFI_STATUS LoadBasicCommands(EFI_HANDLE ImageHandle, UINT32 SupportLevel);

// "ShellCommands": the help file every command of the set shares.
const CHAR16* BasicCommandsManualName();

// The start every handler of the set shares, after EnsureShellProtocols and
// PrepareCommandServices: parses the running command's words against Table with automatic page
// break. TRUE when the command goes on, with *List the parsed words (freed by the caller with
// FreeParameterList). FALSE when it ends here with *Result: SHELL_INVALID_PARAMETER after
// STR_BASIC_BAD_ARGUMENT for a word that names no option, SHELL_SUCCESS with nothing printed for
// any other parse failure.
BOOLEAN ParseBasicCommandLine(const PARAMETER_TABLE_ROW* Table, BOOLEAN NumbersAreValues,
                              PARAMETER_LIST** List, SHELL_STATUS* Result);

// The level-2 ("Basic") command set: the file, mapping and environment commands a shell of
// support level 2 adds. The set's constructor registers its string package, its commands and its
// built-in aliases; every command of the set prints its messages from that package, at the
// cursor, through BasicHiiHandle. Only the commands built so far are registered, each with the
// built-in aliases that name it.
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
  STR_BASIC_NO_MEMORY = 2,
  STR_BASIC_TOO_MANY_ARGUMENTS = 3,
  STR_BASIC_TOO_FEW_ARGUMENTS = 4,
  STR_BASIC_INCORRECT_PARAMETER = 5,
  STR_BASIC_BAD_ARGUMENT = 6,           // %s: the word
  STR_BASIC_BAD_VALUE = 7,              // %s: the option
  STR_BASIC_BAD_ATTRIBUTE_LETTERS = 8,  // %s: the text after "-a"
  STR_BASIC_ARGUMENT_NEEDS_VALUE = 9,   // %s: the option
  STR_BASIC_ACCESS_DENIED = 10,
  STR_BASIC_FILE_ERROR = 11,    // %s: the file, %r: the failure
  STR_BASIC_ERROR_STATUS = 12,  // %r: the failure
  STR_BASIC_PARAMETERS_CONFLICT = 13,
  STR_BASIC_FILE_NOT_OPENED = 14,     // %s: the file
  STR_BASIC_FILE_NOT_CLOSED = 15,     // %s: the file
  STR_BASIC_FILE_ACCESS_DENIED = 16,  // %s: the file
  STR_BASIC_FILE_NOT_FOUND = 17,      // %s: the word
  STR_BASIC_NEW_LINE = 18,
  STR_BASIC_NO_CURRENT_DIRECTORY = 19,
  STR_BASIC_NO_MATCHING_FILES = 20,
  STR_BASIC_DIRECTORY_NOT_FOUND = 21,  // %s: the path
  STR_BASIC_DONE = 22,
  STR_BASIC_NOT_A_DIRECTORY = 23,        // %s: the path
  STR_BASIC_SFO_HEADER = 24,             // %s: the writing command's name
  STR_BASIC_DESTINATION_AMBIGUOUS = 25,  // %s: the destination
  STR_MV_DESTINATION_IS_FILE = 26,
  STR_BASIC_UEFI_BAD_VALUE = 27,  // %s: the function, %s: the field, %x: its value
  STR_BASIC_UEFI_WARNING = 28,    // %s: the function, %r: what it returned
  STR_BASIC_OVERWRITE_QUESTION = 29,
  STR_BASIC_ALLOCATION_FAILED = 30,
  STR_BASIC_VARIABLE_LINE = 31,         // %s: the name, %s: the value
  STR_BASIC_VARIABLE_NOT_DEFINED = 32,  // %s: the name
  STR_BASIC_VARIABLE_NOT_DELETED = 33,  // %s: the name, %r: the failure
  STR_BASIC_TEXT_LINE = 34,             // %s: the text
  STR_BASIC_NO_MAPPING = 35,
  STR_MAP_MAPPING_NOT_FOUND = 36,  // %s: the name asked for
  STR_MAP_NO_MAPABLE_TARGET = 37,  // %s: the target word
  STR_MAP_SFO_MAPPINGS = 38,       // %s: main name, device path text, aliases
  STR_MAP_TABLE_HEADER = 39,
  STR_MAP_ENTRY = 40,          // %s: main name, aliases, device path text
  STR_MAP_ENTRY_VERBOSE = 41,  // %x: handle number; %s: media, removable, directory
  STR_ATTRIB_LINE = 42,        // %c x5: D, A, S, H, R or blanks; %s: the file name
  STR_MAP_MEDIA_FLOPPY = 43,
  STR_MAP_MEDIA_UNKNOWN = 44,
  STR_MAP_MEDIA_HARDDISK = 45,
  STR_MAP_MEDIA_CDROM = 46,
  STR_BASIC_DIRECTORY_EXISTS = 47,       // %s: the word
  STR_BASIC_DIRECTORY_NOT_CREATED = 48,  // %s: the word
  STR_DATE_LINE = 49,                    // %d: month, day, year
  STR_DATE_SFO_RECORD = 50,              // %d: month, day, year
  STR_TIME_LINE = 51,  // %d: hour, minute, second; %s: zone sign; %d: zone hours, minutes
  STR_TIME_DST_NOT_AFFECTED = 52,
  STR_TIME_DST_AFFECTED = 53,
  STR_TIME_DST_ADJUSTED = 54,
  STR_TIME_DST_AFFECTED_AND_ADJUSTED = 55,
  // The zones of `timezone -l`, named for their offset from UTC.
  STR_TIMEZONE_WEST_1200 = 56,
  STR_TIMEZONE_WEST_1100 = 57,
  STR_TIMEZONE_WEST_1000 = 58,
  STR_TIMEZONE_WEST_0900 = 59,
  STR_TIMEZONE_WEST_0800 = 60,
  STR_TIMEZONE_WEST_0700 = 61,
  STR_TIMEZONE_WEST_0600 = 62,
  STR_TIMEZONE_WEST_0500 = 63,
  STR_TIMEZONE_WEST_0430 = 64,
  STR_TIMEZONE_WEST_0400 = 65,
  STR_TIMEZONE_WEST_0330 = 66,
  STR_TIMEZONE_WEST_0300 = 67,
  STR_TIMEZONE_WEST_0200 = 68,
  STR_TIMEZONE_WEST_0100 = 69,
  STR_TIMEZONE_UTC = 70,
  STR_TIMEZONE_EAST_0100 = 71,
  STR_TIMEZONE_EAST_0200 = 72,
  STR_TIMEZONE_EAST_0300 = 73,
  STR_TIMEZONE_EAST_0330 = 74,
  STR_TIMEZONE_EAST_0400 = 75,
  STR_TIMEZONE_EAST_0430 = 76,
  STR_TIMEZONE_EAST_0500 = 77,
  STR_TIMEZONE_EAST_0530 = 78,
  STR_TIMEZONE_EAST_0545 = 79,
  STR_TIMEZONE_EAST_0600 = 80,
  STR_TIMEZONE_EAST_0630 = 81,
  STR_TIMEZONE_EAST_0700 = 82,
  STR_TIMEZONE_EAST_0800 = 83,
  STR_TIMEZONE_EAST_0900 = 84,
  STR_TIMEZONE_EAST_0930 = 85,
  STR_TIMEZONE_EAST_1000 = 86,
  STR_TIMEZONE_EAST_1100 = 87,
  STR_TIMEZONE_EAST_1200 = 88,
  STR_TIMEZONE_EAST_1300 = 89,
  STR_TIMEZONE_EAST_1400 = 90,
  STR_TIMEZONE_OFFSET = 91,  // %s: sign; %d: hours, minutes
  STR_TIMEZONE_NO_INFORMATION = 92,
  STR_LOAD_NOT_AN_IMAGE = 93,             // %s: the file
  STR_LOAD_NOT_A_DRIVER = 94,             // %s: the file
  STR_LOAD_LOADED = 95,                   // %s: the file, %x: its base, %r: the start's status
  STR_LOAD_START_ERROR = 96,              // %s: the file, %r: the start's failure
  STR_BASIC_LS_LINE_START = 97,           // %t %5s %1c % ,L11d: time, <DIR>, r, size
  STR_BASIC_LS_PLAIN_NAME = 98,           // %s: the name
  STR_BASIC_LS_RUNNABLE_NAME = 99,        // %s: a .nsh or .efi name
  STR_BASIC_LS_DIRECTORY_NAME = 100,      // %s: a directory's name
  STR_BASIC_LS_TOTALS = 101,              // files, bytes, directories
  STR_BASIC_LS_DIRECTORY_OF = 102,        // %s: the listed directory or pattern
  STR_BASIC_LS_VOLUME_INFO = 103,         // label, size, read-only, free space, block size
  STR_BASIC_LS_FILE_INFO = 104,           // name, sizes, attributes, three times and dates
  STR_VOL_SUMMARY = 105,                  // label, r or rw, total, free and unit sizes
  STR_BASIC_REMOVE_SUBTREE = 106,         // %s: the directory's full name
  STR_BASIC_DELETING = 107,               // %s: the full name
  STR_BASIC_DELETE_ERROR = 108,           // %r: why
  STR_BASIC_DELETE_OPEN_ERROR = 109,      // %r: why
  STR_BASIC_DELETE_INVALID_TARGET = 110,  // %s: the full name
  STR_BASIC_DELETE_SUCCESSFUL = 111,
  STR_BASIC_DELETE_READ_ONLY = 112,  // %s: the full name
  STR_MV_MOVING = 113,
  STR_MV_INTO_ITSELF = 114,
  STR_MV_READ_ONLY = 115,
  STR_MV_CURRENT_DIRECTORY = 116,
  STR_MV_OTHER_FILE_SYSTEM = 117,
  STR_CP_COPYING = 118,  // %s: the source, %s: the target
  STR_CP_DIRECTORY_NEEDS_R = 119,
  STR_CP_PATH_DOES_NOT_EXIST = 120,
  STR_CP_SAME_SOURCE_AND_DESTINATION = 121,
  STR_CP_DESTINATION_IS_PARENT = 122,
  STR_CP_DESTINATION_READ_ONLY = 123,
  // The commands' manual pages.
  STR_BASIC_HELP_OF_ATTRIB = 124,
  STR_BASIC_HELP_OF_CD = 125,
  STR_BASIC_HELP_OF_CP = 126,
  STR_BASIC_HELP_OF_MAP = 127,
  STR_BASIC_HELP_OF_MKDIR = 128,
  STR_BASIC_HELP_OF_MV = 129,
  STR_BASIC_HELP_OF_PARSE = 130,
  STR_BASIC_HELP_OF_RESET = 131,
  STR_BASIC_HELP_OF_RM = 132,
  STR_BASIC_HELP_OF_SET = 133,
  STR_BASIC_HELP_OF_DATE = 134,
  STR_BASIC_HELP_OF_TIME = 135,
  STR_BASIC_HELP_OF_TIMEZONE = 136,
  STR_BASIC_HELP_OF_LS = 137,
  STR_BASIC_HELP_OF_LOAD = 138,
  STR_BASIC_HELP_OF_VOL = 139,
};

// The constructor and destructor, BasicCommandsOnLoad and BasicCommandsOnUnload, are declared
// with the image's library table (command_sets.h).

// The constructor's work for a shell of SupportLevel: below 2 nothing is registered
// (EFI_SUCCESS); else the package on ImageHandle (EFI_DEVICE_ERROR, and no command or alias, when
// that fails), then the commands and the built-in aliases, whose results do not matter.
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

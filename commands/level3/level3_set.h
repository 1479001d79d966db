// The level-3 ("Interactive") command set: the commands a shell of support level 3 adds. The
// set's constructor registers its string package and its commands; every command of the set
// prints its messages from that package, at the cursor, through InteractiveHiiHandle.
#pragma once
#include "support/command_registry/command_registry.h"
#include "support/command_registry/command_sets.h"
#include "support/shell_layer/parameter_parser.h"
#include "uefi/base.h"
#include "uefi/protocol/hii.h"
#include "uefi/system_table.h"

// 4344558D-4EF9-4725-B1E4-3376E8D6974F
inline constexpr EFI_GUID InteractivePackageListGuid = {
    0x4344558d, 0x4ef9, 0x4725, {0xb1, 0xe4, 0x33, 0x76, 0xe8, 0xd6, 0x97, 0x4f}};

// The set's string package; NULL until the constructor registered it, and never cleared after.
extern EFI_HII_HANDLE InteractiveHiiHandle;

enum INTERACTIVE_STRING_ID : EFI_STRING_ID {
  STR_INTERACTIVE_LANGUAGE_NAME = 1,
  STR_INTERACTIVE_TOO_MANY_ARGUMENTS = 2,
  STR_INTERACTIVE_TOO_FEW_ARGUMENTS = 3,
  STR_INTERACTIVE_BAD_ARGUMENT = 4,  // %s: the word
  STR_INTERACTIVE_ACCESS_DENIED = 5,
  STR_INTERACTIVE_ERROR_STATUS = 6,  // %r: the status
  STR_INTERACTIVE_PARAMETERS_CONFLICT = 7,
  STR_INTERACTIVE_FILE_DID_NOT_OPEN = 8,  // %s: the word
  STR_INTERACTIVE_LINE_END = 9,
  STR_INTERACTIVE_FILE_NOT_FOUND = 10,       // %s: the word
  STR_INTERACTIVE_FILE_WOULD_NOT_OPEN = 11,  // %s: the file's name, %r: why
  STR_INTERACTIVE_FILE_IS_DIRECTORY = 12,    // %s: the file's name
  STR_INTERACTIVE_ONLY_IN_SCRIPTS = 13,
  STR_INTERACTIVE_TYPE_FAILED = 14,           // %s: the file's name, %r: why
  STR_INTERACTIVE_SHELL_VERSION = 15,         // %s: the support level's name, %d.%d: the version
  STR_INTERACTIVE_SHELL_VERSION_NUMBER = 16,  // %d.%d: the shell protocol's version
  STR_INTERACTIVE_FIRMWARE_VERSION = 17,  // %d.%02d: the UEFI revision, %s: vendor, %08x: revision
  STR_INTERACTIVE_MAKER_NOTICE = 18,
  STR_INTERACTIVE_ECHO_IS_ON = 19,
  STR_INTERACTIVE_ECHO_IS_OFF = 20,
  STR_INTERACTIVE_PAUSE_PROMPT = 21,
  STR_INTERACTIVE_NO_HELP_FOR = 22,      // %s: the command or the topic
  STR_INTERACTIVE_HELP_BAD_FORMAT = 23,  // %s: the command
  STR_INTERACTIVE_SPECIAL_HEADING = 24,
  STR_INTERACTIVE_SPECIAL_TABLE = 25,    // text, printed through "%s"
  STR_INTERACTIVE_HELP_LINE = 26,        // %s: the command, %s: its help text
  STR_INTERACTIVE_ALIAS_LINE = 27,       // %c: "*" when volatile, %s: the alias, %s: its command
  STR_INTERACTIVE_MONOTONIC_COUNT = 28,  // %016Lx: the count
  // The commands' manual pages.
  STR_INTERACTIVE_HELP_OF_HELP = 29,
  // The commands' manual pages.
  STR_INTERACTIVE_HELP_OF_ALIAS = 30,
  STR_INTERACTIVE_HELP_OF_CLS = 31,
  STR_INTERACTIVE_HELP_OF_ECHO = 32,
  STR_INTERACTIVE_HELP_OF_GETMTC = 33,
  STR_INTERACTIVE_HELP_OF_PAUSE = 34,
  STR_INTERACTIVE_HELP_OF_TOUCH = 35,
  STR_INTERACTIVE_HELP_OF_TYPE = 36,
  STR_INTERACTIVE_HELP_OF_VER = 37,
};

// The constructor and destructor, InteractiveCommandsOnLoad and InteractiveCommandsOnUnload,
// are declared with the image's library table (command_sets.h).

// The constructor's work for a shell of SupportLevel: below 3 nothing is registered
// (EFI_SUCCESS); else the package on ImageHandle (EFI_DEVICE_ERROR, and no command, when that
// fails) and then the commands, whose registration results do not matter.
EFI_STATUS LoadInteractiveCommands(EFI_HANDLE ImageHandle, UINT32 SupportLevel);

// "ShellCommands": the help file every command of the set shares.
const CHAR16* InteractiveCommandsManualName();

// The start every handler of the set shares, after EnsureShellProtocols: parses the running
// command's words against Table with automatic page break. TRUE when the command goes on, with
// *List the parsed words (freed by the caller with FreeParameterList). FALSE when it ends here
// with *Result: SHELL_INVALID_PARAMETER after STR_INTERACTIVE_BAD_ARGUMENT for a word that names
// no option, SHELL_SUCCESS with nothing printed for any other parse failure.
BOOLEAN ParseInteractiveCommandLine(const PARAMETER_TABLE_ROW* Table, BOOLEAN NumbersAreValues,
                                    PARAMETER_LIST** List, SHELL_STATUS* Result);

// What a command does with the files one of its words matched (a list that is not empty). It
// may set *Result to an error and *Broken when a break request ended the walk.
typedef VOID (*FILE_WORD_VISITOR)(EFI_SHELL_FILE_INFO* Files, VOID* Context, SHELL_STATUS* Result,
                                  BOOLEAN* Broken);

// The walk type and touch share over their positional words, from the first on, until a break:
// each word's files are opened with OpenMode and handed to Visit while *Result is still a
// success (after a failed word the later ones are opened but left alone); a word whose files do
// not open prints OpenFailedMessage with it and ends the walk with SHELL_NOT_FOUND; a word that
// matched nothing prints STR_INTERACTIVE_FILE_NOT_FOUND.
VOID VisitFilesOfWords(const PARAMETER_LIST* List, UINT64 OpenMode, EFI_STRING_ID OpenFailedMessage,
                       FILE_WORD_VISITOR Visit, VOID* Context, SHELL_STATUS* Result,
                       BOOLEAN* Broken);

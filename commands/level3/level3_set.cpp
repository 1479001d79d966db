// The level-3 set's registration table and string package.
#include "commands/level3/level3_set.h"

#include "commands/level3/alias.h"
#include "commands/level3/cls.h"
#include "commands/level3/echo.h"
#include "commands/level3/getmtc.h"
#include "commands/level3/help.h"
#include "commands/level3/pause.h"
#include "commands/level3/touch.h"
#include "commands/level3/type.h"
#include "commands/level3/ver.h"
#include "kit/hii/hii_registration.h"
#include "kit/memory/pool.h"
#include "support/shell_layer/build_settings.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/message_printing.h"

// The one handle through which the level-3 commands reach their strings. It stands outside the
// unnamed namespace because the handlers in the other sources, such as getmtc and help, pass it to
// PrintHiiMessage. LoadInteractiveCommands sets it, and it stays null when the set is not loaded
// or its strings could not be registered, which is what the unload function tests.
EFI_HII_HANDLE InteractiveHiiHandle = nullptr;

namespace {

// Used twice, and both uses must agree: LoadInteractiveCommands compares the requested level with
// it to decide whether the set is loaded at all, and then hands the same number to
// RegisterCommandSet along with the commands.
constexpr UINT32 INTERACTIVE_SUPPORT_LEVEL = 3;

// ver's notice line names who made the shell and which build it is: the revision the banner
// shows and the image's word width.
constexpr const CHAR16* MAKER_NOTICE =
    sizeof(UINTN) == 8 ? u"Made by the UEFI Shell project: revision 1.02, 64-bit build.\r\n"
                       : u"Made by the UEFI Shell project: revision 1.02, 32-bit build.\r\n";

// Rows must stand in rising id order, which the assertion after the table checks. Messages are
// formats: %E, %B and %N switch the text attribute and take no argument, while %s, %d, %r and the
// like each use one, so changing them means changing every PrintHiiMessage call for that id. For
// example, STR_INTERACTIVE_HELP_LINE takes a name, padded to 10 columns, and a text, and a count
// of 0x25 prints as 0000000000000025. Manual pages are split by their ".SH" lines, whose names are
// what help asks for, such as NAME and SYNOPSIS; renaming one hides that section from help.
constexpr HII_STRING_ROW InteractiveStringRows[] = {
    {STR_INTERACTIVE_LANGUAGE_NAME, u"English"},
    {STR_INTERACTIVE_TOO_MANY_ARGUMENTS, u"%EError. %NToo many arguments specified.\r\n"},
    {STR_INTERACTIVE_TOO_FEW_ARGUMENTS, u"%EError. %NToo few arguments specified.\r\n"},
    {STR_INTERACTIVE_BAD_ARGUMENT, u"%EError. %NThe argument '%B%s%N' is incorrect.\r\n"},
    {STR_INTERACTIVE_ACCESS_DENIED, u"%EError. %NAccess denied.\r\n"},
    {STR_INTERACTIVE_ERROR_STATUS, u"%EError: %r\r\n"},
    {STR_INTERACTIVE_PARAMETERS_CONFLICT, u"%EError. %NParameters conflict\r\n"},
    {STR_INTERACTIVE_FILE_DID_NOT_OPEN, u"%EError. %NThe file '%B%s%N' did not open.\r\n"},
    {STR_INTERACTIVE_LINE_END, u"\r\n"},
    {STR_INTERACTIVE_FILE_NOT_FOUND, u"File '%B%s%N' was not found.\r\n"},
    {STR_INTERACTIVE_FILE_WOULD_NOT_OPEN, u"%EError. %N The file '%B%s%N' wouldn't open: %r.\r\n"},
    {STR_INTERACTIVE_FILE_IS_DIRECTORY, u"'%B%s%N' is a directory.\r\n"},
    {STR_INTERACTIVE_ONLY_IN_SCRIPTS,
     u"%EError. %N This command is not allowed outside of scripts.\r\n"},
    // The stray "." after the line end is part of the message as shipped.
    {STR_INTERACTIVE_TYPE_FAILED,
     u"Type operation was not successful on '%B%s%N'. %EError. %N%r\r\n."},
    {STR_INTERACTIVE_SHELL_VERSION, u"UEFI %s Shell v%d.%d\r\n"},
    {STR_INTERACTIVE_SHELL_VERSION_NUMBER, u"%d.%d\r\n"},
    {STR_INTERACTIVE_FIRMWARE_VERSION, u"UEFI v%d.%02d (%s, 0x%08x)\r\n"},
    {STR_INTERACTIVE_MAKER_NOTICE, MAKER_NOTICE},
    {STR_INTERACTIVE_ECHO_IS_ON, u"Echo is on.\r\n"},
    {STR_INTERACTIVE_ECHO_IS_OFF, u"Echo is off.\r\n"},
    {STR_INTERACTIVE_PAUSE_PROMPT, u"Enter 'q' to quit, any other key to continue:\r\n"},
    {STR_INTERACTIVE_NO_HELP_FOR, u"No help could be found for command '%B%s%N'.\r\n"},
    {STR_INTERACTIVE_HELP_BAD_FORMAT,
     u"The help data for command '%B%s%N' was incorrect format.\r\n"},
    {STR_INTERACTIVE_SPECIAL_HEADING,
     u"Character    Description\r\n"
     u"---------    -----------\r\n"},
    // Each character in a column of 13; a description of several lines goes on in the second.
    {STR_INTERACTIVE_SPECIAL_TABLE,
     u"<newline>    Ends a command line.\r\n"
     u"<space>      Ends an argument, if it is not in a quotation.\r\n"
     u"#            Starts a comment.\r\n"
     u">            Used for output redirection.\r\n"
     u"<            Used for input redirection.\r\n"
     u"|            Used for pipe command support.\r\n"
     u"%            Used to delimit a variable or an argument.\r\n"
     u"\"            Used to delimit a quotation.\r\n"
     u"^            Prevents the next character from being\r\n"
     u"             interpreted as having special meaning.\r\n"
     u"             Can be used inside quoted strings.\r\n"
     u"*, ?, [, ]   Wildcards to specify multiple similar file names.\r\n"},
    {STR_INTERACTIVE_HELP_LINE, u"%B%-10s%N-%s\r\n"},
    {STR_INTERACTIVE_ALIAS_LINE, u"%1c %10s:%s\r\n"},
    {STR_INTERACTIVE_MONOTONIC_COUNT, u"%016Lx\r\n"},
    {STR_INTERACTIVE_HELP_OF_HELP,
     u".TH help 0 \"Displays help information for the commands of the shell.\"\r\n"
     u".SH NAME\r\n"
     u"Displays help information for the commands of the shell.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"HELP [cmd | pattern | special] [-usage] [-verbose] [-section sectionname] [-b]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -usage   - Shows the usage of the commands: their NAME and SYNOPSIS sections.\r\n"
     u"  -verbose - Shows the whole manual page of the commands (also -v).\r\n"
     u"  -section - Shows the sections named after it, separated by commas, such as\r\n"
     u"             NAME,EXAMPLES.\r\n"
     u"  -b       - Stops after each page of output.\r\n"
     u"  cmd      - The name of a command, or of an alias that stands for one.\r\n"
     u"  pattern  - A wildcard pattern (*, ? and [...]) of command names.\r\n"
     u"  special  - Shows the characters that have a special meaning on a\r\n"
     u"             command line.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. Without a command or pattern, help lists every command of the shell\r\n"
     u"     with its one-line description, in the order the commands were added.\r\n"
     u"  2. With a command or pattern, help shows the one-line description of each\r\n"
     u"     command that matches, or the sections the options ask for. Names match\r\n"
     u"     without regard to case.\r\n"
     u"  3. Typing -? after a command is the same as typing help before it.\r\n"
     u"  4. With -usage, -verbose and -section all three, the command refuses.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The help was shown.\r\n"
     u"  SHELL_INVALID_PARAMETER   An option was not known, two topics were given,\r\n"
     u"                            or -usage, -verbose and -section were given together.\r\n"
     u"  SHELL_NOT_FOUND           No command matched, or a command that matched has\r\n"
     u"                            no help.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To list the commands of the shell:\r\n"
     u"    Shell> help\r\n"
     u" \r\n"
     u"  * To show the whole manual page of ls:\r\n"
     u"    Shell> help ls -verbose\r\n"
     u" \r\n"
     u"  * To show the commands whose names begin with m:\r\n"
     u"    Shell> help m*\r\n"
     u" \r\n"
     u"  * To show the examples of cp:\r\n"
     u"    Shell> help cp -section EXAMPLES\r\n"},
    {STR_INTERACTIVE_HELP_OF_ALIAS,
     u".TH alias 0 \"Displays, creates, or deletes UEFI Shell aliases.\"\r\n"
     u".SH NAME\r\n"
     u"Displays, creates, or deletes UEFI Shell aliases.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"ALIAS [-d|-v] [alias-name] [command-name]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -d           - Deletes the alias alias-name.\r\n"
     u"  -v           - Makes the new alias volatile: it lasts until the machine\r\n"
     u"                 is reset. Without -v it is kept across resets.\r\n"
     u"  alias-name   - The name of the alias.\r\n"
     u"  command-name - The command line the alias stands for. Put it in quotes\r\n"
     u"                 when it holds blanks.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. Without a name, alias lists every alias with the command it stands\r\n"
     u"     for. A * in front marks a volatile alias.\r\n"
     u"  2. When the first word of a command line names no command but an alias,\r\n"
     u"     the alias's command line takes its place.\r\n"
     u"  3. An alias that exists is not redefined: delete it with -d first.\r\n"
     u"  4. The aliases the shell brings, such as dir and del, and the commands\r\n"
     u"     they stand for, can neither be redefined nor deleted.\r\n"
     u"  5. Deleting a name that is no alias does nothing.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The action was completed as requested.\r\n"
     u"  SHELL_INVALID_PARAMETER   An option was not known, or too few or too many\r\n"
     u"                            words were given.\r\n"
     u"  SHELL_ACCESS_DENIED       The alias exists already, or is one the shell\r\n"
     u"                            brings.\r\n"
     u"  SHELL_DEVICE_ERROR        The alias could not be stored or deleted.\r\n"
     u"  SHELL_OUT_OF_RESOURCES    There was no memory to list the aliases.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To list the aliases:\r\n"
     u"    Shell> alias\r\n"
     u" \r\n"
     u"  * To make la stand for ls -a, kept across resets:\r\n"
     u"    Shell> alias la \"ls -a\"\r\n"
     u" \r\n"
     u"  * To make a volatile alias:\r\n"
     u"    Shell> alias -v now \"echo Now\"\r\n"
     u" \r\n"
     u"  * To delete the alias la:\r\n"
     u"    Shell> alias -d la\r\n"},
    {STR_INTERACTIVE_HELP_OF_CLS,
     u".TH cls 0 \"Clears the console output and optionally changes the background and "
     u"foreground colour.\"\r\n"
     u".SH NAME\r\n"
     u"Clears the console output and optionally changes the background and foreground "
     u"colour.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"CLS [color]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  color - The new background colour, 0 to 7; the text is drawn in the bright\r\n"
     u"          colour that complements it:\r\n"
     u"          0 - black, white text        4 - red, light cyan text\r\n"
     u"          1 - blue, yellow text        5 - magenta, light green text\r\n"
     u"          2 - green, light magenta     6 - brown, light blue text\r\n"
     u"          3 - cyan, light red text     7 - light gray, dark gray text\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. This command clears the console output. With a colour, the new colours\r\n"
     u"     are set first and stay in force for everything printed afterwards.\r\n"
     u"  2. Without a colour the colours are left as they are.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The action was completed as requested.\r\n"
     u"  SHELL_INVALID_PARAMETER   One of the passed-in parameters was incorrectly\r\n"
     u"                            formatted or its value was out of bounds.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To clear the screen without changing the colours:\r\n"
     u"    Shell> cls\r\n"
     u" \r\n"
     u"  * To clear the screen to white on black:\r\n"
     u"    Shell> cls 0\r\n"},
    {STR_INTERACTIVE_HELP_OF_ECHO,
     u".TH echo 0 \"Controls script file command echoing or displays a message.\"\r\n"
     u".SH NAME\r\n"
     u"Controls script file command echoing or displays a message.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"ECHO [-on|-off]\r\n"
     u"ECHO [message]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -on     - Shows each line of a script file before it runs.\r\n"
     u"  -off    - Runs the lines of a script file without showing them.\r\n"
     u"  message - The words to print.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. Without an option or a message, echo tells whether script lines are shown.\r\n"
     u"  2. The words of the message are printed with one blank between them.\r\n"
     u"     A word such as -5 is printed as a number; any other word that begins\r\n"
     u"     with -, + or / is refused unless it is written with a ^ in front.\r\n"
     u"  3. Echo does not change the variable lasterror.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The action was completed as requested.\r\n"
     u"  SHELL_INVALID_PARAMETER   An option that echo does not know was given.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To show whether script lines are shown:\r\n"
     u"    Shell> echo\r\n"
     u" \r\n"
     u"  * To print a message:\r\n"
     u"    Shell> echo Hello World\r\n"
     u" \r\n"
     u"  * To run the following lines of a script without showing them:\r\n"
     u"    echo -off\r\n"},
    {STR_INTERACTIVE_HELP_OF_GETMTC,
     u".TH getmtc 0 \"Gets the MTC from BootServices and displays it.\"\r\n"
     u".SH NAME\r\n"
     u"Gets the MTC from BootServices and displays it.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"GETMTC\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. This command asks the firmware for its next monotonic count and prints\r\n"
     u"     it in sixteen hexadecimal digits.\r\n"
     u"  2. Each call gives a larger count.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The action was completed as requested.\r\n"
     u"  SHELL_INVALID_PARAMETER   An argument was given.\r\n"
     u"  SHELL_DEVICE_ERROR        The firmware could not give the count.\r\n"
     u"  SHELL_SECURITY_VIOLATION  The firmware refused to give the count.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To show the current monotonic count:\r\n"
     u"    Shell> getmtc\r\n"},
    {STR_INTERACTIVE_HELP_OF_PAUSE,
     u".TH pause 0 \"Pauses a script file and waits for a key.\"\r\n"
     u".SH NAME\r\n"
     u"Pauses a script file and waits for a key.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"PAUSE [-q]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -q - Waits without printing the question.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. This command may only be used in a script file.\r\n"
     u"  2. It asks: Enter 'q' to quit, any other key to continue. A q ends the\r\n"
     u"     script; any other key lets it go on.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The user chose to continue.\r\n"
     u"  SHELL_INVALID_PARAMETER   An argument was given.\r\n"
     u"  SHELL_UNSUPPORTED         The command was used outside a script file.\r\n"
     u"  SHELL_ABORTED             The user chose to quit, and the script ends.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * A script that waits before it goes on:\r\n"
     u"    echo Insert the next disk\r\n"
     u"    pause\r\n"},
    {STR_INTERACTIVE_HELP_OF_TOUCH,
     u".TH touch 0 \"Updates the time of a file or directory.\"\r\n"
     u".SH NAME\r\n"
     u"Updates the time of a file or directory.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"TOUCH [-r] file [file...]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -r   - Also updates every file and directory below a directory.\r\n"
     u"  file - The name or wildcard pattern of the files or directories to update.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. The modification time and the last access time become the firmware's\r\n"
     u"     current time; the creation time stays as it was.\r\n"
     u"  2. A read-only file keeps its times and is reported.\r\n"
     u"  3. With -r, a file below the directory that cannot be opened or updated\r\n"
     u"     ends the walk of the directory that holds it.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The action was completed as requested.\r\n"
     u"  SHELL_INVALID_PARAMETER   An option was not known, or no file was named.\r\n"
     u"  SHELL_NOT_FOUND           A file was not found or could not be updated.\r\n"
     u"  SHELL_ABORTED             The user stopped the command with Ctrl+C.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To update the time of one file:\r\n"
     u"    fs0:\\> touch for.nsh\r\n"
     u" \r\n"
     u"  * To update a directory and everything in it:\r\n"
     u"    fs0:\\> touch -r efi\r\n"},
    {STR_INTERACTIVE_HELP_OF_TYPE,
     u".TH type 0 \"Sends the contents of a file to the standard output device.\"\r\n"
     u".SH NAME\r\n"
     u"Sends the contents of a file to the standard output device.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"TYPE [-a|-u] file [file...]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -a   - Shows the file as ASCII text: one character per byte.\r\n"
     u"  -u   - Shows the file as UCS-2 text: one character per two bytes.\r\n"
     u"  file - The name or wildcard pattern of the files to show.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. Without -a or -u, a file that starts with the byte-order mark FF FE is\r\n"
     u"     shown as UCS-2 text without the mark; any other file as ASCII text.\r\n"
     u"  2. In ASCII text a zero byte is shown as a dot.\r\n"
     u"  3. Each file ends with a line end. The files are shown in the order of\r\n"
     u"     the words, and the files a pattern matches in the order they are found.\r\n"
     u"  4. A directory is not shown, and is reported.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The action was completed as requested.\r\n"
     u"  SHELL_INVALID_PARAMETER   An option was not known, -a and -u were both\r\n"
     u"                            given, no file was named, or a file could not\r\n"
     u"                            be read.\r\n"
     u"  SHELL_NOT_FOUND           A file was not found, did not open or is a\r\n"
     u"                            directory.\r\n"
     u"  SHELL_ABORTED             The user stopped the command with Ctrl+C.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To show a text file:\r\n"
     u"    fs0:\\> type test.txt\r\n"
     u" \r\n"
     u"  * To show every script of the current directory as ASCII text:\r\n"
     u"    fs0:\\> type -a *.nsh\r\n"},
    {STR_INTERACTIVE_HELP_OF_VER,
     u".TH ver 0 \"Displays the version of the UEFI Shell and of the firmware.\"\r\n"
     u".SH NAME\r\n"
     u"Displays the version of the UEFI Shell and of the firmware.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"VER [-s|-terse]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -s     - Shows only the shell's version, as major.minor.\r\n"
     u"  -terse - Shows only the first line: the shell's level and version.\r\n"
     u"  -t     - The same as -terse.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. Without an option ver shows three lines: the shell's support level and\r\n"
     u"     version, a line about the shell itself, and the firmware's UEFI\r\n"
     u"     revision, vendor and own revision (in hexadecimal).\r\n"
     u"  2. The firmware's UEFI revision is shown as its two halves in decimal, so\r\n"
     u"     revision 2.10 of the firmware reads 2.100.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The action was completed as requested.\r\n"
     u"  SHELL_INVALID_PARAMETER   An option was not known, or a word was given.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To show the shell's and the firmware's versions:\r\n"
     u"    Shell> ver\r\n"
     u" \r\n"
     u"  * To show the shell's version alone:\r\n"
     u"    Shell> ver -s\r\n"},
};

// Built from the rows at compile time, so the order check below can run on it in the compiler, and
// the same table is what LoadInteractiveCommands later registers. The rows are the single place to
// add or change a string.
constexpr HII_STRING_TABLE InteractiveStringTable = MakeHiiStringTable(InteractiveStringRows);
// A row put in the wrong place, or an id added in the middle without moving its row, stops the
// build here. Without the check, the mistake would show up only at run time, as one message or
// manual page printed in place of another.
static_assert(IsHiiStringTableOrdered(InteractiveStringTable),
              "the set's string ids must rise from 1");

// In registration order, which is the order of the commands in the registry: ver and alias
// come between touch and cls, and help after getmtc. echo leaves "Lasterror" alone, so that a
// script can print a message and then test the result of the command before it.
constexpr COMMAND_SET_ROW InteractiveCommandRows[] = {
    {u"type", TypeCommandHandler, STR_INTERACTIVE_HELP_OF_TYPE, TRUE},
    {u"touch", TouchCommandHandler, STR_INTERACTIVE_HELP_OF_TOUCH, TRUE},
    {u"ver", VerCommandHandler, STR_INTERACTIVE_HELP_OF_VER, TRUE},
    {u"alias", AliasCommandHandler, STR_INTERACTIVE_HELP_OF_ALIAS, TRUE},
    {u"cls", ClsCommandHandler, STR_INTERACTIVE_HELP_OF_CLS, TRUE},
    {u"echo", EchoCommandHandler, STR_INTERACTIVE_HELP_OF_ECHO, FALSE},
    {u"pause", PauseCommandHandler, STR_INTERACTIVE_HELP_OF_PAUSE, TRUE},
    {u"getmtc", GetmtcCommandHandler, STR_INTERACTIVE_HELP_OF_GETMTC, TRUE},
    {u"help", HelpCommandHandler, STR_INTERACTIVE_HELP_OF_HELP, TRUE},
};

}  // namespace

// Gives the manual name for the whole set. RegisterCommandSet receives this function itself rather
// than the string, so its signature has to stay as it is: no parameters, and a constant string as
// the result. The string is a literal, so the pointer stays valid for as long as the image is
// loaded and the caller has nothing to free.
const CHAR16* InteractiveCommandsManualName() { return u"ShellCommands"; }

// Loads the set in a fixed order: clear the handle, check the level, register the strings, then
// register the commands that depend on them. With SupportLevel 2 it stops at the check, reports
// success and leaves the commands out; with 3 or more it goes through all the steps. The level is
// a parameter, and InteractiveCommandsOnLoad supplies the one chosen for the build.
EFI_STATUS LoadInteractiveCommands(EFI_HANDLE ImageHandle, UINT32 SupportLevel) {
  // Cleared before the first return, so that on every path that registers no strings the handle is
  // null and InteractiveCommandsOnUnload has nothing to remove.
  InteractiveHiiHandle = nullptr;
  // A lower level is a valid configuration and not a failure, hence EFI_SUCCESS. The caller
  // therefore can't tell from the status whether the commands were added; the null handle is what
  // shows that they were not.
  if (SupportLevel < INTERACTIVE_SUPPORT_LEVEL) return EFI_SUCCESS;
  // The strings go in before the commands because RegisterCommandSet is given this handle together
  // with rows that refer to manual pages by string id. An id such as STR_INTERACTIVE_HELP_OF_TYPE
  // means something only within the package list the handle stands for.
  InteractiveHiiHandle =
      RegisterHiiPackageList(InteractivePackageListGuid, ImageHandle, InteractiveStringTable);
  // Returning here keeps the commands out of the registry when their strings are missing.
  // Registered anyway, they would run with a null handle and could print neither their messages
  // nor their help.
  if (InteractiveHiiHandle == nullptr) return EFI_DEVICE_ERROR;
  // Adds all the rows in one call, in table order, which help then follows when it walks the
  // command list. Each row's handler can be run from here on, so everything the handlers rely on,
  // above all InteractiveHiiHandle, has to be set before this point.
  RegisterCommandSet(InteractiveCommandRows, InteractiveCommandsManualName,
                     INTERACTIVE_SUPPORT_LEVEL, u"", InteractiveHiiHandle, TRUE);
  return EFI_SUCCESS;
}

// Load entry point with the usual image handle and system table parameters. It only adds the
// support level and passes the status on, so a failed string registration reaches its caller as
// EFI_DEVICE_ERROR, while a build below level 3 reports success.
EFI_STATUS InteractiveCommandsOnLoad(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE*) {
  // The level comes from the build settings and not from anything read at run time, so whether
  // these commands exist is settled when the shell is built. At level 3 the comparison in
  // LoadInteractiveCommands is 3 < 3, which is false, and the set is loaded.
  return LoadInteractiveCommands(ImageHandle, SHELL_BUILD_SETTINGS::BUILD_SUPPORT_LEVEL);
}

// Counterpart of InteractiveCommandsOnLoad for the string package: it gives back the package list
// that the load registered. After this call the set's string ids can no longer be looked up
// through the handle, so no handler of the set may print through it any more.
EFI_STATUS InteractiveCommandsOnUnload(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  // The handle is null when the support level was below 3 or when registering the strings failed.
  // In both cases no package list exists, and the test keeps a null handle from being passed on.
  if (InteractiveHiiHandle != nullptr) UnregisterHiiPackageList(InteractiveHiiHandle);
  return EFI_SUCCESS;
}

// The shared first step of the set's commands. On TRUE, *List holds the parsed line and the caller
// must release it with FreeParameterList on every path, as getmtc and help do at their ends. On
// FALSE, *Result already holds the status to return, and those callers return it at once without
// printing anything more or freeing a list. Table names the options a command accepts: getmtc
// passes NoOptionTable, help its own HelpOptionTable.
BOOLEAN ParseInteractiveCommandLine(const PARAMETER_TABLE_ROW* Table, BOOLEAN NumbersAreValues,
                                    PARAMETER_LIST** List, SHELL_STATUS* Result) {
  // Binds the set's own wording and handle, so a bad option reads the same in each command that
  // parses through here. STR_INTERACTIVE_BAD_ARGUMENT has a single %s, which leaves room for the
  // offending argument and nothing else. The handle is read at the time of the call, so the set
  // must have been loaded by then.
  return ParseCommandLineOrReport(Table, NumbersAreValues, STR_INTERACTIVE_BAD_ARGUMENT,
                                  InteractiveHiiHandle, List, Result);
}

// Walks the words after the command name, opens the files each one matches and hands them to Visit
// as one list per word. *Result and *Broken are read before they are written, so the caller must
// start them at SHELL_SUCCESS and FALSE. Visit reports back through the same two: setting *Broken
// ends the walk, and setting *Result to a failure stops later words from being visited. Context
// goes to Visit untouched. OpenFailedMessage is printed with the word as its only argument, so it
// may use one %s, as STR_INTERACTIVE_FILE_DID_NOT_OPEN does.
VOID VisitFilesOfWords(const PARAMETER_LIST* List, UINT64 OpenMode, EFI_STRING_ID OpenFailedMessage,
                       FILE_WORD_VISITOR Visit, VOID* Context, SHELL_STATUS* Result,
                       BOOLEAN* Broken) {
  // Starts at 1 because position 0 is the command name: "type a.txt b.txt" counts 3 and visits
  // positions 1 and 2, and a bare "type" counts 1 and visits none, without a message. Refusing a
  // line without files is therefore up to the caller. *Broken is tested before each word, so a
  // break raised inside Visit still lets the current word's files be closed first.
  for (UINT64 position = 1; position < CountPositionalParameters(List) && !*Broken; ++position) {
    // Kept as it was typed, since the messages below name the word and not a file. For "*.nsh"
    // without a match, the user sees '*.nsh' in the message.
    const CHAR16* word = GetPositionalParameter(List, position);
    // Declared inside the loop, so each word begins with a null pointer and has its own list. The
    // null tests below then speak of this word alone, and one word's files are closed before the
    // next word's are opened.
    EFI_SHELL_FILE_INFO* files = nullptr;
    // One word can stand for several files when it is a wildcard pattern, which is why the result
    // is a list. An error status and an empty result are kept apart: the first ends the walk,
    // while the second is reported further down and lets the next word have its turn.
    if (EFI_ERROR(OpenMatchingFiles(word, OpenMode, &files))) {
      // The wording is the caller's choice, so that each command can describe a failed open in its
      // own way, while the handle is the set's. The id must therefore be one from
      // InteractiveStringRows.
      PrintHiiMessage(-1, -1, nullptr, OpenFailedMessage, InteractiveHiiHandle, word);
      *Result = SHELL_NOT_FOUND;
      // Ends the whole walk and not just this word. If the second of three words fails here, the
      // first has already been visited and the third is never opened. The status set just before
      // replaces whatever *Result held, even a different failure from an earlier visit.
      return;
    }
    // Once a visit has recorded a failure without setting *Broken, the remaining words are still
    // opened and closed but no longer visited, and an empty match among them prints nothing. One
    // of them that fails to open still prints its message and ends the walk, because that check
    // comes first.
    if (*Result == SHELL_SUCCESS) {
      // The null test has to come first, as the second test reads the list through the pointer.
      // What OpenMatchingFiles returns is the head of the list, so an empty Link means that no
      // file matched. Visit receives that head and walks the entries itself, and it can count on
      // at least one being there.
      if (files == nullptr || IsListEmpty(&files->Link))
        PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_FILE_NOT_FOUND, InteractiveHiiHandle,
                        word);
      else
        Visit(files, Context, Result, Broken);
    }
    // Reached whether the files were visited, skipped because of an earlier failure, or cut short
    // by *Broken, so Visit must leave the list for this call to close. Visit must not keep a
    // pointer to an entry in Context either, since the entries are gone once the word is done. The
    // test covers a word for which no list was made.
    if (files != nullptr) CloseMatchingFiles(&files);
  }
}

/*
 * Holds the shell's message texts and turns them, at compile time, into the table that start-up
 * registers as its string package. Code elsewhere prints a message by its id and passes the values
 * for its directives, so a text and its callers must change together.
 */
#include "Application/Shell/session/shell_strings.h"

namespace {

// Values are taken in the order of the directives: the banner's seven match the seven that
// PrintBanner passes, while %N and %E take none. A new row goes last, under the next id, and the
// gap check below must then name that id.
constexpr HII_STRING_ROW ShellStringRows[] = {
    {STR_SHELL_LANGUAGE_NAME, u"English"},
    {STR_SHELL_PROMPT_WITH_DIRECTORY, u"%N2.0 %E%s> %N"},
    {STR_SHELL_BAD_START_OPTION, u"%EError. %NThe argument '%B%s%N' is incorrect.\r\n"},
    {STR_SHELL_PROMPT, u"%N2.0 %EShell> %N"},
    {STR_SHELL_COUNTDOWN,
     u"%NPress %HESC%N in %d seconds to skip %Estartup.nsh%N or any other key to continue."},
    {STR_SHELL_HISTORY_CONTINUE, u"%NPress ENTER to continue:%E"},
    {STR_SHELL_PAGE_END, u"%NPress ENTER to continue or 'Q' break:%E"},
    {STR_SHELL_NOT_RECOGNIZED,
     u"%N'%E%s%N' is not recognized as an internal or external command, operable program, or "
     u"script file.\r\n"},
    {STR_SHELL_COUNTDOWN_END, u"\r\n"},
    {STR_SHELL_BAD_MAPPING, u"%N'%B%s%N' is not a correct mapping.\r\n"},
    {STR_SHELL_REDIRECT_FAILED, u"%EError.%N Unable to redirect file.\r\n"},
    {STR_SHELL_REDUNDANT_REDIRECTION, u"%EError.%N redundant redirection specified.\r\n"},
    {STR_SHELL_BANNER, u"UEFI %s Shell v%d.%d. UEFI v%d.%02d (%s, 0x%08x). Revision 1.02\r\n"},
    {STR_SHELL_NO_TEXT_INPUT_EX,
     u"%EError. Error.%N  No SimpleTextInputEx was found.  CTRL based features are not "
     u"usable.\r\n"},
    {STR_SHELL_SCRIPT_LINE_TOO_LONG,
     u"%EError. %NThe line is too long in the script '%B%s%N'. Line: %d\r\n"},
    {STR_SHELL_SCRIPT_NOT_TEXT, u"%EError. %NThe script '%B%s%N' is not a text file. Line: %d\r\n"},
    {STR_SHELL_SCRIPTS_NESTED_TOO_DEEPLY,
     u"%EError. %NScripts are nested too deeply to start '%B%s%N'. Line: %d\r\n"},
    {STR_SHELL_LINES_NESTED_TOO_DEEPLY,
     u"%EError. %NCommand lines are nested too deeply; '%B%s%N' did not run.\r\n"},
    {STR_SHELL_IMAGE_NOT_LOADED, u"%EError. %NThe image '%B%s%N' could not be loaded: %r.\r\n"},
    {STR_SHELL_SCRIPT_NOT_READ, u"%EError. %NThe script '%B%s%N' could not be read. Line: %d\r\n"},
};

constexpr HII_STRING_TABLE ShellStringTable = MakeHiiStringTable(ShellStringRows);
// Together with the next check this pins the ids to 1 to 20 for the 20 rows: rising ids with a gap
// would end above 20.
static_assert(IsHiiStringTableOrdered(ShellStringTable), "shell string ids must rise from 1");
// U-Boot's HII database refuses string packages with skip blocks.
static_assert(sizeof(ShellStringRows) / sizeof(ShellStringRows[0]) == STR_SHELL_SCRIPT_NOT_READ,
              "the shell's string ids have no gaps");

}  // namespace

// RunShellSession registers this table.
const HII_STRING_TABLE ShellStrings = ShellStringTable;

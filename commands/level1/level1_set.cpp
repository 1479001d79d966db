/*
 * Provides the string package of the scripting commands, registers those commands with the shell
 * and holds the helpers their handlers share. ScriptingCommandsOnLoad first registers the table
 * made from ScriptingStringRows and keeps the handle in ScriptingHiiHandle; then it registers
 * ScriptingCommands with that handle, so that help ids and messages belong to one package. The
 * Report functions and ParseScriptingCommand print through the same handle, which makes a
 * successful load a precondition for their messages. ScriptingCommandsOnUnload gives the package
 * back and clears the handle.
 */
#include "commands/level1/level1_set.h"

#include "commands/level1/exit.h"
#include "commands/level1/for_endfor.h"
#include "commands/level1/goto.h"
#include "commands/level1/if_else_endif.h"
#include "commands/level1/shift.h"
#include "commands/level1/stall.h"
#include "kit/hii/hii_registration.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "support/command_registry/command_registry.h"
#include "support/command_registry/script_stack.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/build_settings.h"
#include "support/shell_layer/message_printing.h"

// Null until ScriptingCommandsOnLoad has registered the package, and null again after unloading.
// At support level 0 it stays null. Handlers in other files, such as that of `if`, pass it to
// PrintHiiMessage directly, so the package must outlive any command that can still run.
EFI_HII_HANDLE ScriptingHiiHandle = nullptr;

namespace {

using SETTINGS = SHELL_BUILD_SETTINGS;

constexpr UINT32 SCRIPTING_LEVEL = 1;
constexpr const CHAR16* NO_PROFILE = u"";

// Each row pairs an id with its text, in rising order of id. The placeholders are a contract with
// the callers: PrintHiiMessage gets the values as trailing arguments, so their number, order and
// types must follow the text. STR_LEVEL1_NO_MATCHING_STATEMENT, for example, takes two strings and
// then a number, just as ReportNoMatch passes them. %E, %N and %B only switch the colour and take
// no argument. The rows from STR_LEVEL1_HELP_EXIT on are manual pages: .TH opens a command's page
// and .SH a section, so these marks must stay at the start of a line.
constexpr HII_STRING_ROW ScriptingStringRows[] = {
    {STR_LEVEL1_LANGUAGE_NAME, u"English"},
    {STR_LEVEL1_OUTSIDE_SCRIPT,
     u"%EError. %NThe command '%B%s%N' is incorrect outside of a script.\r\n"},
    {STR_LEVEL1_BAD_ARGUMENT, u"%EError. %NThe argument '%B%s%N' is incorrect.\r\n"},
    {STR_LEVEL1_BAD_VALUE, u"%EError. %NThe argument '%B%s%N' has incorrect value.\r\n"},
    {STR_LEVEL1_BAD_ARGUMENT_AT_LINE,
     u"%EError. %NThe argument '%B%s%N' is incorrect. Line: %d\r\n"},
    {STR_LEVEL1_BAD_INDEX_VARIABLE, u"%EError. %NThe script's Indexvar '%B%s%N' is incorrect.\r\n"},
    {STR_LEVEL1_TOO_FEW_ARGUMENTS, u"%EError. %NToo few arguments specified.\r\n"},
    {STR_LEVEL1_TOO_MANY_ARGUMENTS, u"%EError. %NToo many arguments specified.\r\n"},
    {STR_LEVEL1_THEN_FOLLOWED, u"%EError. %NThen cannot be followed by anything.\r\n"},
    {STR_LEVEL1_SYNTAX_AFTER, u"%EError. %NSyntax after %s incorrect.\r\n"},
    {STR_LEVEL1_SYNTAX_AFTER_ANALYZING, u"%EError. %NSyntax after analyzing %s.\r\n"},
    {STR_LEVEL1_NO_MATCHING_STATEMENT,
     u"%EError. %NNo matching '%B%s%N' for '%B%s%N' statement found. Line: %d.\r\n"},
    {STR_LEVEL1_NO_BINARY_OPERATOR, u"%EError. Binary operator not found first in '%B%s%N'.\r\n"},
    {STR_LEVEL1_SYNTAX_AFTER_STATEMENT, u"%EError. %NSyntax after %s.\r\n"},
    {STR_LEVEL1_STALL_FAILED, u"%EError. %NBootService Stall() failed with %r.\r\n"},
    {STR_LEVEL1_HELP_EXIT,
     u".TH exit 0 \"Exits the UEFI Shell or the current script.\"\r\n"
     u".SH NAME\r\n"
     u"Exits the UEFI Shell or the current script.\r\n"
     u".SH SYNOPSIS\r\n"
     u"exit [/b] [exit-code]\r\n"
     u".SH OPTIONS\r\n"
     u"  /b        - Ends only the script that runs the command; outside a script the\r\n"
     u"              option is ignored and the shell ends.\r\n"
     u"  exit-code - The exit code, decimal or hexadecimal after 0x (0 when left out).\r\n"
     u".SH DESCRIPTION\r\n"
     u"Without /b the command ends every running script and the shell, which returns\r\n"
     u"the exit code to whoever started it. With /b inside a script it ends that\r\n"
     u"script only; the script that called it, or the prompt, goes on, and the\r\n"
     u"variable Lasterror holds the exit code.\r\n"
     u".SH RETURNVALUES\r\n"
     u"  SHELL_SUCCESS           The exit was requested.\r\n"
     u"  SHELL_INVALID_PARAMETER The exit code is not a number.\r\n"
     u".SH EXAMPLES\r\n"
     u"  fs0:\\> exit /b 3\r\n"
     u"  fs0:\\> exit 0x10\r\n"},
    {STR_LEVEL1_HELP_FOR,
     u".TH for 0 \"Starts a loop in a script.\"\r\n"
     u".SH NAME\r\n"
     u"Starts a loop in a script.\r\n"
     u".SH SYNOPSIS\r\n"
     u"for %indexvar in set\r\n"
     u"  command [arguments]\r\n"
     u"endfor\r\n"
     u"for %indexvar run (start end [step])\r\n"
     u"  command [arguments]\r\n"
     u"endfor\r\n"
     u".SH OPTIONS\r\n"
     u"  %indexvar - A percent sign and one letter: the loop variable.\r\n"
     u"  set       - Words, quoted texts and file names with wildcards; the variable takes\r\n"
     u"              each in turn.\r\n"
     u"  start, end, step - Numbers: the variable counts from start to end by step.\r\n"
     u".SH DESCRIPTION\r\n"
     u"The lines up to the matching endfor run once for each value of the loop\r\n"
     u"variable, which is replaced in them. Only scripts can hold loops.\r\n"
     u".SH RETURNVALUES\r\n"
     u"  SHELL_SUCCESS           The loop went on or ended.\r\n"
     u"  SHELL_INVALID_PARAMETER The loop is written wrongly.\r\n"
     u"  SHELL_UNSUPPORTED       No script is running.\r\n"
     u".SH EXAMPLES\r\n"
     u"  for %a in a.txt *.nsh \"two words\"\r\n"
     u"    echo %a\r\n"
     u"  endfor\r\n"
     u"  for %n run (1 10 2)\r\n"
     u"    echo %n\r\n"
     u"  endfor\r\n"},
    {STR_LEVEL1_HELP_ENDFOR,
     u".TH endfor 0 \"Ends a loop in a script.\"\r\n"
     u".SH NAME\r\n"
     u"Ends a loop in a script.\r\n"
     u".SH SYNOPSIS\r\n"
     u"endfor\r\n"
     u".SH DESCRIPTION\r\n"
     u"Goes back to the matching for line, which takes the next value or ends the\r\n"
     u"loop. Only scripts can hold loops.\r\n"
     u".SH RETURNVALUES\r\n"
     u"  SHELL_SUCCESS     The loop goes on.\r\n"
     u"  SHELL_NOT_FOUND   No for line matches.\r\n"
     u"  SHELL_UNSUPPORTED No script is running.\r\n"
     u".SH EXAMPLES\r\n"
     u"  for %f in *.txt\r\n"
     u"    type %f\r\n"
     u"  endfor\r\n"},
    {STR_LEVEL1_HELP_GOTO,
     u".TH goto 0 \"Moves the script on to a label.\"\r\n"
     u".SH NAME\r\n"
     u"Moves the script on to a label.\r\n"
     u".SH SYNOPSIS\r\n"
     u"goto label\r\n"
     u".SH OPTIONS\r\n"
     u"  label - The label's name: a line of the script that begins with a colon and\r\n"
     u"          the name, compared without regard to case.\r\n"
     u".SH DESCRIPTION\r\n"
     u"The script goes on after the label. The label is looked for after the goto\r\n"
     u"line first and then from the start of the script; labels inside a for loop\r\n"
     u"that the goto line is not in are not found. Only scripts can use goto.\r\n"
     u".SH RETURNVALUES\r\n"
     u"  SHELL_SUCCESS           The script goes on after the label.\r\n"
     u"  SHELL_NOT_FOUND         No such label; the script ends.\r\n"
     u"  SHELL_INVALID_PARAMETER No label, or more than one word, given.\r\n"
     u"  SHELL_UNSUPPORTED       No script is running.\r\n"
     u".SH EXAMPLES\r\n"
     u"  :again\r\n"
     u"  echo Once more\r\n"
     u"  goto again\r\n"},
    {STR_LEVEL1_HELP_ENDIF,
     u".TH endif 0 \"Ends an if block in a script.\"\r\n"
     u".SH NAME\r\n"
     u"Ends an if block in a script.\r\n"
     u".SH SYNOPSIS\r\n"
     u"endif\r\n"
     u".SH DESCRIPTION\r\n"
     u"Closes the block of the matching if line. Only scripts can hold if blocks.\r\n"
     u".SH RETURNVALUES\r\n"
     u"  SHELL_SUCCESS           An if line matches.\r\n"
     u"  SHELL_DEVICE_ERROR      No if line matches.\r\n"
     u"  SHELL_INVALID_PARAMETER Words follow endif.\r\n"
     u"  SHELL_UNSUPPORTED       No script is running.\r\n"
     u".SH EXAMPLES\r\n"
     u"  if exist fs0:\\log.txt then\r\n"
     u"    type fs0:\\log.txt\r\n"
     u"  endif\r\n"},
    {STR_LEVEL1_HELP_IF,
     u".TH if 0 \"Runs lines of a script when a condition holds.\"\r\n"
     u".SH NAME\r\n"
     u"Runs lines of a script when a condition holds.\r\n"
     u".SH SYNOPSIS\r\n"
     u"if [not] exist filename then\r\n"
     u"  command [arguments]\r\n"
     u"[else\r\n"
     u"  command [arguments]]\r\n"
     u"endif\r\n"
     u"if [/i] [not] string1 == string2 then ... endif\r\n"
     u"if [/i] [/s] [not] value1 operator value2 then ... endif\r\n"
     u".SH OPTIONS\r\n"
     u"  not      - Turns the condition around.\r\n"
     u"  /i       - Compares texts without regard to case.\r\n"
     u"  /s       - Compares as texts, not as numbers.\r\n"
     u"  operator - ==, eq, ne, gt, lt, ge, le, ugt, ult, uge or ule; numbers compare as\r\n"
     u"             numbers unless /s is given.\r\n"
     u"  exist(name), isint(text), available(file), profile(name) - Conditions on a\r\n"
     u"             file, a number, a file along path and a profile of the shell.\r\n"
     u"  efierror(n), pierror(n), oemerror(n) - The status codes of that kind, to compare\r\n"
     u"             with Lasterror.\r\n"
     u"  and, or  - Join conditions, from left to right.\r\n"
     u".SH DESCRIPTION\r\n"
     u"When the condition holds the lines up to the matching else or endif run;\r\n"
     u"otherwise those after the else. Only scripts can hold if blocks.\r\n"
     u".SH RETURNVALUES\r\n"
     u"  SHELL_SUCCESS           The condition was evaluated.\r\n"
     u"  SHELL_INVALID_PARAMETER The condition is written wrongly.\r\n"
     u"  SHELL_DEVICE_ERROR      No matching endif.\r\n"
     u"  SHELL_UNSUPPORTED       No script is running.\r\n"
     u".SH EXAMPLES\r\n"
     u"  if exist fs0:\\tool.efi then\r\n"
     u"    fs0:\\tool.efi\r\n"
     u"  endif\r\n"
     u"  if %lasterror% == 0 then\r\n"
     u"    echo Done\r\n"
     u"  endif\r\n"},
    {STR_LEVEL1_HELP_SHIFT,
     u".TH shift 0 \"Moves the script's arguments down by one.\"\r\n"
     u".SH NAME\r\n"
     u"Moves the script's arguments down by one.\r\n"
     u".SH SYNOPSIS\r\n"
     u"shift\r\n"
     u".SH DESCRIPTION\r\n"
     u"Afterwards %0 gives what %1 gave, %1 what %2 gave, and so on; the eleventh\r\n"
     u"argument, if there is one, comes into %9. Only scripts can use shift.\r\n"
     u".SH RETURNVALUES\r\n"
     u"  SHELL_SUCCESS     The arguments moved.\r\n"
     u"  SHELL_UNSUPPORTED No argument is left to move, or no script is running.\r\n"
     u".SH EXAMPLES\r\n"
     u"  echo First argument: %1\r\n"
     u"  shift\r\n"
     u"  echo Second argument: %1\r\n"},
    {STR_LEVEL1_HELP_ELSE,
     u".TH else 0 \"Starts the lines of an if block that run when its condition fails.\"\r\n"
     u".SH NAME\r\n"
     u"Starts the lines of an if block that run when its condition fails.\r\n"
     u".SH SYNOPSIS\r\n"
     u"else\r\n"
     u".SH DESCRIPTION\r\n"
     u"Reached after the lines of a condition that held, it moves the script on to\r\n"
     u"the matching endif. Only scripts can hold if blocks.\r\n"
     u".SH RETURNVALUES\r\n"
     u"  SHELL_SUCCESS           The script moved on.\r\n"
     u"  SHELL_DEVICE_ERROR      No matching if or endif.\r\n"
     u"  SHELL_INVALID_PARAMETER Words follow else.\r\n"
     u"  SHELL_UNSUPPORTED       No script is running.\r\n"
     u".SH EXAMPLES\r\n"
     u"  if %1 == on then\r\n"
     u"    echo -on\r\n"
     u"  else\r\n"
     u"    echo -off\r\n"
     u"  endif\r\n"},
    {STR_LEVEL1_HELP_STALL,
     u".TH stall 0 \"Waits for a number of microseconds.\"\r\n"
     u".SH NAME\r\n"
     u"Waits for a number of microseconds.\r\n"
     u".SH SYNOPSIS\r\n"
     u"stall time\r\n"
     u".SH OPTIONS\r\n"
     u"  time - Microseconds, decimal or hexadecimal after 0x.\r\n"
     u".SH DESCRIPTION\r\n"
     u"Waits through the firmware's Stall service. CTRL-C ends the wait early.\r\n"
     u".SH RETURNVALUES\r\n"
     u"  SHELL_SUCCESS           The time has passed.\r\n"
     u"  SHELL_INVALID_PARAMETER No time, more than one, or not a number.\r\n"
     u"  SHELL_DEVICE_ERROR      The firmware's Stall failed.\r\n"
     u"  SHELL_ABORTED           CTRL-C ended the wait.\r\n"
     u".SH EXAMPLES\r\n"
     u"  fs0:\\> stall 1000000\r\n"},
};

constexpr HII_STRING_TABLE ScriptingStringTable = MakeHiiStringTable(ScriptingStringRows);
// Two checks together force the ids to run 1, 2, 3 and so on without a hole. Rising ids alone
// would admit 1, 2, 4; the second check compares the number of rows, 24, with the last id, also
// 24, and so catches the hole. A text added at the end needs its id in the second check in place
// of STR_LEVEL1_HELP_STALL, or the build stops.
static_assert(IsHiiStringTableOrdered(ScriptingStringTable), "level-1 string ids must rise");
// U-Boot's HII database refuses string packages with skip blocks.
static_assert(sizeof(ScriptingStringRows) / sizeof(ScriptingStringRows[0]) == STR_LEVEL1_HELP_STALL,
              "the level-1 string ids have no gaps");

// In registration order. Only `exit` may set "Lasterror", so after any other of these a script
// still sees the status of the command before it.
constexpr COMMAND_SET_ROW ScriptingCommands[] = {
    {u"stall", StallCommandHandler, STR_LEVEL1_HELP_STALL, FALSE},
    {u"for", ForCommandHandler, STR_LEVEL1_HELP_FOR, FALSE},
    {u"goto", GotoCommandHandler, STR_LEVEL1_HELP_GOTO, FALSE},
    {u"if", IfCommandHandler, STR_LEVEL1_HELP_IF, FALSE},
    {u"shift", ShiftCommandHandler, STR_LEVEL1_HELP_SHIFT, FALSE},
    {u"exit", ExitCommandHandler, STR_LEVEL1_HELP_EXIT, TRUE},
    {u"else", ElseCommandHandler, STR_LEVEL1_HELP_ELSE, FALSE},
    {u"endif", EndifCommandHandler, STR_LEVEL1_HELP_ENDIF, FALSE},
    {u"endfor", EndforCommandHandler, STR_LEVEL1_HELP_ENDFOR, FALSE},
};

}  // namespace

// RegisterCommandSet receives this function itself as a callback, not the text it returns.
const CHAR16* ScriptingCommandsManualName() { return u"ShellCommands"; }

EFI_STATUS ScriptingCommandsOnLoad(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE*) {
  // Level 0 counts as success although nothing was added; the handle stays null, which
  // ScriptingCommandsOnUnload takes as nothing to remove.
  if (SETTINGS::BUILD_SUPPORT_LEVEL == 0) return EFI_SUCCESS;
  ScriptingHiiHandle =
      RegisterHiiPackageList(ScriptingPackageListGuid, ImageHandle, ScriptingStringTable);
  // Leaving here keeps the commands unregistered, so this load adds none whose help and messages
  // would have a null handle.
  if (ScriptingHiiHandle == nullptr) return EFI_DEVICE_ERROR;
  // The last argument is TRUE from support level 3 up and FALSE at levels 1 and 2; level 0 has
  // already returned above. It is given once for the whole set, while the BOOLEAN in each row of
  // ScriptingCommands is set per command.
  RegisterCommandSet(ScriptingCommands, ScriptingCommandsManualName, SCRIPTING_LEVEL, NO_PROFILE,
                     ScriptingHiiHandle, SETTINGS::BUILD_SUPPORT_LEVEL > 2);
  return EFI_SUCCESS;
}

EFI_STATUS ScriptingCommandsOnUnload(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  if (ScriptingHiiHandle != nullptr) {
    UnregisterHiiPackageList(ScriptingHiiHandle);
    // Clearing the handle makes a second unload skip the removal, and keeps later code from using
    // a handle whose package is gone.
    ScriptingHiiHandle = nullptr;
  }
  return EFI_SUCCESS;
}

// Adds to the caller's Table what is the same for the whole set: the message for an unknown word
// and the package it is printed from. Callers must test the returned BOOLEAN and not *Status,
// because a failed parse can also leave SHELL_SUCCESS there.
BOOLEAN ParseScriptingCommand(const PARAMETER_TABLE_ROW* Table, PARAMETER_LIST** List,
                              SHELL_STATUS* Status) {
  return ParseCommandLineOrReport(Table, FALSE, STR_LEVEL1_BAD_ARGUMENT, ScriptingHiiHandle, List,
                                  Status);
}

// The number is read from CurrentLine at the moment of the call, so a report made after the script
// has moved would show another line than the statement's.
UINT32 ScriptLineForMessage() {
  const SCRIPT_RECORD* script = GetCurrentScript();
  // CurrentLine can be the list head itself, as SkipToElseOrEndif leaves it when the closing
  // `endif` is the last line. The head sits in SCRIPT_RECORD and not in a SCRIPT_LINE, so
  // converting it below would read a LineNumber from unrelated memory.
  if (script == nullptr || script->CurrentLine == nullptr || script->CurrentLine == &script->Lines)
    return 0;
  // CurrentLine points at the Link member inside a SCRIPT_LINE; RecordFromLink goes back from it
  // to the line that contains it. The cast fits the number to a %d, which reads 32 bits.
  return static_cast<UINT32>(
      RecordFromLink<SCRIPT_LINE, &SCRIPT_LINE::Link>(script->CurrentLine)->LineNumber);
}

// Without a bound shell protocol the answer is FALSE, so `if`, `else` and `endif` then refuse to
// run as they do at the prompt. The null test must stay on the left, because && calls
// BatchIsActive only when it passes. Callers bind the protocols first, as those three do with
// EnsureShellProtocols.
BOOLEAN ScriptIsRunning() { return BoundShell != nullptr && BoundShell->BatchIsActive(); }

// Name appears in the text as the caller spells it: `if` passes "If", and the message reads "The
// command 'If' is incorrect outside of a script."
VOID ReportOutsideScript(const CHAR16* Name) {
  PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_OUTSIDE_SCRIPT, ScriptingHiiHandle, Name);
}

VOID ReportNoMatch(const CHAR16* Sought, const CHAR16* Statement) {
  PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_NO_MATCHING_STATEMENT, ScriptingHiiHandle, Sought,
                  Statement, ScriptLineForMessage());
}

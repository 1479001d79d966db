// The shell's own command line: its options, and the file it is to run with that file's words.
//
// The options are the words before the first positional word (the first word is the image's
// name). That word and every word after it belong to the file: they are not parsed as the
// shell's options, and the line that runs keeps them as typed, quotes and carets included, so
// `Shell.efi x.nsh -r` runs x.nsh with "-r" and `Execute` of a whole command line runs that line.
#pragma once
#include "support/shell_layer/parameter_parser.h"
#include "uefi/base.h"

// "-nostartup", "-startup", "-noconsoleout", "-noconsolein", "-nointerrupt", "-nomap",
// "-noversion" (flags) and "-delay" (one value), then the end row.
extern const PARAMETER_TABLE_ROW StartOptionTable[];

// ParseStartupCommandLine of the shell's own command line (ShellCommandLineAsTyped).
EFI_STATUS ParseStartupOptions();

// Sets the start options (SetStartOptions), ShellAppState.StartupDelaySeconds,
// ShellAppState.StartupFileName (the file word as typed) and ShellAppState.StartupFileArgs (one
// blank, then the rest of the line after the file word as typed; NULL when nothing follows).
// The delay is 5 seconds, 0 with "-nointerrupt", else the number given to "-delay" (":3" and
// "0x10" too) when it is one. An option the table does not name prints STR_SHELL_BAD_START_OPTION
// with the word and gives EFI_INVALID_PARAMETER: the shell then goes on with no option and no
// delay, and still runs its file. EFI_OUT_OF_RESOURCES leaves no file. A NULL line has no words.
EFI_STATUS ParseStartupCommandLine(const CHAR16* Line);

// The index in Argv of the first positional word after Argv 0, skipping options of the table
// and the value word of "-delay"; Argc when there is none.
UINTN FindStartupFileIndex(CHAR16* const* Argv, UINTN Argc);

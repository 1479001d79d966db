// The script interpreter: runs the lines of a ".nsh" file through the command-line runner, with
// the script's record on the command library's script stack.
//
// Not built yet: no line of a script runs. Each call says on the console that the script was
// not run and returns EFI_SUCCESS, as for a script whose lines did nothing, so a startup.nsh or
// a script named at the prompt leaves the shell going on to its prompt.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"

// Runs the open script File (positioned at its start) under the name Name; neither opens nor
// closes it. EFI_SUCCESS whenever the script was read and run, whatever its lines did.
EFI_STATUS InterpretScript(SHELL_FILE_HANDLE File, const CHAR16* Name);
// Opens the script at Path read-only, runs it and closes it; EFI_INVALID_PARAMETER when Path is
// no existing file.
EFI_STATUS InterpretScriptAtPath(const CHAR16* Path);

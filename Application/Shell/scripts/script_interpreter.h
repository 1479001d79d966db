// The script interpreter: runs the lines of a ".nsh" file through the command-line runner, with
// the script's record on the command library's script stack.
//
// A script that cannot run as written (a line longer than the line buffers, a file that is no
// text) gets a message naming it and the line, and ends there; Ctrl+C, or scripts nested beyond
// the limit, end it and every script that called it. The shell status of such an end becomes
// the shell's last status (a nested shell's result), and the prompt, or the caller, goes on.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"

// Runs the open script File (positioned at its start) under the name Name; neither opens nor
// closes it. EFI_SUCCESS whenever the script was taken up, whatever its lines did or however it
// ended; EFI_OUT_OF_RESOURCES when memory runs out before it runs, or when it would nest too
// deeply. EFI_INVALID_PARAMETER for a NULL File or Name.
EFI_STATUS InterpretScript(SHELL_FILE_HANDLE File, const CHAR16* Name);
// Opens the script at Path read-only, runs it and closes it; EFI_INVALID_PARAMETER when Path is
// no existing file.
EFI_STATUS InterpretScriptAtPath(const CHAR16* Path);

// Redirection of one command line's standard streams to files, shell variables or "NUL", and of
// its input from a file or a variable, in UCS-2 or ASCII. The targets go into the shell's
// parameters record and, through file-backed console instances, into the system table's console
// fields, so that what a command or an image writes to ConOut lands in the target too. The line
// is also connected to the innermost pipe here. UndoRedirection puts everything back.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/shell_parameters.h"
#include "uefi/system_table.h"

// The six system-table fields a redirection may replace, in the order they are saved.
struct SAVED_CONSOLE_FIELDS {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* ConIn;
  EFI_HANDLE ConsoleInHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut;
  EFI_HANDLE ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* StdErr;
  EFI_HANDLE StandardErrorHandle;
};

// Saves Parameters' streams and the console fields, connects the line to the innermost pipe and
// sets up the redirections of Line, which is cut before its first token. EFI_NOT_FOUND for a
// token given twice; EFI_INVALID_PARAMETER for a conflict, an empty target, a target that is a
// folder, a variable that cannot be written or read, and a NULL record or save address; the
// status of the failing open otherwise. On failure nothing stays redirected, and every file and
// variable is as it was: the targets are all opened before any of them is truncated.
EFI_STATUS SetUpRedirection(EFI_SHELL_PARAMETERS_PROTOCOL* Parameters, CHAR16* Line,
                            SHELL_FILE_HANDLE* OldStdIn, SHELL_FILE_HANDLE* OldStdOut,
                            SHELL_FILE_HANDLE* OldStdErr, SAVED_CONSOLE_FIELDS* SavedConsole);

// Closes what SetUpRedirection opened (never a pipe's own file), frees the console instances and
// puts the saved streams and fields back.
EFI_STATUS UndoRedirection(EFI_SHELL_PARAMETERS_PROTOCOL* Parameters, SHELL_FILE_HANDLE* OldStdIn,
                           SHELL_FILE_HANDLE* OldStdOut, SHELL_FILE_HANDLE* OldStdErr,
                           SAVED_CONSOLE_FIELDS* SavedConsole);

// EFI_SUCCESS when the file FileName starts with the byte-order mark FF FE; an error otherwise,
// also when it cannot be opened. The file is left as it was.
EFI_STATUS HasUnicodeMark(const CHAR16* FileName);

// Recomputes the system table's header CRC after its fields changed.
VOID RefreshSystemTableCrc(EFI_SYSTEM_TABLE* SystemTable);

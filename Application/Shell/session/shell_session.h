// The shell's main function: start-up, the prompt loop and teardown.
//
// Start-up checks the build settings, clears the screen, puts the scroll-back console in front
// of the console, adds the shell's strings, installs the shell parameters and shell protocols,
// parses the shell's own options, builds the mappings, prints the banner, sets the fixed
// variables, registers the control keys and runs the start-up file. The prompt loop then runs
// one line a turn until a command asks to exit; teardown undoes everything in reverse.
//
// A nested shell (started while a shell parameters instance was already on its image, as
// Execute does) that is given a file to run does not clear the screen, show the banner or run
// `map`: it runs the file's line and ends with that line's status, so Execute returns to its
// caller with the command's result.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"
#include "uefi/system_table.h"

// The two arguments are not used: the platform holders already hold them. The exit code when a
// command asked to exit, else the last status.
EFI_STATUS RunShellSession(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// One turn of the prompt loop: the prompt (with the current directory when there is one), one
// line read from the shell's standard input, and that line run. A standard input other than the
// console that reports the end of its data (0 bytes) or an error asks the shell to exit, as
// `exit` would: prompting again could never read more. So does a shell that has no parameters
// record (start-up had no memory for it) or no memory for a line. The status of the read or of
// the line.
EFI_STATUS PromptAndRunLine();

// Stores owned copies of the device path of the device the image was loaded from and of the
// image's file path. A failed open leaves both untouched and is returned.
EFI_STATUS DuplicateImagePaths(EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                               EFI_DEVICE_PATH_PROTOCOL** FilePath);

// Makes every built-in alias a volatile alias variable. Always EFI_SUCCESS.
EFI_STATUS LoadBuiltInAliases();

// The support levels by name, indexed by the build's support level.
extern const CHAR16* const LevelNameTable[4];

// Console instances over an open file: a simple text input that delivers the file's characters
// as keys, and a simple text output that writes every string into the file. Each sits on a new
// handle of its own, so that it can stand in the system table's console fields.
//
// Not built yet: no instance can be made (NewFileKeyInput answers NULL), and callers keep the
// firmware's console: under "-noconsolein" the shell itself reads no key, but the images it
// starts still read the firmware's keyboard rather than NUL.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/simple_text_input.h"

struct FILE_KEY_INPUT;

// A key input over File (not owned), installed on a new handle written to *Handle; NULL when it
// cannot be made (*Handle is then left as it was).
FILE_KEY_INPUT* NewFileKeyInput(SHELL_FILE_HANDLE File, EFI_HANDLE* Handle);
// Uninstalls and frees the instance; NULL gives EFI_INVALID_PARAMETER.
EFI_STATUS FreeFileKeyInput(FILE_KEY_INPUT* Input);
// The instance as the system table's ConIn sees it.
EFI_SIMPLE_TEXT_INPUT_PROTOCOL* KeyInputProtocol(FILE_KEY_INPUT* Input);

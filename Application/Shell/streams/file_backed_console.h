// Console instances over an open file: a simple text input that delivers the file's characters
// as keys, and a simple text output that writes every string into the file. Each sits on a new
// handle of its own, so that it can stand in the system table's console fields. The file is
// reached only through the shell protocol's file members, so it may be any of the shell's file
// objects; the instances neither open nor close it.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/simple_text_input.h"
#include "uefi/protocol/simple_text_output.h"

struct FILE_KEY_INPUT {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL Protocol;  // Reset, ReadKeyStroke, WaitForKey
  SHELL_FILE_HANDLE FileHandle;             // the file the keys come from; not owned
  EFI_HANDLE Handle;                        // the handle the instance is installed on
};

struct FILE_TEXT_OUTPUT {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Protocol;  // the nine members and Mode, all zero
  SHELL_FILE_HANDLE FileHandle;              // the file the text goes to; not owned
  EFI_HANDLE Handle;                         // the handle the instance is installed on
};

// A key input over File, installed on a new handle written to *Handle; NULL when it cannot be
// made (nothing is left behind and *Handle is left as it was).
//
// ReadKeyStroke delivers the file's UCS-2 characters from its current position, one a key, with
// scan code 0; a byte-order mark read at position 0 is passed over. Once no whole character is
// left it gives EFI_DEVICE_ERROR with the key zeroed: that is the end of the input, never a key.
// WaitForKey never keeps a waiter: it is signalled while characters remain and at the end alike.
FILE_KEY_INPUT* NewFileKeyInput(SHELL_FILE_HANDLE File, EFI_HANDLE* Handle);
// Closes the event, uninstalls and frees the instance; NULL gives EFI_INVALID_PARAMETER.
EFI_STATUS FreeFileKeyInput(FILE_KEY_INPUT* Input);
// The instance as the system table's ConIn sees it (NULL for NULL).
inline EFI_SIMPLE_TEXT_INPUT_PROTOCOL* KeyInputProtocol(FILE_KEY_INPUT* Input) {
  return Input == nullptr ? nullptr : &Input->Protocol;
}

// A text output into File, installed on a new handle written to *Handle; NULL when it cannot be
// made (nothing is left behind and *Handle is left as it was). OutputString writes the string's
// characters, without the terminator, exactly as given and answers the write's status;
// QueryMode and SetMode are EFI_UNSUPPORTED; the other members succeed and do nothing. Mode
// points at a mode record of the instance's own, all zero and never changed.
FILE_TEXT_OUTPUT* NewFileTextOutput(SHELL_FILE_HANDLE File, EFI_HANDLE* Handle);
// Uninstalls and frees the instance; NULL gives EFI_INVALID_PARAMETER.
EFI_STATUS FreeFileTextOutput(FILE_TEXT_OUTPUT* Output);
// The instance as the system table's ConOut or StdErr sees it (NULL for NULL).
inline EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* TextOutputProtocol(FILE_TEXT_OUTPUT* Output) {
  return Output == nullptr ? nullptr : &Output->Protocol;
}

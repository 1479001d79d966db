#include "Application/Shell/streams/file_backed_console.h"

// filled in when the file-backed console instances are built
FILE_KEY_INPUT* NewFileKeyInput(SHELL_FILE_HANDLE, EFI_HANDLE*) { return nullptr; }

// filled in when the file-backed console instances are built
EFI_STATUS FreeFileKeyInput(FILE_KEY_INPUT* Input) {
  return Input == nullptr ? EFI_INVALID_PARAMETER : EFI_UNSUPPORTED;
}

// filled in when the file-backed console instances are built
FILE_TEXT_OUTPUT* NewFileTextOutput(SHELL_FILE_HANDLE, EFI_HANDLE*) { return nullptr; }

// filled in when the file-backed console instances are built
EFI_STATUS FreeFileTextOutput(FILE_TEXT_OUTPUT* Output) {
  return Output == nullptr ? EFI_INVALID_PARAMETER : EFI_UNSUPPORTED;
}

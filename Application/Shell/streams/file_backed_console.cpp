#include "Application/Shell/streams/file_backed_console.h"

// filled in when the file-backed console instances are built
FILE_KEY_INPUT* NewFileKeyInput(SHELL_FILE_HANDLE, EFI_HANDLE*) { return nullptr; }

// filled in when the file-backed console instances are built
EFI_STATUS FreeFileKeyInput(FILE_KEY_INPUT* Input) {
  return Input == nullptr ? EFI_INVALID_PARAMETER : EFI_UNSUPPORTED;
}

// filled in when the file-backed console instances are built
EFI_SIMPLE_TEXT_INPUT_PROTOCOL* KeyInputProtocol(FILE_KEY_INPUT*) { return nullptr; }

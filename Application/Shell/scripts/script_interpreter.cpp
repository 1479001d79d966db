#include "Application/Shell/scripts/script_interpreter.h"

// filled in when the script interpreter is built
EFI_STATUS InterpretScript(SHELL_FILE_HANDLE, const CHAR16*) { return EFI_UNSUPPORTED; }

// filled in when the script interpreter is built
EFI_STATUS InterpretScriptAtPath(const CHAR16*) { return EFI_UNSUPPORTED; }

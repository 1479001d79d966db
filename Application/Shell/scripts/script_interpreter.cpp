#include "Application/Shell/scripts/script_interpreter.h"

#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/session/shell_strings.h"
#include "support/shell_layer/message_printing.h"

namespace {

// Until the interpreter is built a script is reported and passed over; an error here would end
// a shell whose only fault is a startup.nsh on its volume.
EFI_STATUS ReportScriptNotRun(const CHAR16* Name) {
  PrintHiiMessage(-1, -1, nullptr, STR_SHELL_SCRIPT_NOT_RUN, ShellAppState.StringPackage,
                  Name != nullptr ? Name : u"");
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS InterpretScript(SHELL_FILE_HANDLE File, const CHAR16* Name) {
  if (File == nullptr) return EFI_INVALID_PARAMETER;
  return ReportScriptNotRun(Name);
}

EFI_STATUS InterpretScriptAtPath(const CHAR16* Path) {
  if (Path == nullptr) return EFI_INVALID_PARAMETER;
  return ReportScriptNotRun(Path);
}

#include "commands/level2/mkdir.h"

#include "commands/level2/level2_set.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

// Whether Name opens. Read mode alone, so that a directory on a write-protected volume is found
// to exist rather than reported as one that could not be made.
BOOLEAN NameExists(const CHAR16* Name) {
  SHELL_FILE_HANDLE file = nullptr;
  if (EFI_ERROR(OpenFileAtPath(Name, &file, EFI_FILE_MODE_READ, 0))) return FALSE;
  CloseFileHandle(&file);
  return TRUE;
}

SHELL_STATUS MakeEachDirectory(const PARAMETER_LIST* List) {
  if (CountPositionalParameters(List) < 2) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_FEW_ARGUMENTS, BasicHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  for (UINT64 position = 1;; ++position) {
    const CHAR16* name = GetPositionalParameter(List, position);
    if (name == nullptr) return SHELL_SUCCESS;
    if (NameExists(name)) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_DIRECTORY_EXISTS, BasicHiiHandle, name);
      return SHELL_INVALID_PARAMETER;
    }
    SHELL_FILE_HANDLE directory = nullptr;
    // A failed create gives no handle to close.
    if (EFI_ERROR(MakeDirectory(name, &directory))) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_DIRECTORY_NOT_CREATED, BasicHiiHandle, name);
      return SHELL_ACCESS_DENIED;
    }
    CloseFileHandle(&directory);
  }
}

}  // namespace

SHELL_STATUS MkdirCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseBasicCommandLine(NoOptionTable, FALSE, &list, &result)) return result;
  result = MakeEachDirectory(list);
  FreeParameterList(list);
  return result;
}

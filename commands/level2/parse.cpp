#include "commands/level2/parse.h"

#include "commands/level2/level2_set.h"
#include "support/shell_layer/file_operations.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/number_parsing.h"
#include "support/shell_layer/parameter_parser.h"
#include "support/shell_layer/standard_format.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

constexpr PARAMETER_TABLE_ROW ParseOptionTable[] = {
    {u"-i", PARAM_VALUE},
    {u"-s", PARAM_VALUE},
    {nullptr, PARAM_END},
};

constexpr UINT64 FIRST_BLOCK = 1;

VOID PrintValue(const CHAR16* Value, VOID*) { PrintFormatAt(-1, -1, u"%s\r\n", Value); }

// An option's number, or Default when it was not given; a value that is no number reads as all
// ones, as every number of the command line does.
UINT64 OptionNumber(const PARAMETER_LIST* List, const CHAR16* Option, UINT64 Default) {
  const CHAR16* text = GetParameterValue(List, Option);
  return text == nullptr ? Default : ParseNumberAuto(text);
}

}  // namespace

SHELL_STATUS ParseStandardFormatFile(const CHAR16* FileName, const CHAR16* Table, UINT64 Column,
                                     UINT64 Instance, UINT64 StartBlock) {
  SHELL_FILE_HANDLE file = nullptr;
  if (EFI_ERROR(OpenFileAtPath(FileName, &file, EFI_FILE_MODE_READ, 0))) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_NOT_OPENED, BasicHiiHandle, FileName);
    return SHELL_NOT_FOUND;
  }
  // A directory opens too, but holds no lines to read.
  if (CheckFileObjectIsDirectory(file) == EFI_SUCCESS) {
    CloseFileHandle(&file);
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_NOT_OPENED, BasicHiiHandle, FileName);
    return SHELL_NOT_FOUND;
  }
  const STANDARD_FORMAT_QUERY query = {Table, Column, Instance, StartBlock};
  const EFI_STATUS status = ReadStandardFormatValues(file, &query, PrintValue, nullptr);
  CloseFileHandle(&file);
  // A file that stops reading half way must not pass for one whose records ran out: a script
  // would take the values it got for all there are.
  if (status == EFI_OUT_OF_RESOURCES) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NO_MEMORY, BasicHiiHandle);
    return SHELL_OUT_OF_RESOURCES;
  }
  if (EFI_ERROR(status)) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_ERROR, BasicHiiHandle, FileName, status);
    return SHELL_DEVICE_ERROR;
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS ParseCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseBasicCommandLine(ParseOptionTable, FALSE, &list, &result)) return result;
  // Position 0 is the command's own name.
  const UINTN count = CountPositionalParameters(list);
  if (count < 4) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_FEW_ARGUMENTS, BasicHiiHandle);
    result = SHELL_INVALID_PARAMETER;
  } else if (count > 4) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_MANY_ARGUMENTS, BasicHiiHandle);
    result = SHELL_INVALID_PARAMETER;
  } else {
    result =
        ParseStandardFormatFile(GetPositionalParameter(list, 1), GetPositionalParameter(list, 2),
                                ParseNumberAuto(GetPositionalParameter(list, 3)),
                                OptionNumber(list, u"-i", STANDARD_FORMAT_EVERY_INSTANCE),
                                OptionNumber(list, u"-s", FIRST_BLOCK));
  }
  FreeParameterList(list);
  return result;
}

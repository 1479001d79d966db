// The level-2 set's registration table and string package.
#include "commands/level2/level2_set.h"

#include "commands/level2/rm.h"
#include "kit/hii/hii_registration.h"
#include "kit/memory/pool.h"
#include "support/command_registry/builtin_aliases.h"
#include "support/shell_layer/build_settings.h"
#include "support/shell_layer/message_printing.h"

EFI_HII_HANDLE BasicHiiHandle = nullptr;

namespace {

constexpr UINT32 BASIC_SUPPORT_LEVEL = 2;

constexpr HII_STRING_ROW BasicStringRows[] = {
    {STR_BASIC_LANGUAGE_NAME, u"English"},
    {STR_BASIC_TOO_FEW_ARGUMENTS, u"%EError. %NToo few arguments specified.\r\n"},
    {STR_BASIC_BAD_ARGUMENT, u"%EError. %NThe argument '%B%s%N' is incorrect.\r\n"},
    {STR_BASIC_FILE_NOT_FOUND, u"%EError. %NFile '%B%s%N' was not found.\r\n"},
    {STR_BASIC_REMOVE_SUBTREE, u"Remove Subtree '%B%s%N' [y/n]?"},
    {STR_BASIC_DELETING, u"Deleting '%B%s%N'\r\n"},
    {STR_BASIC_DELETE_ERROR, u"Delete error: %r\r\n"},
    // "Coundn't" and "sucessful" are spelled as the messages always were; scripts match them.
    {STR_BASIC_DELETE_OPEN_ERROR, u"Delete error.  Coundn't open file: %r\r\n"},
    {STR_BASIC_DELETE_INVALID_TARGET, u"Delete error.  Invalid target '%B%s%N'\r\n"},
    {STR_BASIC_DELETE_SUCCESSFUL, u"Delete sucessful\r\n"},
    {STR_BASIC_DELETE_READ_ONLY, u"%EError. %N'%B%s%N' is read-only.\r\n"},
    {STR_BASIC_HELP_OF_RM,
     u".TH rm 0 \"Deletes one or more files or directories.\"\r\n"
     u".SH NAME\r\n"
     u"Deletes one or more files or directories.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"RM [-q] file/directory [file/directory ...]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -q        - Deletes a directory that holds entries without asking first.\r\n"
     u"  file      - The name or wildcard pattern of the files to delete.\r\n"
     u"  directory - The name or wildcard pattern of the directories to delete,\r\n"
     u"              each with everything below it.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. Every word is looked up before anything is deleted; when one of them\r\n"
     u"     matches nothing, nothing is deleted.\r\n"
     u"  2. A directory that holds entries is deleted only after a yes to the\r\n"
     u"     question 'Remove Subtree'; its entries are deleted first, those of\r\n"
     u"     each directory below it after that directory's own question. -q asks\r\n"
     u"     no question, also in scripts.\r\n"
     u"  3. The root of a volume, the current directory and every directory that\r\n"
     u"     holds it are refused, whatever mapping name they are given.\r\n"
     u"  4. A read-only file or directory is not deleted, and is reported. Below a\r\n"
     u"     directory it ends the deletion of that directory: what was deleted\r\n"
     u"     before it stays deleted.\r\n"
     u"  5. The alias del runs this command.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To delete a file:\r\n"
     u"    fs0:\\> rm old.txt\r\n"
     u" \r\n"
     u"  * To delete every log file of the current directory:\r\n"
     u"    fs0:\\> rm *.log\r\n"
     u" \r\n"
     u"  * To delete a directory and everything in it without a question:\r\n"
     u"    fs0:\\> rm -q fs1:\\build\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             Everything named was deleted.\r\n"
     u"  SHELL_INVALID_PARAMETER   An option was not known, nothing was named, or a\r\n"
     u"                            target was a root or held the current directory.\r\n"
     u"  SHELL_NOT_FOUND           A word matched no file.\r\n"
     u"  SHELL_ACCESS_DENIED       A target was read-only, did not open for writing\r\n"
     u"                            or was not deleted by the file system.\r\n"
     u"  SHELL_ABORTED             A question was not answered yes, or the user\r\n"
     u"                            stopped the command with Ctrl+C.\r\n"},
};

constexpr HII_STRING_TABLE BasicStringTable = MakeHiiStringTable(BasicStringRows);
static_assert(IsHiiStringTableOrdered(BasicStringTable), "the set's string ids must rise from 1");

// In registration order, which is the order of the commands in the registry.
constexpr COMMAND_SET_ROW BasicCommandRows[] = {
    {u"rm", RmCommandHandler, STR_BASIC_HELP_OF_RM, TRUE},
};

struct BUILTIN_ALIAS_ROW {
  const CHAR16* CommandText;
  const CHAR16* AliasText;
};

// In the order they are added.
constexpr BUILTIN_ALIAS_ROW BasicAliasRows[] = {
    {u"rm", u"del"},
};

}  // namespace

const CHAR16* BasicCommandsManualName() { return u"ShellCommands"; }

EFI_STATUS LoadBasicCommands(EFI_HANDLE ImageHandle, UINT32 SupportLevel) {
  BasicHiiHandle = nullptr;
  if (SupportLevel < BASIC_SUPPORT_LEVEL) return EFI_SUCCESS;
  BasicHiiHandle = RegisterHiiPackageList(BasicPackageListGuid, ImageHandle, BasicStringTable);
  if (BasicHiiHandle == nullptr) return EFI_DEVICE_ERROR;
  RegisterCommandSet(BasicCommandRows, BasicCommandsManualName, BASIC_SUPPORT_LEVEL, u"",
                     BasicHiiHandle, TRUE);
  for (const BUILTIN_ALIAS_ROW& row : BasicAliasRows)
    AddBuiltInAlias(row.CommandText, row.AliasText);
  return EFI_SUCCESS;
}

EFI_STATUS BasicCommandsOnLoad(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE*) {
  return LoadBasicCommands(ImageHandle, SHELL_BUILD_SETTINGS::BUILD_SUPPORT_LEVEL);
}

EFI_STATUS BasicCommandsOnUnload(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  if (BasicHiiHandle != nullptr) UnregisterHiiPackageList(BasicHiiHandle);
  return EFI_SUCCESS;
}

BOOLEAN ParseBasicCommandLine(const PARAMETER_TABLE_ROW* Table, BOOLEAN NumbersAreValues,
                              PARAMETER_LIST** List, SHELL_STATUS* Result) {
  CHAR16* problem = nullptr;
  const EFI_STATUS status = ParseCommandParameters(Table, List, &problem, TRUE, NumbersAreValues);
  if (!EFI_ERROR(status)) return TRUE;
  *List = nullptr;
  if (status == EFI_VOLUME_CORRUPTED) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_BAD_ARGUMENT, BasicHiiHandle,
                    static_cast<const CHAR16*>(problem));
    PoolFree(problem);
    *Result = SHELL_INVALID_PARAMETER;
  } else {
    *Result = SHELL_SUCCESS;
  }
  return FALSE;
}

// The level-2 set's registration table, built-in aliases and string package.
#include "commands/level2/level2_set.h"

#include "commands/level2/ls.h"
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
    {STR_BASIC_OUT_OF_MEMORY, u"%EError. %NMemory is not available.\r\n"},
    {STR_BASIC_TOO_MANY_ARGUMENTS, u"%EError. %NToo many arguments specified.\r\n"},
    {STR_BASIC_INCORRECT_PARAMETER, u"%EError. %NIncorrect parameter.\r\n"},
    {STR_BASIC_BAD_ARGUMENT, u"%EError. %NThe argument '%B%s%N' is incorrect.\r\n"},
    {STR_BASIC_BAD_ATTRIBUTE_LETTERS, u"%EError. %NThe argument '%B-a%s%N' is incorrect.\r\n"},
    {STR_BASIC_NO_CURRENT_DIRECTORY, u"%EError. %NNo current directory is specified.\r\n"},
    {STR_BASIC_NO_MATCHING_FILES, u"%EError. %NNo matching files were found.\r\n"},
    {STR_BASIC_SFO_HEADER, u"ShellCommand, \"%s\"\r\n"},
    {STR_BASIC_LS_LINE_START, u"%t %5s %1c % ,L11d  "},
    {STR_BASIC_LS_PLAIN_NAME, u"%s\r\n"},
    {STR_BASIC_LS_RUNNABLE_NAME, u"%V%s%N\r\n"},
    {STR_BASIC_LS_DIRECTORY_NAME, u"%B%s%N\r\n"},
    {STR_BASIC_LS_TOTALS, u"% ,L11d File(s) % ,L11d bytes\r\n% ,L11d Dir(s)\r\n"},
    {STR_BASIC_LS_DIRECTORY_OF, u"Directory of: %H%s%N\r\n"},
    {STR_BASIC_LS_VOLUME_INFO, u"VolumeInfo,\"%s\",\"%,Ld\",\"%5s\",\"%,Ld\",\"%,Ld\"\r\n"},
    {STR_BASIC_LS_FILE_INFO,
     u"FileInfo,\"%s\",\"%,Ld\",\"%,Ld\",\"%s%s%s%s%s\",\"%02d:%02d:%02d\",\"%02d/%02d/%04d\","
     u"\"%02d:%02d:%02d\",\"%02d/%02d/%04d\",\"%02d:%02d:%02d\",\"%02d/%02d/%04d\"\r\n"},
    {STR_BASIC_HELP_OF_LS,
     u".TH ls 0 \"Lists the contents of a directory or file information.\"\r\n"
     u".SH NAME\r\n"
     u"Lists the contents of a directory or file information.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"LS [-r] [-a[attrib]] [-sfo] [file]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -r     - Lists every directory below the one listed as well, depth first.\r\n"
     u"  -a     - Lists the entries that have the attributes given right after it,\r\n"
     u"           in any case and order; -a alone lists every entry:\r\n"
     u"           a - archive       d - directory     s - system\r\n"
     u"           h - hidden        r - read-only\r\n"
     u"           One letter lists the entries that have that attribute; several\r\n"
     u"           letters list the entries that have exactly those attributes,\r\n"
     u"           the archive attribute aside.\r\n"
     u"  -sfo   - Writes standard-format records instead of the table.\r\n"
     u"  file   - A directory, a file, or a pattern with the wildcards * and ?\r\n"
     u"           and [chars]. Without it the current directory is listed.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. Each entry is shown on a line of its own: the time it was last\r\n"
     u"     changed, <DIR> for a directory, r for a read-only entry, its size in\r\n"
     u"     bytes and its name. Directories are shown in blue, and scripts (.nsh)\r\n"
     u"     and programs (.efi) in green.\r\n"
     u"  2. After the entries come the number of files and the bytes they hold, and\r\n"
     u"     the number of directories.\r\n"
     u"  3. Without -a, hidden and system entries are left out.\r\n"
     u"  4. The entries are shown in the order the file system gives them.\r\n"
     u"  5. With -sfo the output starts with a ShellCommand record and a VolumeInfo\r\n"
     u"     record, followed by one FileInfo record per entry, meant to be written\r\n"
     u"     to a file and read back with parse. A double quote inside a value is\r\n"
     u"     written twice.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To list the current directory:\r\n"
     u"    fs0:\\> ls\r\n"
     u" \r\n"
     u"  * To list the programs in the root of fs0:\r\n"
     u"    Shell> ls fs0:\\*.efi\r\n"
     u" \r\n"
     u"  * To list the hidden entries of a directory and every directory below it:\r\n"
     u"    fs0:\\> ls -r -ah efi\r\n"
     u" \r\n"
     u"  * To write the entries of fs1: as records into a file:\r\n"
     u"    fs0:\\> ls -sfo fs1: > list.txt\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The action was completed as requested.\r\n"
     u"  SHELL_INVALID_PARAMETER   One of the passed-in parameters was incorrectly\r\n"
     u"                            formatted or its value was out of bounds.\r\n"
     u"  SHELL_NOT_FOUND           Nothing matched, or no current directory is set.\r\n"
     u"  SHELL_DEVICE_ERROR        The pattern could not be looked up at all.\r\n"
     u"  SHELL_OUT_OF_RESOURCES    There was not enough memory.\r\n"},
};

constexpr HII_STRING_TABLE BasicStringTable = MakeHiiStringTable(BasicStringRows);
static_assert(IsHiiStringTableOrdered(BasicStringTable), "the set's string ids must rise from 1");

// In registration order, which is the order of the commands in the registry: attrib, cd, cp,
// load, map, mkdir, mv, parse, reset and set come before ls, rm and vol after it.
constexpr COMMAND_SET_ROW BasicCommandRows[] = {
    {u"ls", LsCommandHandler, STR_BASIC_HELP_OF_LS, TRUE},
};

// date, time and timezone follow the aliases, registered at the build's support level; they
// have no rows yet.

struct BUILTIN_ALIAS_ROW {
  const CHAR16* CommandText;
  const CHAR16* AliasText;
};

// In declaration order: "del" for rm comes before "dir", the copy, md, the two cd forms and ren
// after it.
constexpr BUILTIN_ALIAS_ROW BasicAliasRows[] = {
    {u"ls", u"dir"},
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

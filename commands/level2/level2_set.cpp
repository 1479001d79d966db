// The level-2 set's registration table and string package.
#include "commands/level2/level2_set.h"

#include "commands/level2/map.h"
#include "kit/hii/hii_registration.h"
#include "kit/memory/pool.h"
#include "support/shell_layer/build_settings.h"
#include "support/shell_layer/message_printing.h"

EFI_HII_HANDLE BasicHiiHandle = nullptr;

namespace {

constexpr UINT32 BASIC_SUPPORT_LEVEL = 2;

constexpr HII_STRING_ROW BasicStringRows[] = {
    {STR_BASIC_LANGUAGE_NAME, u"English"},
    {STR_BASIC_TOO_MANY_ARGUMENTS, u"%EError. %NToo many arguments specified.\r\n"},
    {STR_BASIC_TOO_FEW_ARGUMENTS, u"%EError. %NToo few arguments specified.\r\n"},
    {STR_BASIC_INCORRECT_PARAMETER, u"%EError. %NIncorrect parameter.\r\n"},
    {STR_BASIC_BAD_ARGUMENT, u"%EError. %NThe argument '%B%s%N' is incorrect.\r\n"},
    {STR_BASIC_ACCESS_DENIED, u"%EError. %NAccess denied.\r\n"},
    {STR_BASIC_ERROR_STATUS, u"%EError: %N%r\r\n"},
    {STR_BASIC_PARAMETERS_CONFLICT, u"%EError. %NParameters conflict\r\n"},
    {STR_BASIC_SFO_HEADER, u"ShellCommand, \"%s\"\r\n"},
    {STR_MAP_NO_MAPPING, u"%EError. %NNo mapping found\r\n"},
    {STR_MAP_MAPPING_NOT_FOUND, u"%EError. %NMapping '%B%s%N' not found.\r\n"},
    {STR_MAP_NO_MAPABLE_TARGET, u"%EError. %NNo mapable target found '%B%s%N'.\r\n"},
    {STR_MAP_SFO_MAPPINGS, u"Mappings, \"%s\", \"%s\", \"%s\"\r\n"},
    {STR_MAP_TABLE_HEADER, u"%EMapping table%N\r\n"},
    {STR_MAP_ENTRY, u"%E%10s%N %HAlias(s):%N%s\r\n          %s\r\n"},
    {STR_MAP_ENTRY_VERBOSE,
     u"         Handle:      [%H%02x%N]\r\n         Media Type:  %s\r\n         Removable:   "
     u"%s\r\n         Current Dir: %s\r\n"},
    {STR_MAP_MEDIA_FLOPPY, u"Floppy"},
    {STR_MAP_MEDIA_UNKNOWN, u"Unknown"},
    {STR_MAP_MEDIA_HARDDISK, u"HardDisk"},
    {STR_MAP_MEDIA_CDROM, u"CD-Rom"},
    {STR_BASIC_HELP_OF_MAP,
     u".TH map 0 \"Shows, adds and deletes the mappings of devices.\"\r\n"
     u".SH NAME\r\n"
     u"Shows, adds and deletes the mappings of devices.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"MAP [-d sname]\r\n"
     u"MAP [-r] [-v] [-c] [-f] [-u] [-t type[,type...]] [sname]\r\n"
     u"MAP [sname handle | sname mapping]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -d      - Deletes the mapping sname. The name is a pattern that may hold\r\n"
     u"            wildcards and is matched as it is typed, with its colon: fs0:\r\n"
     u"            names FS0:, fs0 names nothing. At most one name of each device\r\n"
     u"            is deleted.\r\n"
     u"  -r      - Builds the default mappings anew, then shows them.\r\n"
     u"  -v      - Also shows each device's handle number, its media type, whether\r\n"
     u"            it can be removed, and the current directory of its mapping.\r\n"
     u"  -c      - Shows the devices that have a consistent name (HD, CD, F, FP).\r\n"
     u"  -f      - Shows the devices that have a default name (FS, BLK).\r\n"
     u"  -u      - Gives a default and a consistent name to every file system that\r\n"
     u"            has none yet, then shows the mappings.\r\n"
     u"  -t      - Shows the devices of the media types given, a comma-separated\r\n"
     u"            list of:\r\n"
     u"              fp - floppy disk\r\n"
     u"              hd - hard disk\r\n"
     u"              cd - CD-ROM\r\n"
     u"  -sfo    - Shows the mappings in the standard format of the parse command.\r\n"
     u"  sname   - A mapping name, with or without its colon. When shown, it may\r\n"
     u"            hold wildcards. A new name holds only letters and digits.\r\n"
     u"  handle  - The number of a handle, in hexadecimal, as map -v shows it.\r\n"
     u"  mapping - An existing mapping name, with its colon.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. A mapping is a short name, ending in a colon, for a device that holds a\r\n"
     u"     file system or blocks: the name begins every path on that device.\r\n"
     u"  2. Without options, map shows every mapping: for each device its first name\r\n"
     u"     in a column of ten, its other names after Alias(s):, and its device path\r\n"
     u"     on the next line.\r\n"
     u"  3. FS and BLK names are numbered in the order the devices are found. A\r\n"
     u"     consistent name such as HD0a65535a1: depends on the hardware the device\r\n"
     u"     sits on, so it stays the same from boot to boot.\r\n"
     u"  4. With a name and a handle or a mapping, the device of the handle or the\r\n"
     u"     mapping gets that name as well, and the new mapping is shown.\r\n"
     u"  5. A device added after the shell started has no mapping until map -r or\r\n"
     u"     map -u is run.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To show every mapping:\r\n"
     u"    Shell> map\r\n"
     u" \r\n"
     u"  * To show the mappings with their handles and media:\r\n"
     u"    Shell> map -v\r\n"
     u" \r\n"
     u"  * To show the hard disks and CD-ROMs:\r\n"
     u"    Shell> map -t hd,cd\r\n"
     u" \r\n"
     u"  * To give the device of FS0: the name floppy as well, then delete it:\r\n"
     u"    Shell> map floppy fs0:\r\n"
     u"    Shell> map -d floppy:\r\n"
     u" \r\n"
     u"  * To build the mappings anew after a device was added:\r\n"
     u"    Shell> map -r\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The action was completed as requested; a listing\r\n"
     u"                            that finds nothing is no error.\r\n"
     u"  SHELL_INVALID_PARAMETER   An option, a name, a type or a target was not\r\n"
     u"                            valid, options conflict, or the mapping to\r\n"
     u"                            delete was not found.\r\n"
     u"  SHELL_UNSUPPORTED         The mappings could not be built or changed.\r\n"
     u"  SHELL_DEVICE_ERROR        The target has no device to map.\r\n"
     u"  SHELL_ACCESS_DENIED       The mapping could not be deleted.\r\n"},
};

constexpr HII_STRING_TABLE BasicStringTable = MakeHiiStringTable(BasicStringRows);
static_assert(IsHiiStringTableOrdered(BasicStringTable), "the set's string ids must rise from 1");

// In registration order, which is the order of the commands in the registry.
constexpr COMMAND_SET_ROW BasicCommandRows[] = {
    {u"map", MapCommandHandler, STR_BASIC_HELP_OF_MAP, TRUE},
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

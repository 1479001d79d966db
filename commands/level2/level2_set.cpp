// The level-2 set's registration table, string package and built-in aliases.
#include "commands/level2/level2_set.h"

#include "commands/level2/attrib.h"
#include "commands/level2/cd.h"
#include "commands/level2/cp.h"
#include "commands/level2/date.h"
#include "commands/level2/load.h"
#include "commands/level2/ls.h"
#include "commands/level2/map.h"
#include "commands/level2/mkdir.h"
#include "commands/level2/mv.h"
#include "commands/level2/parse.h"
#include "commands/level2/reset.h"
#include "commands/level2/rm.h"
#include "commands/level2/set.h"
#include "commands/level2/time.h"
#include "commands/level2/timezone.h"
#include "commands/level2/vol.h"
#include "kit/hii/hii_registration.h"
#include "kit/memory/pool.h"
#include "support/command_registry/builtin_aliases.h"
#include "support/shell_layer/build_settings.h"
#include "support/shell_layer/message_printing.h"

// Puts the shell's level 2 commands into service: it registers one string package, then the
// command tables whose help ids point into that package, then the short alias names.
// LoadBasicCommands does this in a fixed order, driven by the constant tables above it;
// BasicCommandsOnLoad calls it with the level from the build settings, and BasicCommandsOnUnload
// takes the string package away again. The steps share BasicHiiHandle, which is null until the
// strings are registered. ParseBasicCommandLine reads the same handle to report a wrong argument,
// so it belongs after a successful load at level 2 or above.
EFI_HII_HANDLE BasicHiiHandle = nullptr;

namespace {

// Serves two purposes in LoadBasicCommands: the lowest shell level at which anything is
// registered, and the level under which the main command table is registered. The test for the
// clock commands compares with the literals 2 and 3 instead, so changing this constant does not
// move that test. With 3 here, for example, a shell of level 2 would return early and get no clock
// commands either, while one of level 3 would still get them.
constexpr UINT32 BASIC_SUPPORT_LEVEL = 2;

// One row for each text, pairing an id with its string. The rows stand in id order, which the
// static_assert below the table checks, and not in the order in which the commands are registered:
// the help of ls, load and vol, for instance, comes after that of timezone. A new text therefore
// needs its row at the place its id calls for. The ids for the clock commands' texts are in the
// same table, so they are registered even at levels where those commands are not.
constexpr HII_STRING_ROW BasicStringRows[] = {
    {STR_BASIC_LANGUAGE_NAME, u"English"},
    {STR_BASIC_NO_MEMORY, u"%EError. %NMemory is not available.\r\n"},
    {STR_BASIC_TOO_MANY_ARGUMENTS, u"%EError. %NToo many arguments specified.\r\n"},
    {STR_BASIC_TOO_FEW_ARGUMENTS, u"%EError. %NToo few arguments specified.\r\n"},
    {STR_BASIC_INCORRECT_PARAMETER, u"%EError. %NIncorrect parameter.\r\n"},
    {STR_BASIC_BAD_ARGUMENT, u"%EError. %NThe argument '%B%s%N' is incorrect.\r\n"},
    {STR_BASIC_BAD_VALUE, u"%EError. %NThe argument '%B%s%N' has incorrect value.\r\n"},
    {STR_BASIC_BAD_ATTRIBUTE_LETTERS, u"%EError. %NThe argument '%B-a%s%N' is incorrect.\r\n"},
    {STR_BASIC_ARGUMENT_NEEDS_VALUE, u"%EError. %NThe argument '%B%s%N' requires a value.\r\n"},
    {STR_BASIC_ACCESS_DENIED, u"%EError. %NAccess denied.\r\n"},
    {STR_BASIC_FILE_ERROR, u"%EError. %NFile '%B%s%N' error: %r\r\n"},
    {STR_BASIC_ERROR_STATUS, u"%EError: %N%r\r\n"},
    {STR_BASIC_PARAMETERS_CONFLICT, u"%EError. %NParameters conflict\r\n"},
    {STR_BASIC_FILE_NOT_OPENED, u"%EError. %NThe file '%B%s%N' could not be opened.\r\n"},
    {STR_BASIC_FILE_NOT_CLOSED, u"%EError. %NThe file '%B%s%N' could not be closed.\r\n"},
    {STR_BASIC_FILE_ACCESS_DENIED, u"%EError. %NAccess denied to file '%B%s%N'.\r\n"},
    {STR_BASIC_FILE_NOT_FOUND, u"%EError. %NFile '%B%s%N' was not found.\r\n"},
    {STR_BASIC_NEW_LINE, u"\r\n"},
    {STR_BASIC_NO_CURRENT_DIRECTORY, u"%EError. %NNo current directory is specified.\r\n"},
    {STR_BASIC_NO_MATCHING_FILES, u"%EError. %NNo matching files were found.\r\n"},
    {STR_BASIC_DIRECTORY_NOT_FOUND, u"%EError. %NDirectory '%B%s%N' was not found.\r\n"},
    {STR_BASIC_DONE, u"- [ok]\r\n"},
    {STR_BASIC_NOT_A_DIRECTORY, u"%EError. %N'%B%s%N' is not a directory.\r\n"},
    {STR_BASIC_SFO_HEADER, u"ShellCommand, \"%s\"\r\n"},
    {STR_BASIC_DESTINATION_AMBIGUOUS, u"%EError. %NThe destination '%B%s%N' is ambigious.\r\n"},
    {STR_MV_DESTINATION_IS_FILE, u"%EError. %NThe destination is an existant file '%B%s%N'.\r\n"},
    {STR_BASIC_UEFI_BAD_VALUE,
     u"%EError. %NThe UEFI function '%B%s%N' returned an incorrect value for: %s (%x).\r\n"},
    {STR_BASIC_UEFI_WARNING, u"%EWarning. %NUEFI function '%B%s%N' returned: %r.\r\n"},
    {STR_BASIC_OVERWRITE_QUESTION,
     u"Destination file already exists.  Overwrite? %BY%Nes, %BN%No, %BA%Nll, %BC%Nancel "},
    {STR_BASIC_ALLOCATION_FAILED, u"%EError. %NMemory allocation was not successful.\r\n"},
    {STR_BASIC_VARIABLE_LINE, u"%V%8s %N= %H%s%N\r\n"},
    {STR_BASIC_VARIABLE_NOT_DEFINED, u"%EError. %NEnvironment Variable '%B%s%N' not defined.\r\n"},
    {STR_BASIC_VARIABLE_NOT_DELETED,
     u"%EError. %NEnvironment Variable '%B%s%N' could not be deleted: %r.\r\n"},
    {STR_BASIC_TEXT_LINE, u"%s\r\n"},
    {STR_BASIC_NO_MAPPING, u"%EError. %NNo mapping found\r\n"},
    {STR_MAP_MAPPING_NOT_FOUND, u"%EError. %NMapping '%B%s%N' not found.\r\n"},
    {STR_MAP_NO_MAPABLE_TARGET, u"%EError. %NNo mapable target found '%B%s%N'.\r\n"},
    {STR_MAP_SFO_MAPPINGS, u"Mappings, \"%s\", \"%s\", \"%s\"\r\n"},
    {STR_MAP_TABLE_HEADER, u"%EMapping table%N\r\n"},
    {STR_MAP_ENTRY, u"%E%10s%N %HAlias(s):%N%s\r\n          %s\r\n"},
    {STR_MAP_ENTRY_VERBOSE,
     u"         Handle:      [%H%02x%N]\r\n         Media Type:  %s\r\n         Removable:   "
     u"%s\r\n         Current Dir: %s\r\n"},
    {STR_ATTRIB_LINE, u"Attrib: %1c%1c%1c%1c%1c %s\r\n"},
    {STR_MAP_MEDIA_FLOPPY, u"Floppy"},
    {STR_MAP_MEDIA_UNKNOWN, u"Unknown"},
    {STR_MAP_MEDIA_HARDDISK, u"HardDisk"},
    {STR_MAP_MEDIA_CDROM, u"CD-Rom"},
    {STR_BASIC_DIRECTORY_EXISTS, u"Directory '%B%s%N' already exists.\r\n"},
    {STR_BASIC_DIRECTORY_NOT_CREATED, u"Directory '%B%s%N' unable to create.\r\n"},
    {STR_DATE_LINE, u"%02d/%02d/%04d\r\n"},
    {STR_DATE_SFO_RECORD, u"Date, \"%02d\", \"%02d\", \"%04d\"\r\n"},
    {STR_TIME_LINE, u"%02d:%02d:%02d (UTC%1s%02d:%02d)"},
    {STR_TIME_DST_NOT_AFFECTED, u" DST: Not Affected\r\n"},
    {STR_TIME_DST_AFFECTED, u" DST: Affected\r\n"},
    {STR_TIME_DST_ADJUSTED, u" DST: Adjusted\r\n"},
    {STR_TIME_DST_AFFECTED_AND_ADJUSTED, u" DST: Affected and Adjusted\r\n"},
    // "Hanio" as the zone list always had it.
    {STR_TIMEZONE_WEST_1200, u"UTC-12:00, International Date Line West\r\n"},
    {STR_TIMEZONE_WEST_1100, u"UTC-11:00, Midway Island, Samoa\r\n"},
    {STR_TIMEZONE_WEST_1000, u"UTC-10:00, Hawaii\r\n"},
    {STR_TIMEZONE_WEST_0900, u"UTC-09:00, Alaska\r\n"},
    {STR_TIMEZONE_WEST_0800, u"UTC-08:00, Pacific Time(US & Canada), Tijuana, Portland\r\n"},
    {STR_TIMEZONE_WEST_0700,
     u"UTC-07:00, Arizona, Chihuahua, La Paz, Mazatlan, Mountain Time (US & Canada)\r\n"},
    {STR_TIMEZONE_WEST_0600, u"UTC-06:00, Central America, Central Time(US & Canada)\r\n"},
    {STR_TIMEZONE_WEST_0500, u"UTC-05:00, Bogota, Lima, Quito, Eastern Time(US & Canada)\r\n"},
    {STR_TIMEZONE_WEST_0430, u"UTC-04:30, Caracas\r\n"},
    {STR_TIMEZONE_WEST_0400, u"UTC-04:00, Atlantic Time(Canada), Caracas, Santiago\r\n"},
    {STR_TIMEZONE_WEST_0330, u"UTC-03:30, Newfoundland\r\n"},
    {STR_TIMEZONE_WEST_0300, u"UTC-03:00, Brasilia, Buenos Aires, Georgetown, Greenland\r\n"},
    {STR_TIMEZONE_WEST_0200, u"UTC-02:00, Mid-Atlantic\r\n"},
    {STR_TIMEZONE_WEST_0100, u"UTC-01:00, Azores, Cape Verde Is.\r\n"},
    {STR_TIMEZONE_UTC, u"UTC      , Greenwich Mean Time, Casablanca, Monrovia, Dublin, London\r\n"},
    {STR_TIMEZONE_EAST_0100,
     u"UTC+01:00, Amsterdam, Berlin, Bern, Rome, Paris, West Central Africa\r\n"},
    {STR_TIMEZONE_EAST_0200, u"UTC+02:00, Athens, Istanbul, Bucharest, Cairo, Jerusalem\r\n"},
    {STR_TIMEZONE_EAST_0300, u"UTC+03:00, Baghdad, Kuwait, Riyadh, Moscow, Nairobi\r\n"},
    {STR_TIMEZONE_EAST_0330, u"UTC+03:30, Tehran\r\n"},
    {STR_TIMEZONE_EAST_0400, u"UTC+04:00, Abu Dhabi, Muscat, Baku, Tbilisi, Yerevan\r\n"},
    {STR_TIMEZONE_EAST_0430, u"UTC+04:30, Kabul\r\n"},
    {STR_TIMEZONE_EAST_0500, u"UTC+05:00, Ekaterinburg, Islamabad, Karachi, Tashkent\r\n"},
    {STR_TIMEZONE_EAST_0530, u"UTC+05:30, Chennai, Kolkata, Mumbai, New Delhi\r\n"},
    {STR_TIMEZONE_EAST_0545, u"UTC+05:45, Kathmandu\r\n"},
    {STR_TIMEZONE_EAST_0600,
     u"UTC+06:00, Almaty, Novosibirsk, Astana, Dhaka, Sri Jayawardenepura\r\n"},
    {STR_TIMEZONE_EAST_0630, u"UTC+06:30, Rangoon\r\n"},
    {STR_TIMEZONE_EAST_0700, u"UTC+07:00, Bangkok, Hanio, Jakarta, Krasnoyarsk\r\n"},
    {STR_TIMEZONE_EAST_0800,
     u"UTC+08:00, Beijing, Chongqing, Hong Kong, Urumqi, Taipei, Perth\r\n"},
    {STR_TIMEZONE_EAST_0900, u"UTC+09:00, Osaka, Sapporo, Tokyo, Seoul, Yakutsk\r\n"},
    {STR_TIMEZONE_EAST_0930, u"UTC+09:30, Adelaide, Darwin\r\n"},
    {STR_TIMEZONE_EAST_1000,
     u"UTC+10:00, Canberra, Melbourne, Sydney, Guam, Hobart, Vladivostok\r\n"},
    {STR_TIMEZONE_EAST_1100, u"UTC+11:00, Magadan, Solomon Is., New Caledonia\r\n"},
    {STR_TIMEZONE_EAST_1200, u"UTC+12:00, Auckland, Wellington, Fiji, Kamchatka, Marshall Is.\r\n"},
    {STR_TIMEZONE_EAST_1300, u"UTC+13:00, Nuku'alofa\r\n"},
    {STR_TIMEZONE_EAST_1400, u"UTC+14:00, Line Islands\r\n"},
    {STR_TIMEZONE_OFFSET, u"UTC%1s%02d:%02d\r\n"},
    {STR_TIMEZONE_NO_INFORMATION, u"No additional information known."},
    {STR_LOAD_NOT_AN_IMAGE, u"Image '%s' is not an image.\r\n"},
    {STR_LOAD_NOT_A_DRIVER, u"Image '%s' is not a driver.\r\n"},
    {STR_LOAD_LOADED, u"Image '%s' loaded at %x - %r\r\n"},
    {STR_LOAD_START_ERROR, u"Image '%s' error in StartImage: %r\r\n"},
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
    {STR_VOL_SUMMARY,
     u"Volume %s (%s)\r\n%Ld bytes total disk space\r\n%Ld bytes available on disk\r\n%d "
     u"bytes in each allocation unit\r\n"},
    {STR_BASIC_REMOVE_SUBTREE, u"Remove Subtree '%B%s%N' [y/n]?"},
    {STR_BASIC_DELETING, u"Deleting '%B%s%N'\r\n"},
    {STR_BASIC_DELETE_ERROR, u"Delete error: %r\r\n"},
    // "Coundn't" and "sucessful" are spelled as the messages always were; scripts match them.
    {STR_BASIC_DELETE_OPEN_ERROR, u"Delete error.  Coundn't open file: %r\r\n"},
    {STR_BASIC_DELETE_INVALID_TARGET, u"Delete error.  Invalid target '%B%s%N'\r\n"},
    {STR_BASIC_DELETE_SUCCESSFUL, u"Delete sucessful\r\n"},
    {STR_BASIC_DELETE_READ_ONLY, u"%EError. %N'%B%s%N' is read-only.\r\n"},
    {STR_MV_MOVING, u"Moving %s -> %s\r\n"},
    {STR_MV_INTO_ITSELF,
     u"%EError. %NCannot move a directory into itself or its subdirectory.\r\n"},
    {STR_MV_READ_ONLY, u"%EError. %NCannot move a read-only File or Directory.\r\n"},
    {STR_MV_CURRENT_DIRECTORY,
     u"%EError. %NCannot move current working directory or its subdirectory.\r\n"},
    // "betwen" as the message always was.
    {STR_MV_OTHER_FILE_SYSTEM, u"%EError. %NCannot move betwen file systems.\r\n"},
    {STR_CP_COPYING, u"Copying %s -> %s\r\n"},
    {STR_CP_DIRECTORY_NEEDS_R, u"%EError. %NCopying a directory requires -r.\r\n"},
    {STR_CP_PATH_DOES_NOT_EXIST, u"%EError. %NThe specified path does not exist.\r\n"},
    {STR_CP_SAME_SOURCE_AND_DESTINATION,
     u"%EError. %NThe source and destination are the same.\r\n"},
    {STR_CP_DESTINATION_IS_PARENT, u"%EError. %NThe destination is a parent of the source.\r\n"},
    {STR_CP_DESTINATION_READ_ONLY, u"%EError. %NThe destination is read-only.\r\n"},
    {STR_BASIC_HELP_OF_ATTRIB,
     u".TH attrib 0 \"Shows or changes the attributes of files and directories.\"\r\n"
     u".SH NAME\r\n"
     u"Shows or changes the attributes of files and directories.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"ATTRIB [+a|-a] [+s|-s] [+h|-h] [+r|-r] [file...] [directory...]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  +a|-a     - Sets or clears the archive attribute.\r\n"
     u"  +s|-s     - Sets or clears the system attribute.\r\n"
     u"  +h|-h     - Sets or clears the hidden attribute.\r\n"
     u"  +r|-r     - Sets or clears the read-only attribute.\r\n"
     u"  file      - The name or wildcard pattern of the files.\r\n"
     u"  directory - The name or wildcard pattern of the directories.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. Without a + or - option, attrib lists each match with five columns:\r\n"
     u"     D directory, A archive, S system, H hidden, R read-only. Without a\r\n"
     u"     name it lists the current directory, . and .. included.\r\n"
     u"  2. With options, every match of every name but . and .. gets the +\r\n"
     u"     attributes and loses the - ones; a name is then required. A directory\r\n"
     u"     named is changed itself, not what it holds.\r\n"
     u"  3. The + and - option of one letter cannot be given together.\r\n"
     u"  4. -r also clears the read-only attribute of a file whose other\r\n"
     u"     attributes change in the same command.\r\n"
     u"  5. The directory attribute is shown, never changed.\r\n"
     u"  6. A change the file system refuses, or does not keep, is reported with\r\n"
     u"     the name given; the other matches and names are still handled.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             Every match was listed or changed.\r\n"
     u"  SHELL_INVALID_PARAMETER   An option was not known, two options conflicted,\r\n"
     u"                            or a change named no file.\r\n"
     u"  SHELL_NOT_FOUND           A name matched nothing.\r\n"
     u"  SHELL_ACCESS_DENIED       The file system did not make a change.\r\n"
     u"  SHELL_ABORTED             The user stopped the command with Ctrl+C.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To show the attributes of the current directory's entries:\r\n"
     u"    fs0:\\> attrib\r\n"
     u" \r\n"
     u"  * To make every text file read-only and hidden:\r\n"
     u"    fs0:\\> attrib +r +h *.txt\r\n"
     u" \r\n"
     u"  * To make a read-only file writable again and clear its archive mark:\r\n"
     u"    fs0:\\> attrib -r -a notes.txt\r\n"},
    {STR_BASIC_HELP_OF_CD,
     u".TH cd 0 \"Shows or changes the current directory.\"\r\n"
     u".SH NAME\r\n"
     u"Shows or changes the current directory.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"CD [path]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  path - The directory to make current: relative to the current directory,\r\n"
     u"         from the root of the current mapping when it starts with \\, or on\r\n"
     u"         another mapping when it starts with a mapping name such as fs1:.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. Without a path, cd prints the current directory.\r\n"
     u"  2. cd . changes nothing, cd .. goes up one directory (a root stays the\r\n"
     u"     root) and cd \\ goes to the root of the current mapping. The words cd..\r\n"
     u"     and cd\\ do the same.\r\n"
     u"  3. Every mapping keeps a current directory of its own. A path with a\r\n"
     u"     mapping name changes that mapping's directory and prints it; the\r\n"
     u"     current mapping stays. Type the mapping name alone (fs1:) to make the\r\n"
     u"     mapping current.\r\n"
     u"  4. / may stand for \\ inside a path, but a path that begins with / is\r\n"
     u"     read as an option. A path with blanks goes in double quotes.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The action was completed as requested.\r\n"
     u"  SHELL_INVALID_PARAMETER   More than one path, or an unknown option, was given.\r\n"
     u"  SHELL_NOT_FOUND           There is no current directory, or the path names no\r\n"
     u"                            directory or no mapping.\r\n"
     u"  SHELL_OUT_OF_RESOURCES    There was not enough memory.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To show the current directory:\r\n"
     u"    fs0:\\> cd\r\n"
     u" \r\n"
     u"  * To go into efi\\boot and back up to the root:\r\n"
     u"    fs0:\\> cd efi\\boot\r\n"
     u"    fs0:\\efi\\boot\\> cd \\\r\n"
     u" \r\n"
     u"  * To set the directory of fs1: while fs0: stays current:\r\n"
     u"    fs0:\\> cd fs1:\\tools\r\n"},
    {STR_BASIC_HELP_OF_CP,
     u".TH cp 0 \"Copies files or directories.\"\r\n"
     u".SH NAME\r\n"
     u"Copies files or directories.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"CP [-r] [-q] src [src...] [dst]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -r  - Copies directories with everything below them.\r\n"
     u"  -q  - Overwrites existing files without asking.\r\n"
     u"  src - A file or directory to copy; wildcards * ? and [chars] may\r\n"
     u"        name several.\r\n"
     u"  dst - Where the copies go: an existing directory receives them under\r\n"
     u"        their own names, any other name is the name of the one copy.\r\n"
     u"        Without it the copies go into the current directory.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. Each item is shown as it is copied, and - [ok] once all are done.\r\n"
     u"  2. Before an existing file is overwritten, cp asks: Yes overwrites it,\r\n"
     u"     No leaves it, All overwrites it and every later one without asking,\r\n"
     u"     and Cancel stops the command. Inside a script cp never asks.\r\n"
     u"  3. A copy is written in full before it replaces an existing file, so a\r\n"
     u"     copy that fails (a full volume, say) leaves the old file as it was and\r\n"
     u"     removes what was written.\r\n"
     u"  4. A file is never copied onto itself, and a directory never into itself\r\n"
     u"     or a directory below it, whatever names the paths use: other mapping\r\n"
     u"     names of one volume, . and .., or other case.\r\n"
     u"  5. Several sources need an existing directory as destination. Every\r\n"
     u"     directory above the destination must exist already.\r\n"
     u"  6. copy is another name for cp.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             Everything was copied, or left as answered.\r\n"
     u"  SHELL_INVALID_PARAMETER   A word was wrong, a directory was given without\r\n"
     u"                            -r, or the source and destination overlap.\r\n"
     u"  SHELL_NOT_FOUND           A source was not found.\r\n"
     u"  SHELL_ACCESS_DENIED       The destination is read-only or a copy could not\r\n"
     u"                            be created.\r\n"
     u"  SHELL_DEVICE_ERROR        A directory of the destination path is missing, or\r\n"
     u"                            a file could not be read or written.\r\n"
     u"  SHELL_VOLUME_FULL         The destination volume is full.\r\n"
     u"  SHELL_ABORTED             The copy was cancelled or interrupted.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To copy a file into another directory:\r\n"
     u"    fs0:\\> cp readme.txt docs\r\n"
     u" \r\n"
     u"  * To copy every text file to fs1: without being asked:\r\n"
     u"    fs0:\\> cp -q *.txt fs1:\\\r\n"
     u" \r\n"
     u"  * To copy a directory with its contents under a new name:\r\n"
     u"    fs0:\\> mkdir backup\r\n"
     u"    fs0:\\> cp -r logs backup\r\n"},
    {STR_BASIC_HELP_OF_MAP,
     u".TH map 0 \"Shows, adds and deletes the mappings of devices.\"\r\n"
     u".SH NAME\r\n"
     u"Shows, adds and deletes the mappings of devices.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"MAP [-d sname]\r\n"
     u"MAP [-r] [-v] [-c] [-f] [-u] [-t type[,type...]] [sname]\r\n"
     u"MAP sname handle\r\n"
     u"MAP sname mapping\r\n"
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
     u"  SHELL_ACCESS_DENIED       The mapping could not be deleted.\r\n"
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
     u"    Shell> map -r\r\n"},
    {STR_BASIC_HELP_OF_MKDIR,
     u".TH mkdir 0 \"Creates one or more directories.\"\r\n"
     u".SH NAME\r\n"
     u"Creates one or more directories.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"MKDIR dir [dir...]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  dir - The name of a directory to create.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. The directories are created in the order given. The command stops at\r\n"
     u"     the first name that already exists or cannot be created; the\r\n"
     u"     directories made before it stay.\r\n"
     u"  2. The directory that is to hold a new one must exist already.\r\n"
     u"  3. md is another name for mkdir.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             Every directory was created.\r\n"
     u"  SHELL_INVALID_PARAMETER   No name was given, or a name already exists.\r\n"
     u"  SHELL_ACCESS_DENIED       A directory could not be created.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To create the directories test1 and test2:\r\n"
     u"    fs0:\\> mkdir test1 test2\r\n"
     u" \r\n"
     u"  * To create a directory and one inside it:\r\n"
     u"    fs0:\\> md logs logs\\january\r\n"},
    {STR_BASIC_HELP_OF_MV,
     u".TH mv 0 \"Moves or renames files and directories.\"\r\n"
     u".SH NAME\r\n"
     u"Moves or renames files and directories.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"MV src [src...] [dst]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  src - The name or wildcard pattern of the files and directories to move.\r\n"
     u"  dst - Where they go: an existing directory, which takes them under their\r\n"
     u"        own names, or a new name for the one entry named. Without it the\r\n"
     u"        entries move into the current directory.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. A move renames the entry on its volume: no data is copied, so an\r\n"
     u"     entry cannot move to another volume.\r\n"
     u"  2. Each move prints the entry's full name and its new name, taken from\r\n"
     u"     the root of the volume, then - [ok] once it is done.\r\n"
     u"  3. When an entry of the new name exists, mv asks whether to replace it:\r\n"
     u"     Yes and No answer for that entry, All replaces every later one without\r\n"
     u"     asking, Cancel stops. The old entry is deleted only after the move\r\n"
     u"     succeeded; a move the volume refuses leaves both as they were. A\r\n"
     u"     directory that holds entries is never replaced.\r\n"
     u"  4. An existing file named as dst is refused, and so are several entries\r\n"
     u"     for one new name.\r\n"
     u"  5. Refused, whatever mapping name, case, . or .. they are written with:\r\n"
     u"     an entry onto itself, a directory into itself or a directory below\r\n"
     u"     it, a read-only entry, an entry of another volume, and the current\r\n"
     u"     directory or a directory that holds it. The other entries still move.\r\n"
     u"  6. A dst that begins with \\ is taken from the root of the current\r\n"
     u"     mapping.\r\n"
     u"  7. ren is another name for mv.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             Everything named was moved.\r\n"
     u"  SHELL_INVALID_PARAMETER   A word was missing or not valid, dst was an existing\r\n"
     u"                            file or matched several entries, or a move was\r\n"
     u"                            refused.\r\n"
     u"  SHELL_NOT_FOUND           A src matched nothing.\r\n"
     u"  SHELL_ACCESS_DENIED       The volume refused a rename.\r\n"
     u"  SHELL_WRITE_PROTECTED     The volume is write-protected.\r\n"
     u"  SHELL_OUT_OF_RESOURCES    There was not enough memory.\r\n"
     u"  SHELL_ABORTED             The question was cancelled, or the user stopped the\r\n"
     u"                            command with Ctrl+C.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To rename a file:\r\n"
     u"    fs0:\\> mv report.txt old.txt\r\n"
     u" \r\n"
     u"  * To move every log file into the directory logs:\r\n"
     u"    fs0:\\> mv *.log logs\r\n"
     u" \r\n"
     u"  * To move a file of a directory into the current directory:\r\n"
     u"    fs0:\\> mv efi\\tools\\setup.efi\r\n"},
    {STR_BASIC_HELP_OF_PARSE,
     u".TH parse 0 \"Reads a column of a command's standard-format output.\"\r\n"
     u".SH NAME\r\n"
     u"Reads a column of a command's standard-format output.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"PARSE filename tablename column [-i instance] [-s instance]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  filename    - A file of records written by a command with -sfo, such as\r\n"
     u"                ls -sfo > list.txt.\r\n"
     u"  tablename   - The table whose records are read, such as FileInfo.\r\n"
     u"  column      - The column printed: 1 is the table name itself, 2 the first\r\n"
     u"                value after it.\r\n"
     u"  -i instance - Prints the column of that record of the table only (the\r\n"
     u"                first is 1). Without it every record of the table is read.\r\n"
     u"  -s instance - Reads the records after that header line (the first is 1, the\r\n"
     u"                default).\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. A command given -sfo writes records instead of its table for people:\r\n"
     u"     a header line ShellCommand, \"name\" and then a line for each record, its\r\n"
     u"     table name followed by values after commas. The header and the lines\r\n"
     u"     after it up to the next header or an empty line make one block.\r\n"
     u"  2. parse prints the column's value of each chosen record of the block on a\r\n"
     u"     line of its own, without the quotes around it. A comma, a blank or a\r\n"
     u"     double quote inside a quoted value belongs to the value, as the writer\r\n"
     u"     wrote it; sizes keep their thousands separators.\r\n"
     u"  3. A record is of the table when its line starts with the table name\r\n"
     u"     followed by a comma; case counts.\r\n"
     u"  4. Numbers are decimal, or hexadecimal when they are no decimal number.\r\n"
     u"  5. A block, table, record or column that does not exist prints nothing and\r\n"
     u"     is no error.\r\n"
     u"  6. The file may be UCS-2 (written with >) or ASCII (written with >a).\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The file was read to the end of the block.\r\n"
     u"  SHELL_INVALID_PARAMETER   Too few or too many words, or an unknown option.\r\n"
     u"  SHELL_NOT_FOUND           The file could not be opened, or is a directory.\r\n"
     u"  SHELL_DEVICE_ERROR        The file could not be read; the values printed\r\n"
     u"                            before the failure stand.\r\n"
     u"  SHELL_OUT_OF_RESOURCES    There was not enough memory.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To print the full names of the entries of the current directory:\r\n"
     u"    fs0:\\> ls -sfo > list.txt\r\n"
     u"    fs0:\\> parse list.txt FileInfo 2\r\n"
     u" \r\n"
     u"  * To print the size of the third entry:\r\n"
     u"    fs0:\\> parse list.txt FileInfo 3 -i 3\r\n"
     u" \r\n"
     u"  * To print the device path of every mapping:\r\n"
     u"    fs0:\\> map -sfo > maps.txt\r\n"
     u"    fs0:\\> parse maps.txt Mappings 3\r\n"},
    {STR_BASIC_HELP_OF_RESET,
     u".TH reset 0 \"Resets or shuts down the system.\"\r\n"
     u".SH NAME\r\n"
     u"Resets or shuts down the system.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"RESET [-w [text]]\r\n"
     u"RESET [-s [text]]\r\n"
     u"RESET [-c [text]]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -w     - Performs a warm reset.\r\n"
     u"  -s     - Shuts the system down.\r\n"
     u"  -c     - Performs a cold reset (also what reset does without an option).\r\n"
     u"  text   - A text handed to the firmware with the reset.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. The reset happens at once, without a question.\r\n"
     u"  2. Only one of the options may be given.\r\n"
     u"  3. With -s the command first prints the text and its size in bytes.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_INVALID_PARAMETER   More than one option, or a word that is no option's\r\n"
     u"                            text, was given; nothing was reset.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To restart the system cold:\r\n"
     u"    fs0:\\> reset\r\n"
     u" \r\n"
     u"  * To shut the system down with a reason:\r\n"
     u"    fs0:\\> reset -s \"update done\"\r\n"},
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
     u"                            stopped the command with Ctrl+C.\r\n"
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
     u"    fs0:\\> rm -q fs1:\\build\r\n"},
    {STR_BASIC_HELP_OF_SET,
     u".TH set 0 \"Shows, sets or deletes shell environment variables.\"\r\n"
     u".SH NAME\r\n"
     u"Shows, sets or deletes shell environment variables.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"SET [-v] [sname [value]]\r\n"
     u"SET [-d sname]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -v    - Keeps the variable for this boot only (volatile); without -v it\r\n"
     u"          stays across resets.\r\n"
     u"  -d    - Deletes the variable sname.\r\n"
     u"  sname - The name of the variable.\r\n"
     u"  value - Its new value.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. Without a name, set lists every variable with its value.\r\n"
     u"  2. With a name alone, set shows that variable.\r\n"
     u"  3. With a name and a value, set stores the variable, replacing the one\r\n"
     u"     before whatever it was.\r\n"
     u"  4. The variables cwd, lasterror, profiles, uefishellsupport,\r\n"
     u"     uefishellversion and uefiversion belong to the shell and cannot be\r\n"
     u"     set or deleted.\r\n"
     u"  5. A value with blanks goes in double quotes; %name% in a command line\r\n"
     u"     stands for the variable's value.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The action was completed as requested.\r\n"
     u"  SHELL_INVALID_PARAMETER   Too many words, or -d without a name.\r\n"
     u"  SHELL_ACCESS_DENIED       The variable may not be set.\r\n"
     u"  SHELL_DEVICE_ERROR        The variable could not be stored or deleted.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To list every variable:\r\n"
     u"    fs0:\\> set\r\n"
     u" \r\n"
     u"  * To set a variable for this boot only, and show it:\r\n"
     u"    fs0:\\> set -v target fs1:\\tools\r\n"
     u"    fs0:\\> set target\r\n"
     u" \r\n"
     u"  * To delete it:\r\n"
     u"    fs0:\\> set -d target\r\n"},
    {STR_BASIC_HELP_OF_DATE,
     u".TH date 0 \"Shows or sets the date of the clock.\"\r\n"
     u".SH NAME\r\n"
     u"Shows or sets the date of the clock.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"DATE [mm/dd/[yy]yy] [-sfo]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -sfo - Shows the date as a Date record in the standard format.\r\n"
     u"  mm   - The month, 1 to 12.\r\n"
     u"  dd   - The day of the month, 1 to 31 as the month allows.\r\n"
     u"  yy   - The year: two digits mean 2000 to 2097, or 1998 and 1999 for 98 and\r\n"
     u"         99; four digits are the year itself.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. Without a date, date shows the date of the firmware's clock as\r\n"
     u"     mm/dd/yyyy.\r\n"
     u"  2. A date changes only the month, day and year; the time of day, the time\r\n"
     u"     zone and the daylight flags stay as they are.\r\n"
     u"  3. The numbers are decimal. A date the clock cannot hold (02/30/2025, a\r\n"
     u"     month 13, a missing year) is refused and the clock is left as it was.\r\n"
     u"  4. A clock that the firmware cannot set is reported with the firmware's\r\n"
     u"     answer.\r\n"
     u"  5. The Date record of -sfo has no ShellCommand record before it.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The date was shown or set.\r\n"
     u"  SHELL_INVALID_PARAMETER   A word was wrong, there were too many, or the date\r\n"
     u"                            was refused.\r\n"
     u"  SHELL_DEVICE_ERROR        The clock could not be read.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To show the date:\r\n"
     u"    fs0:\\> date\r\n"
     u" \r\n"
     u"  * To set the date to the 29th of February 2028:\r\n"
     u"    fs0:\\> date 02/29/2028\r\n"
     u" \r\n"
     u"  * To write the date as a record into a file:\r\n"
     u"    fs0:\\> date -sfo > today.txt\r\n"},
    {STR_BASIC_HELP_OF_TIME,
     u".TH time 0 \"Shows or sets the time of the clock.\"\r\n"
     u".SH NAME\r\n"
     u"Shows or sets the time of the clock.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"TIME [hh:mm[:ss]] [-tz tz] [-d dl]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -tz - Sets the time zone: the minutes to add to the local time to get UTC,\r\n"
     u"        -1440 to 1440 (positive west of Greenwich), or 2047 for no zone.\r\n"
     u"  -d  - Sets the daylight flags: 0 for none, 1 when the time is to be\r\n"
     u"        adjusted for daylight saving, 3 when it is and has been adjusted.\r\n"
     u"        Without a value, -d shows the flags.\r\n"
     u"  hh  - The hour, 0 to 23.\r\n"
     u"  mm  - The minute, 0 to 59.\r\n"
     u"  ss  - The second, 0 to 59; without it the seconds stay as they are.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. Without a time or an option, time shows the time of the firmware's\r\n"
     u"     clock in the 24-hour form with its offset from UTC; for a clock\r\n"
     u"     without a zone the offset reads UTC 00:00.\r\n"
     u"  2. A time changes only the hour, minute and second; the date stays as it\r\n"
     u"     is. -tz and -d may be given with or without a time.\r\n"
     u"  3. The time is decimal; the values of -tz and -d are decimal, or\r\n"
     u"     hexadecimal when they are no decimal number.\r\n"
     u"  4. A time the clock cannot hold (24:00, 12:60) or a value out of range\r\n"
     u"     is refused and the clock is left as it was. A clock that the firmware\r\n"
     u"     cannot set is reported with the firmware's answer.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The time was shown or set.\r\n"
     u"  SHELL_INVALID_PARAMETER   A word or a value was wrong, there were too many\r\n"
     u"                            words, or the time was refused.\r\n"
     u"  SHELL_DEVICE_ERROR        The clock could not be read.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To show the time, and then the time with the daylight flags:\r\n"
     u"    fs0:\\> time\r\n"
     u"    fs0:\\> time -d\r\n"
     u" \r\n"
     u"  * To set the time to 17:04, keeping the seconds:\r\n"
     u"    fs0:\\> time 17:04\r\n"
     u" \r\n"
     u"  * To set the time and the zone of Eastern Time (UTC-05:00):\r\n"
     u"    fs0:\\> time 09:30:00 -tz 300\r\n"},
    {STR_BASIC_HELP_OF_TIMEZONE,
     u".TH timezone 0 \"Shows or sets the time zone of the clock.\"\r\n"
     u".SH NAME\r\n"
     u"Shows or sets the time zone of the clock.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"TIMEZONE [-s hh:mm | -l] [-f]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -s - Sets the time zone to the offset from UTC hh:mm, which must be one\r\n"
     u"       of the zones -l lists: -hh:mm west of Greenwich, hh:mm east of it.\r\n"
     u"  -l - Lists the zones the clock may be set to.\r\n"
     u"  -f - Shows the zone with the places that keep it.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. Without an option, timezone shows the clock's offset from UTC, such as\r\n"
     u"     UTC-05:00. A clock without a zone shows nothing.\r\n"
     u"  2. With -f a listed zone is shown with its places; a zone that is not in\r\n"
     u"     the list is shown as an offset followed by a note that nothing more\r\n"
     u"     is known.\r\n"
     u"  3. -s changes only the zone: the date, the time of day and the daylight\r\n"
     u"     flags stay as they are. It may not be given with -l or -f.\r\n"
     u"  4. A clock that the firmware cannot set is reported with the firmware's\r\n"
     u"     answer, and the zone stays as it was.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The zone was shown, listed or set.\r\n"
     u"  SHELL_INVALID_PARAMETER   A word was wrong, or the zone is not listed or was\r\n"
     u"                            refused.\r\n"
     u"  SHELL_DEVICE_ERROR        The clock could not be read.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To list the zones:\r\n"
     u"    fs0:\\> timezone -l\r\n"
     u" \r\n"
     u"  * To set the zone of Pacific Time and show it in full:\r\n"
     u"    fs0:\\> timezone -s -08:00\r\n"
     u"    fs0:\\> timezone -f\r\n"},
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
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The action was completed as requested.\r\n"
     u"  SHELL_INVALID_PARAMETER   One of the passed-in parameters was incorrectly\r\n"
     u"                            formatted or its value was out of bounds.\r\n"
     u"  SHELL_NOT_FOUND           Nothing matched, or no current directory is set.\r\n"
     u"  SHELL_DEVICE_ERROR        The pattern could not be looked up at all.\r\n"
     u"  SHELL_OUT_OF_RESOURCES    There was not enough memory.\r\n"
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
     u"    fs0:\\> ls -sfo fs1: > list.txt\r\n"},
    {STR_BASIC_HELP_OF_LOAD,
     u".TH load 0 \"Loads and starts UEFI drivers.\"\r\n"
     u".SH NAME\r\n"
     u"Loads and starts UEFI drivers.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"LOAD [-nc] file [file...]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  -nc  - Loads and starts the drivers but connects no controller.\r\n"
     u"  file - A driver image file, or a pattern with the wildcards * and ? and\r\n"
     u"         [chars] that names several of them.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. Each file is loaded and started in turn, and the line for it shows\r\n"
     u"     where it was loaded and what its start answered.\r\n"
     u"  2. After each driver that started, every controller of the system is\r\n"
     u"     connected, so that the new driver can take the devices it serves.\r\n"
     u"     With -nc the drivers wait until a later connect.\r\n"
     u"  3. Only driver images of this machine are taken: boot-service and\r\n"
     u"     runtime drivers. An application is refused without being started,\r\n"
     u"     and a file that is no image of this machine is refused as well.\r\n"
     u"  4. A file that cannot be loaded does not stop the others.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             Every driver was loaded and started.\r\n"
     u"  SHELL_INVALID_PARAMETER   No file was given, or an option is unknown.\r\n"
     u"  SHELL_NOT_FOUND           A word matched no file.\r\n"
     u"  SHELL_DEVICE_ERROR        A file was refused, or a driver failed to\r\n"
     u"                            start.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To load a driver and let it take its devices:\r\n"
     u"    fs0:\\> load disk.efi\r\n"
     u" \r\n"
     u"  * To load every driver of a directory without connecting them:\r\n"
     u"    fs0:\\> load -nc drivers\\*.efi\r\n"},
    {STR_BASIC_HELP_OF_VOL,
     u".TH vol 0 \"Shows or changes the label of a volume.\"\r\n"
     u".SH NAME\r\n"
     u"Shows or changes the label of a volume.\r\n"
     u".SH SYNOPSIS\r\n"
     u" \r\n"
     u"VOL [fs] [-n label]\r\n"
     u"VOL [fs] [-d]\r\n"
     u".SH OPTIONS\r\n"
     u" \r\n"
     u"  fs       - The volume: a mapping name such as fs0 or fs0:, or a path on\r\n"
     u"             it. Without it, the volume of the current directory.\r\n"
     u"  -n label - Gives the volume the label.\r\n"
     u"  -d       - Clears the volume's label.\r\n"
     u".SH DESCRIPTION\r\n"
     u" \r\n"
     u"NOTES:\r\n"
     u"  1. vol shows the volume's label, r for a read-only volume or rw, its\r\n"
     u"     size, its free space and the size of its allocation unit.\r\n"
     u"  2. A label has at most 11 characters, and none of these:\r\n"
     u"     % ^ * + = [ ] | : ; < > ? / \" and the blank.\r\n"
     u"  3. -n and -d cannot be given together.\r\n"
     u"  4. When the file system refuses the new label, or does not keep it,\r\n"
     u"     vol says so and shows the volume as it is.\r\n"
     u".SH RETURNVALUES\r\n"
     u" \r\n"
     u"RETURN VALUES:\r\n"
     u"  SHELL_SUCCESS             The volume was shown, after the change asked for.\r\n"
     u"  SHELL_INVALID_PARAMETER   An option was not known, there were too many\r\n"
     u"                            arguments, or the label was not allowed.\r\n"
     u"  SHELL_NOT_FOUND           No volume was named and there is no current\r\n"
     u"                            directory.\r\n"
     u"  SHELL_ACCESS_DENIED       The volume did not open, or did not take the\r\n"
     u"                            label.\r\n"
     u"  SHELL_OUT_OF_RESOURCES    There was not enough memory.\r\n"
     u".SH EXAMPLES\r\n"
     u" \r\n"
     u"EXAMPLES:\r\n"
     u"  * To show the volume of the current directory:\r\n"
     u"    fs0:\\> vol\r\n"
     u" \r\n"
     u"  * To label fs1:\r\n"
     u"    fs0:\\> vol fs1 -n BACKUP\r\n"
     u" \r\n"
     u"  * To clear the label of fs0:\r\n"
     u"    Shell> vol fs0: -d\r\n"},
};

// Built from the rows while compiling, which is what lets the static_assert below examine it and
// leaves no table to assemble at run time. LoadBasicCommands hands this object to
// RegisterHiiPackageList. It has to stay constexpr, and so do the rows it is made from, or the
// check could no longer be evaluated by the compiler.
constexpr HII_STRING_TABLE BasicStringTable = MakeHiiStringTable(BasicStringRows);
// Stops the build when the rows do not follow their ids. A UEFI string package stores no id beside
// a text: the id follows from the position, counted from 1. A row in the wrong place would
// therefore shift the texts after it, and a command would print some other message without any
// error at run time. If this fails after an edit, compare the place of the new row with the value
// of its id.
static_assert(IsHiiStringTableOrdered(BasicStringTable), "the set's string ids must rise from 1");

// In registration order, which is the order of the commands in the registry: attrib comes
// before cd, cp, load and map before mkdir, mv and parse before reset, and ls, rm and vol after
// set.
constexpr COMMAND_SET_ROW BasicCommandRows[] = {
    {u"attrib", AttribCommandHandler, STR_BASIC_HELP_OF_ATTRIB, TRUE},
    {u"cd", CdCommandHandler, STR_BASIC_HELP_OF_CD, TRUE},
    {u"cp", CpCommandHandler, STR_BASIC_HELP_OF_CP, TRUE},
    {u"load", LoadCommandHandler, STR_BASIC_HELP_OF_LOAD, TRUE},
    {u"map", MapCommandHandler, STR_BASIC_HELP_OF_MAP, TRUE},
    {u"mkdir", MkdirCommandHandler, STR_BASIC_HELP_OF_MKDIR, TRUE},
    {u"mv", MvCommandHandler, STR_BASIC_HELP_OF_MV, TRUE},
    {u"parse", ParseCommandHandler, STR_BASIC_HELP_OF_PARSE, TRUE},
    {u"reset", ResetCommandHandler, STR_BASIC_HELP_OF_RESET, TRUE},
    {u"set", SetCommandHandler, STR_BASIC_HELP_OF_SET, TRUE},
    {u"ls", LsCommandHandler, STR_BASIC_HELP_OF_LS, TRUE},
    {u"rm", RmCommandHandler, STR_BASIC_HELP_OF_RM, TRUE},
    {u"vol", VolCommandHandler, STR_BASIC_HELP_OF_VOL, TRUE},
};

// Registered after the rest of the set and its aliases, at the shell's own support level: they
// only show at level 2 and also set above it.
constexpr COMMAND_SET_ROW ClockCommandRows[] = {
    {u"date", DateCommandHandler, STR_BASIC_HELP_OF_DATE, TRUE},
    {u"time", TimeCommandHandler, STR_BASIC_HELP_OF_TIME, TRUE},
    {u"timezone", TimezoneCommandHandler, STR_BASIC_HELP_OF_TIMEZONE, TRUE},
};

// Pairs a word the user may type with the command line it stands for. Rows are filled by position
// and both members have the same type, so a swapped pair still compiles: {u"rm", u"del"} makes del
// another name for rm, not the other way round.
struct BUILTIN_ALIAS_ROW {
  // What the alias stands for. It may be more than a command name: the row for "cd.." holds "cd
  // ..", a command together with its argument. The first word of each row in BasicAliasRows is a
  // command of BasicCommandRows, and a new row should keep to that, because the aliases are added
  // at each level where that table is registered.
  const CHAR16* CommandText;
  const CHAR16* AliasText;
};

// In the order they are added: "del" and "dir" come before "md", "copy" between "md" and the
// two cd forms, and "ren" after them. The cd forms let the word run together with its argument.
constexpr BUILTIN_ALIAS_ROW BasicAliasRows[] = {
    {u"rm", u"del"},     {u"ls", u"dir"},     {u"cp", u"copy"}, {u"mkdir", u"md"},
    {u"cd ..", u"cd.."}, {u"cd \\", u"cd\\"}, {u"mv", u"ren"},
};

}  // namespace

// Names the manual for both command tables. RegisterCommandSet receives the function itself, not
// its result, so the signature must stay as the registry expects it. The returned text is a string
// literal: it lives as long as the image is loaded and must not be changed or freed by the caller.
const CHAR16* BasicCommandsManualName() { return u"ShellCommands"; }

// Registers strings, commands and aliases according to SupportLevel. At 0 or 1 it does nothing and
// succeeds. At 2 it registers the strings, the 13 basic commands, the 7 aliases and the 3 clock
// commands, all commands at level 2. At 3 the basic commands stay at level 2 and the clock
// commands go in at level 3. At 4 and above the clock commands are left out and the rest is the
// same as at 3. The level is a parameter, so the function itself does not depend on the build
// settings.
EFI_STATUS LoadBasicCommands(EFI_HANDLE ImageHandle, UINT32 SupportLevel) {
  // Cleared before the level test, so that the early return leaves null behind whatever the
  // variable held before. BasicCommandsOnUnload relies on this to know that there is no package to
  // remove.
  BasicHiiHandle = nullptr;
  // A shell built for a lower level simply does without this set, which is a valid configuration
  // and no failure; an error here would be passed on by BasicCommandsOnLoad as a failed load. The
  // level is unsigned, so this catches exactly 0 and 1. Level 2 itself goes on.
  if (SupportLevel < BASIC_SUPPORT_LEVEL) return EFI_SUCCESS;
  // This has to come before the command tables: their rows carry help ids, and the handle obtained
  // here is passed along with them so that those ids can be resolved. The whole string table goes
  // in at once, whatever the level.
  BasicHiiHandle = RegisterHiiPackageList(BasicPackageListGuid, ImageHandle, BasicStringTable);
  // Without strings the commands would have neither help nor messages, so the load ends before a
  // command or alias has been registered and there is nothing to undo. A null handle carries no
  // reason for the failure, hence the fixed status. BasicHiiHandle is still null at this point, so
  // a later unload skips the removal.
  if (BasicHiiHandle == nullptr) return EFI_DEVICE_ERROR;
  // Uses the set's own level and not SupportLevel: in a shell of level 3 these commands are still
  // registered as level 2 commands. The order of the rows is the order of registration, so a new
  // command belongs at its place in the table and not simply at the end. A new row also needs its
  // handler and a help text in BasicStringRows, whose .TH line names the command just as the row
  // does.
  RegisterCommandSet(BasicCommandRows, BasicCommandsManualName, BASIC_SUPPORT_LEVEL, u"",
                     BasicHiiHandle, TRUE);
  // Runs after the commands the aliases refer to have been registered, and follows the order of
  // the table. The command text goes first and the alias second, the same order as in the row;
  // both parameters are given strings, so a mix-up would compile. No alias stands for a clock
  // command, which is why this loop needs no level test and can run before the clock commands are
  // registered.
  for (const BUILTIN_ALIAS_ROW& row : BasicAliasRows)
    AddBuiltInAlias(row.CommandText, row.AliasText);
  // Here the level passed on is SupportLevel itself, unlike the call for the basic commands: date,
  // time and timezone are registered at 2 in a shell of level 2 and at 3 in a shell of level 3.
  // From 4 upwards this function does not register them, although their texts are in the package.
  // They share the manual name and the string handle with the other commands, so their help ids
  // must be rows of the same table.
  if (SupportLevel == 2 || SupportLevel == 3)
    RegisterCommandSet(ClockCommandRows, BasicCommandsManualName, SupportLevel, u"", BasicHiiHandle,
                       TRUE);
  // Reached at level 2 and above once the strings are in place. The string registration is the one
  // step whose outcome decides the result; the calls after it do not change the status.
  return EFI_SUCCESS;
}

// Takes the two parameters of a UEFI image entry point. The system table is left unnamed because
// it is not needed here; the image handle is passed through to the string registration. This
// function adds nothing but the choice of level, so a change to what gets registered belongs in
// LoadBasicCommands.
EFI_STATUS BasicCommandsOnLoad(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE*) {
  // The status goes back unchanged: EFI_SUCCESS also when the level is too low for the set,
  // EFI_DEVICE_ERROR when the strings could not be registered.
  return LoadBasicCommands(ImageHandle, SHELL_BUILD_SETTINGS::BUILD_SUPPORT_LEVEL);
}

// Counterpart of the load, for the string package alone. Once it has run, the ids of this set can
// no longer be resolved through BasicHiiHandle, so the commands of the set, and
// ParseBasicCommandLine with its error message, must be finished before it is called. Neither
// parameter is needed, since the handle saved by the load says what to remove.
EFI_STATUS BasicCommandsOnUnload(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  // The test covers the loads that registered nothing, at level 0 or 1 or after a failed
  // registration. In those cases there is no package list to give back, and the unload is still a
  // success.
  if (BasicHiiHandle != nullptr) UnregisterHiiPackageList(BasicHiiHandle);
  // Reports success whether or not there was a package to remove, so an unload that follows a load
  // at a low level does not look like an error.
  return EFI_SUCCESS;
}

// Lets the commands of this set parse their words without repeating which message and which string
// package report a bad one. Table, NumbersAreValues, List and Result are handed through untouched,
// so their rules are those of ParseCommandLineOrReport, and so is the meaning of the returned
// BOOLEAN. Declared outside the unnamed namespace, it can be called from the command sources.
BOOLEAN ParseBasicCommandLine(const PARAMETER_TABLE_ROW* Table, BOOLEAN NumbersAreValues,
                              PARAMETER_LIST** List, SHELL_STATUS* Result) {
  // The message id and the handle belong together: STR_BASIC_BAD_ARGUMENT is a position in this
  // set's package and would name some other text in another one. Its format takes a single string,
  // so for the word -z it reads: Error. The argument '-z' is incorrect. BasicHiiHandle is read
  // anew at each call, so the function picks up the value left by the latest load. A replacement
  // message would need the same single %s.
  return ParseCommandLineOrReport(Table, NumbersAreValues, STR_BASIC_BAD_ARGUMENT, BasicHiiHandle,
                                  List, Result);
}

/*
 * Lists, creates, deletes and rebuilds the names under which the shell knows its devices.
 * MapCommandHandler parses the words and RunMap picks one path: DeleteNamedMapping for "-d",
 * MapNewName for two words with none of "-r", "-c", "-f", "-u" and "-t", otherwise a listing,
 * after any rebuild or addition asked for. ListMappingsOfKind walks the file systems, then the
 * remaining block devices, and PrintOneMapping filters and prints each. The shell keeps a device's
 * names as one text separated by semicolons, which NameListHasMatch searches for listing and
 * deletion alike. PrepareCommandServices has to run first, since the work here goes through
 * BoundShell.
 */
#include "commands/level2/map.h"

#include "commands/level2/level2_set.h"
#include "kit/device_path/handle_paths.h"
#include "kit/device_path/path_nodes.h"
#include "kit/hii/hii_strings.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/consistent_names.h"
#include "support/command_registry/default_mappings.h"
#include "support/command_registry/mapping_list.h"
#include "support/command_registry/shared_protocols.h"
#include "support/handle_parsing/handle_numbering.h"
#include "support/handle_parsing/handle_relations.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/number_parsing.h"
#include "support/shell_layer/parameter_parser.h"
#include "support/shell_layer/shell_services.h"
#include "support/shell_layer/sorting.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

// Only "-d" and "-t" take a value. The row without a name ends the table and has to stay last.
constexpr PARAMETER_TABLE_ROW MapOptionTable[] = {
    {u"-d", PARAM_VALUE}, {u"-r", PARAM_FLAG},   {u"-v", PARAM_FLAG},
    {u"-c", PARAM_FLAG},  {u"-f", PARAM_FLAG},   {u"-u", PARAM_FLAG},
    {u"-t", PARAM_VALUE}, {u"-sfo", PARAM_FLAG}, {nullptr, PARAM_END},
};

// The options that select what is listed; none of them goes with "-d".
constexpr const CHAR16* LISTING_OPTIONS[] = {u"-r", u"-v", u"-c", u"-f", u"-u", u"-t"};

// The media types of "-t", by the first two characters of a type, and the pattern each lists.
struct MEDIA_TYPE_ROW {
  const CHAR16* Prefix;
  const CHAR16* Pattern;
};
constexpr MEDIA_TYPE_ROW MEDIA_TYPES[] = {
    {u"cd", u"cd*"},
    {u"hd", u"hd*"},
    {u"fp", u"fp*"},
};

// The stems of consistent names; "F*" also takes the default "FS" names.
constexpr const CHAR16* CONSISTENT_PATTERNS[] = {u"HD*", u"CD*", u"F*", u"FP*"};
// Compared whole, not as patterns, once an item has lost its trailing digits and ":": "BLK12:"
// becomes "BLK" and passes, while "FSX0:" becomes "FSX" and does not.
constexpr const CHAR16* DEFAULT_STEMS[] = {u"FS", u"BLK"};

// The product number of an ACPI hardware id, which MediaTypeText finds in the id's upper 16 bits.
constexpr UINT32 PNP0604_FLOPPY = 0x0604;

// Without a collation protocol the pattern is compared as plain text, ignoring case, so "*" then
// stands only for itself and "HD*" no longer finds "HD0b".
BOOLEAN MatchesPattern(const CHAR16* Text, const CHAR16* Pattern) {
  if (SharedUnicodeCollation == nullptr) return WideCompareNoCase(Text, Pattern) == 0;
  return SharedUnicodeCollation->MetaiMatch(SharedUnicodeCollation, const_cast<CHAR16*>(Text),
                                            const_cast<CHAR16*>(Pattern));
}

// Spelled out as ranges so that only ASCII passes; accented letters and the digits of other
// scripts are refused.
BOOLEAN IsAsciiLetterOrDigit(CHAR16 Char) {
  return (Char >= u'a' && Char <= u'z') || (Char >= u'A' && Char <= u'Z') ||
         (Char >= u'0' && Char <= u'9');
}

// The handles that carry Protocol, through LocateHandle with the buffer grown to its answer;
// a new array the caller frees (NULL with *Count 0 for none), EFI_OUT_OF_RESOURCES without
// memory.
EFI_STATUS LocateHandlesOf(const EFI_GUID* Protocol, EFI_HANDLE** Handles, UINTN* Count) {
  *Handles = nullptr;
  *Count = 0;
  UINTN size = 0;
  EFI_STATUS status =
      gBS->LocateHandle(ByProtocol, const_cast<EFI_GUID*>(Protocol), nullptr, &size, nullptr);
  // A loop, not a single retry: handles may appear between two calls, and then the buffer just
  // allocated is too small again. LocateHandle writes the size it needs into size each time, and
  // the outgrown buffer is freed before the next one is taken.
  while (status == EFI_BUFFER_TOO_SMALL) {
    PoolFree(*Handles);
    *Handles = static_cast<EFI_HANDLE*>(PoolAllocateZeroed(size));
    if (*Handles == nullptr) return EFI_OUT_OF_RESOURCES;
    status =
        gBS->LocateHandle(ByProtocol, const_cast<EFI_GUID*>(Protocol), nullptr, &size, *Handles);
  }
  // Any other failure, such as no handle carrying the protocol, is turned into an empty answer, so
  // callers have only memory exhaustion to handle.
  if (EFI_ERROR(status)) {
    PoolFree(*Handles);
    *Handles = nullptr;
    return EFI_SUCCESS;
  }
  *Count = size / sizeof(EFI_HANDLE);
  return EFI_SUCCESS;
}

// TEST_PROTOCOL only asks whether the protocol is there: no interface is handed back and there is
// nothing to close afterwards.
BOOLEAN HandleHasProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol) {
  return !EFI_ERROR(gBS->OpenProtocol(Handle, const_cast<EFI_GUID*>(Protocol), nullptr,
                                      gImageHandle, nullptr, EFI_OPEN_PROTOCOL_TEST_PROTOCOL));
}

// The device's name list, which belongs to the shell. The member moves the pointer it is given
// to the path's end, so it gets a copy of ours.
const CHAR16* NameListOfPath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  if (BoundShell == nullptr || DevicePath == nullptr) return nullptr;
  auto* moving = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(DevicePath);
  return BoundShell->GetMapFromDevicePath(&moving);
}

// What one listing asks for.
struct MAP_LISTING {
  BOOLEAN Verbose;
  // Asks for names that fit CONSISTENT_PATTERNS; DefaultKinds does the same for DEFAULT_STEMS.
  BOOLEAN ConsistentKinds;
  BOOLEAN DefaultKinds;
  const CHAR16* TypePattern;  // NULL: no type asked
  BOOLEAN StandardFormat;
  const CHAR16* Name;  // NULL: no name asked
};

// Prints the mapping of one handle if it passes the filter. An error means that no line was
// printed, which ListMappingsOfKind uses to tell an empty listing; it is not shown to the user.
// Handles without a path or without names end here as EFI_NOT_FOUND.
EFI_STATUS PrintOneMapping(const MAP_LISTING& Listing, EFI_HANDLE Handle) {
  const EFI_DEVICE_PATH_PROTOCOL* path = PathOfHandle(Handle);
  const CHAR16* list = NameListOfPath(path);
  if (list == nullptr) return EFI_NOT_FOUND;
  if (!MappingPassesFilter(list, Listing.Name, Listing.TypePattern, Listing.DefaultKinds,
                           Listing.ConsistentKinds))
    return EFI_NOT_FOUND;

  // The list belongs to the shell, so it is cut in a copy. "FS0:;HD0b:;X:" leaves "FS0:" in the
  // copy.
  PoolHolder<CHAR16> first(WideDuplicate(list));
  if (!first) return EFI_OUT_OF_RESOURCES;
  const CHAR16* aliases = u"";
  for (CHAR16* at = first.Get(); *at != 0; ++at) {
    if (*at != u';') continue;
    *at = 0;
    // Points into the shell's own list, not the copy, at the same offset plus one for the
    // semicolon. In "FS0:;HD0b:" the semicolon is at 4, so the aliases start at 5 with "HD0b:". A
    // single name leaves the aliases empty.
    aliases = list + (at - first.Get()) + 1;
    break;
  }
  // The converter allocates its text and leaves it to the caller to free, hence the holder.
  // Without the protocol, or when the conversion fails, the mapping is still printed, with an
  // empty path.
  PoolHolder<CHAR16> path_text(
      SharedDevicePathToText != nullptr
          ? SharedDevicePathToText->ConvertDevicePathToText(path, TRUE, FALSE)
          : nullptr);
  const CHAR16* path_shown = path_text ? path_text.Get() : u"";

  if (Listing.StandardFormat) {
    PrintHiiMessage(-1, -1, nullptr, STR_MAP_SFO_MAPPINGS, BasicHiiHandle,
                    static_cast<const CHAR16*>(first.Get()), path_shown, aliases);
    return EFI_SUCCESS;
  }
  PrintHiiMessage(-1, -1, nullptr, STR_MAP_ENTRY, BasicHiiHandle,
                  static_cast<const CHAR16*>(first.Get()), aliases, path_shown);
  // A listing by type leaves the details out even with "-v".
  if (Listing.Verbose && Listing.TypePattern == nullptr) {
    PoolHolder<CHAR16> media(MediaTypeText(path));
    // Asked with the first name only, colon included, because the current directory is kept per
    // mapping. A mapping without one shows an empty text.
    const CHAR16* directory = QueryCurrentDirectory(first.Get());
    PrintHiiMessage(-1, -1, nullptr, STR_MAP_ENTRY_VERBOSE, BasicHiiHandle,
                    static_cast<UINT32>(HandleToNumber(Handle)),
                    static_cast<const CHAR16*>(media ? media.Get() : u""),
                    DeviceLooksRemovable(path) ? u"Yes" : u"No",
                    directory != nullptr ? directory : u"");
  }
  return EFI_SUCCESS;
}

// Prints one listing: settles the type and the name, prints the header if asked, then goes through
// the handles. Type is a single media type; ListMappingsByTypeList splits longer lists. Header is
// FALSE for the later pieces of such a list.
SHELL_STATUS ListMappingsOfKind(BOOLEAN Verbose, BOOLEAN ConsistentKinds, BOOLEAN DefaultKinds,
                                const CHAR16* Type, BOOLEAN StandardFormat, const CHAR16* Name,
                                BOOLEAN Header) {
  MAP_LISTING listing = {Verbose, ConsistentKinds, DefaultKinds, nullptr, StandardFormat, Name};
  if (Type != nullptr) {
    // Only the first two characters decide, so "hd" and "hd1" both select "hd*". The type is
    // checked before the header is printed, so a refused type prints nothing but its message.
    for (const MEDIA_TYPE_ROW& row : MEDIA_TYPES)
      if (WideCompareN(Type, row.Prefix, 2) == 0) listing.TypePattern = row.Pattern;
    if (listing.TypePattern == nullptr) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_BAD_ARGUMENT, BasicHiiHandle, Type);
      return SHELL_INVALID_PARAMETER;
    }
  }
  // A name asked without its ":" finds the mapping with it.
  PoolHolder<CHAR16> name;
  if (Name != nullptr) {
    const UINTN length = WideLength(Name);
    name.Reset(length > 0 && Name[length - 1] == u':'
                   ? WideDuplicate(Name)
                   : ConcatFormatted(nullptr, nullptr, u"%s:", Name));
    if (!name) return SHELL_OUT_OF_RESOURCES;
    // The listing borrows this text, so the holder must live until both loops below are done.
    listing.Name = name.Get();
  }
  if (Header) {
    if (StandardFormat)
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_SFO_HEADER, BasicHiiHandle, u"map");
    else
      PrintHiiMessage(-1, -1, nullptr, STR_MAP_TABLE_HEADER, BasicHiiHandle);
  }

  BOOLEAN printed = FALSE;
  EFI_HANDLE* handles = nullptr;
  UINTN count = 0;
  // File systems come first, so their mappings stand above those of plain block devices.
  if (EFI_ERROR(LocateHandlesOf(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &handles, &count)))
    return SHELL_OUT_OF_RESOURCES;
  for (UINTN index = 0; index < count; ++index)
    if (!EFI_ERROR(PrintOneMapping(listing, handles[index]))) printed = TRUE;
  PoolFree(handles);
  if (EFI_ERROR(LocateHandlesOf(&EFI_BLOCK_IO_PROTOCOL_GUID, &handles, &count)))
    return SHELL_OUT_OF_RESOURCES;
  for (UINTN index = 0; index < count; ++index) {
    // A partition with a file system usually carries both protocols and was handled in the first
    // loop; without this test it would be listed twice.
    if (HandleHasProtocol(handles[index], &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID)) continue;
    if (!EFI_ERROR(PrintOneMapping(listing, handles[index]))) printed = TRUE;
  }
  PoolFree(handles);

  if (!printed) {
    // Over the header, which then says nothing. A later piece of a "-t" list printed no header
    // of its own: its message goes at the cursor, so that it leaves the entries above it alone.
    const EFI_SIMPLE_TEXT_OUTPUT_MODE* mode = gST->ConOut->Mode;
    const INT32 column = Header ? mode->CursorColumn : -1;
    const INT32 row = Header ? mode->CursorRow - 1 : -1;
    if (Name != nullptr)
      PrintHiiMessage(column, row, nullptr, STR_MAP_MAPPING_NOT_FOUND, BasicHiiHandle, Name);
    else
      PrintHiiMessage(column, row, nullptr, STR_BASIC_NO_MAPPING, BasicHiiHandle);
  }
  // An empty listing is reported to the user but is no failure of the command.
  return SHELL_SUCCESS;
}

// Lists each type of a comma-separated list in turn: "hd,cd" gives a listing for "hd" with the
// header, then one for "cd" without it. A bad type does not stop the types after it, and the first
// failure is the one returned.
SHELL_STATUS ListMappingsByTypeList(BOOLEAN Verbose, BOOLEAN ConsistentKinds, BOOLEAN DefaultKinds,
                                    const CHAR16* TypeList, BOOLEAN StandardFormat,
                                    const CHAR16* Name) {
  if (TypeList == nullptr)
    return ListMappingsOfKind(Verbose, ConsistentKinds, DefaultKinds, nullptr, StandardFormat, Name,
                              TRUE);
  // The commas are overwritten with terminators below, so the split works on a copy and leaves the
  // parameter text alone.
  PoolHolder<CHAR16> types(WideDuplicate(TypeList));
  if (!types) return SHELL_OUT_OF_RESOURCES;
  SHELL_STATUS result = SHELL_SUCCESS;
  BOOLEAN header = TRUE;
  CHAR16* piece = types.Get();
  for (;;) {
    CHAR16* comma = piece;
    while (*comma != 0 && *comma != u',') ++comma;
    // Must be read before the terminator is written, since afterwards a comma and the end of the
    // text look the same. An empty piece, as after the comma in "hd,", is still passed on and
    // refused as a bad type.
    const BOOLEAN last = *comma == 0;
    *comma = 0;
    const SHELL_STATUS status = ListMappingsOfKind(Verbose, ConsistentKinds, DefaultKinds, piece,
                                                   StandardFormat, Name, header);
    if (result == SHELL_SUCCESS) result = status;
    header = FALSE;
    if (last) break;
    piece = comma + 1;
  }
  return result;
}

// Deletes the first of the handle's names that Name, which may hold wildcards, matches. BoundShell
// needs no test of its own here: NameListOfPath gives NULL without it.
EFI_STATUS DeleteMappingIfMatches(const CHAR16* Name, EFI_HANDLE Handle) {
  const CHAR16* list = NameListOfPath(PathOfHandle(Handle));
  if (list == nullptr) return EFI_NOT_FOUND;
  CHAR16* matched = nullptr;
  if (!NameListHasMatch(list, Name, &matched, TRUE, FALSE, u';')) return EFI_NOT_FOUND;
  PoolHolder<CHAR16> item(matched);
  // SetMap with no device path deletes the name. It gets the full name found in the list, such as
  // "FS0:", not the pattern the user typed.
  return BoundShell->SetMap(nullptr, item.Get());
}

// Tries every handle that has a device path, so a wildcard can delete names on several devices.
// One deletion is enough for success, whatever happened on the other handles.
EFI_STATUS DeleteMappingByName(const CHAR16* Name) {
  EFI_HANDLE* handles = nullptr;
  UINTN count = 0;
  if (EFI_ERROR(LocateHandlesOf(&EFI_DEVICE_PATH_PROTOCOL_GUID, &handles, &count)))
    return EFI_OUT_OF_RESOURCES;
  BOOLEAN deleted = FALSE;
  for (UINTN index = 0; index < count; ++index)
    if (!EFI_ERROR(DeleteMappingIfMatches(Name, handles[index]))) deleted = TRUE;
  PoolFree(handles);
  return deleted ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// Name with its ":" (added when missing), checked to be letters and digits before it; NULL with
// *Result set when it cannot be had. A new text the caller frees.
CHAR16* PrepareNewName(const CHAR16* Name, SHELL_STATUS* Result) {
  const UINTN length = WideLength(Name);
  const BOOLEAN has_colon = length > 0 && Name[length - 1] == u':';
  CHAR16* name = has_colon ? WideDuplicate(Name) : ConcatFormatted(nullptr, nullptr, u"%s:", Name);
  if (name == nullptr) {
    *Result = SHELL_OUT_OF_RESOURCES;
    return nullptr;
  }
  // The last character is the colon by now and is left out of the check: "disk:" has length 5 and
  // its first 4 characters are tested.
  if (!IsLetterDigitName(name, WideLength(name) - 1)) {
    PoolFree(name);
    *Result = SHELL_INVALID_PARAMETER;
    return nullptr;
  }
  return name;
}

// Gives the device behind Handle the additional name Name. A handle without a device path and a
// refusal by the shell both come back as SHELL_DEVICE_ERROR, which MapNewName reports as a target
// that cannot be mapped. BoundShell must be set.
SHELL_STATUS MapNameToHandle(EFI_HANDLE Handle, const CHAR16* Name) {
  SHELL_STATUS result = SHELL_SUCCESS;
  PoolHolder<CHAR16> name(PrepareNewName(Name, &result));
  if (!name) return result;
  VOID* path = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Handle, const_cast<EFI_GUID*>(&EFI_DEVICE_PATH_PROTOCOL_GUID),
                                  &path, gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return SHELL_DEVICE_ERROR;
  if (EFI_ERROR(BoundShell->SetMap(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path), name.Get())))
    return SHELL_DEVICE_ERROR;
  return SHELL_SUCCESS;
}

// Gives the device that ExistingMap already names a further name. The path found belongs to the
// shell and is not freed here. An unknown mapping is SHELL_INVALID_PARAMETER, unlike a failing
// SetMap, so the user gets a different message.
SHELL_STATUS MapNameToExistingMap(const CHAR16* ExistingMap, const CHAR16* Name) {
  SHELL_STATUS result = SHELL_SUCCESS;
  PoolHolder<CHAR16> name(PrepareNewName(Name, &result));
  if (!name) return result;
  const EFI_DEVICE_PATH_PROTOCOL* path = BoundShell->GetDevicePathFromMap(ExistingMap);
  if (path == nullptr) return SHELL_INVALID_PARAMETER;
  if (EFI_ERROR(BoundShell->SetMap(path, name.Get()))) return SHELL_DEVICE_ERROR;
  return SHELL_SUCCESS;
}

// Gives every file system that has no mapping the next "FS" name and its consistent name.
// File systems without a device path are left out: a mapping needs a path, and SetMap with none
// would delete the name instead of adding it.
EFI_STATUS AddMissingMappings() {
  EFI_HANDLE* handles = HandlesWithProtocol(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID);
  if (handles == nullptr) return EFI_SUCCESS;
  UINTN count = 0;
  while (handles[count] != nullptr) ++count;
  // One slot for each handle at most, as those without a path are skipped below; the extra slot
  // keeps the size above zero. Only the array is allocated: the paths stay with their handles.
  auto* paths =
      static_cast<EFI_DEVICE_PATH_PROTOCOL**>(PoolAllocateZeroed((count + 1) * sizeof(VOID*)));
  if (paths == nullptr) {
    PoolFree(handles);
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN path_count = 0;
  for (UINTN index = 0; index < count; ++index) {
    EFI_DEVICE_PATH_PROTOCOL* path = PathOfHandle(handles[index]);
    if (path != nullptr) paths[path_count++] = path;
  }
  PoolFree(handles);
  // Names are handed out in loop order, so sorting makes the numbering follow the paths' text and
  // not the order in which the handles were found.
  SortElements(paths, path_count, sizeof(EFI_DEVICE_PATH_PROTOCOL*), CompareDevicePathsAsText);
  EFI_DEVICE_PATH_PROTOCOL** identities = nullptr;
  BuildIdentityTable(&identities);

  EFI_STATUS status = EFI_SUCCESS;
  for (UINTN index = 0; index < path_count && !EFI_ERROR(status); ++index) {
    // A device that already has any name is left as it is, so running this again adds nothing to
    // it.
    if (NameListOfPath(paths[index]) != nullptr) continue;
    PoolHolder<CHAR16> name(NextMappingName(FALSE));
    if (!name) {
      status = EFI_OUT_OF_RESOURCES;
      break;
    }
    status = BoundShell->SetMap(paths[index], name.Get());
    // An error ends the loop through its condition, so the cleanup below still runs. Without an
    // identity table the device keeps just its "FS" name, and a consistent name that cannot be
    // built is no failure either.
    if (EFI_ERROR(status) || identities == nullptr) continue;
    PoolHolder<CHAR16> consistent(ConsistentMappingName(paths[index], identities));
    if (consistent) status = BoundShell->SetMap(paths[index], consistent.Get());
  }
  if (identities != nullptr) FreeIdentityTable(identities);
  PoolFree(paths);
  return status;
}

// Handle numbers are shown in hexadecimal ("map -v"), so a target word is read as one.
EFI_HANDLE HandleOfTarget(const CHAR16* Target) {
  // "1F" is read as handle number 31. A word that is no number gives NULL, which lets MapNewName
  // try it as a mapping name instead.
  UINT64 number = 0;
  if (!IsValidNumberText(Target, TRUE, FALSE)) return nullptr;
  if (EFI_ERROR(TextToU64(Target, &number, TRUE, FALSE))) return nullptr;
  return NumberToHandle(number);
}

// Target is tried as a handle number first and as an existing mapping only when that yields no
// handle; a mapping has to be written with its ":". Both words are checked before anything
// changes, so a bad one is named in the message and leaves the mappings untouched.
SHELL_STATUS MapNewName(const CHAR16* NewName, const CHAR16* Target, BOOLEAN StandardFormat) {
  const EFI_HANDLE handle = HandleOfTarget(Target);
  const UINTN target_length = WideLength(Target);
  if (handle == nullptr && (target_length == 0 || Target[target_length - 1] != u':')) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_BAD_ARGUMENT, BasicHiiHandle, Target);
    return SHELL_INVALID_PARAMETER;
  }
  UINTN name_length = WideLength(NewName);
  if (name_length > 0 && NewName[name_length - 1] == u':') --name_length;
  if (!IsLetterDigitName(NewName, name_length)) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_BAD_ARGUMENT, BasicHiiHandle, NewName);
    return SHELL_INVALID_PARAMETER;
  }
  const SHELL_STATUS result =
      handle != nullptr ? MapNameToHandle(handle, NewName) : MapNameToExistingMap(Target, NewName);
  switch (result) {
    case SHELL_SUCCESS:
      // With both kinds off and no type, only the name can pass the filter, so this shows just the
      // device that received it.
      return ListMappingsOfKind(FALSE, FALSE, FALSE, nullptr, StandardFormat, NewName, TRUE);
    case SHELL_DEVICE_ERROR:
      PrintHiiMessage(-1, -1, nullptr, STR_MAP_NO_MAPABLE_TARGET, BasicHiiHandle, Target);
      break;
    case SHELL_ACCESS_DENIED:
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_ACCESS_DENIED, BasicHiiHandle);
      break;
    case SHELL_INVALID_PARAMETER:
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_INCORRECT_PARAMETER, BasicHiiHandle);
      break;
    default:
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_ERROR_STATUS, BasicHiiHandle,
                      EfiErrorCode(result));
      break;
  }
  return result;
}

// Handles "-d". The option conflicts are tested before the value is looked at, so nothing is
// deleted when a listing option stands beside it.
SHELL_STATUS DeleteNamedMapping(const PARAMETER_LIST* List) {
  for (const CHAR16* option : LISTING_OPTIONS) {
    if (HasParameterFlag(List, option)) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_PARAMETERS_CONFLICT, BasicHiiHandle);
      return SHELL_INVALID_PARAMETER;
    }
  }
  const CHAR16* name = GetParameterValue(List, u"-d");
  if (name == nullptr) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_FEW_ARGUMENTS, BasicHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  const EFI_STATUS status = DeleteMappingByName(name);
  if (!EFI_ERROR(status)) return SHELL_SUCCESS;
  if (status == EFI_NOT_FOUND) {
    PrintHiiMessage(-1, -1, nullptr, STR_MAP_MAPPING_NOT_FOUND, BasicHiiHandle, name);
    return SHELL_INVALID_PARAMETER;
  }
  if (status == EFI_ACCESS_DENIED) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_ACCESS_DENIED, BasicHiiHandle);
    return SHELL_ACCESS_DENIED;
  }
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_ERROR_STATUS, BasicHiiHandle, status);
  return SHELL_UNSUPPORTED;
}

SHELL_STATUS RunMap(const PARAMETER_LIST* List) {
  // The command's own name counts as position 0, so 3 allows two words after it.
  if (CountPositionalParameters(List) > 3) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_MANY_ARGUMENTS, BasicHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  if (HasParameterFlag(List, u"-d")) return DeleteNamedMapping(List);

  const BOOLEAN verbose = HasParameterFlag(List, u"-v");
  const BOOLEAN standard_format = HasParameterFlag(List, u"-sfo");
  const BOOLEAN consistent = HasParameterFlag(List, u"-c");
  const BOOLEAN defaults = HasParameterFlag(List, u"-f");
  const BOOLEAN rebuild = HasParameterFlag(List, u"-r");
  const BOOLEAN add_missing = HasParameterFlag(List, u"-u");
  const CHAR16* types = GetParameterValue(List, u"-t");
  const CHAR16* first = GetPositionalParameter(List, 1);
  if (rebuild || consistent || defaults || add_missing || HasParameterFlag(List, u"-t")) {
    // The rebuild goes before "-u", so that only file systems still without a name after it are
    // given one. Either failure ends the command before anything is listed.
    if (rebuild) {
      const EFI_STATUS status = BuildDefaultMappings();
      if (EFI_ERROR(status)) {
        PrintHiiMessage(-1, -1, nullptr, STR_BASIC_ERROR_STATUS, BasicHiiHandle, status);
        return SHELL_UNSUPPORTED;
      }
    }
    if (add_missing) {
      const EFI_STATUS status = AddMissingMappings();
      if (EFI_ERROR(status)) {
        PrintHiiMessage(-1, -1, nullptr, STR_BASIC_ERROR_STATUS, BasicHiiHandle, status);
        return SHELL_UNSUPPORTED;
      }
    }
    // "-r" and "-u" alone select no kind, so everything is listed. As soon as "-c", "-f" or a type
    // is given, only what was asked for is shown.
    if (!consistent && !defaults && types == nullptr)
      return ListMappingsOfKind(verbose, TRUE, TRUE, nullptr, standard_format, first, TRUE);
    return ListMappingsByTypeList(verbose, consistent, defaults, types, standard_format, first);
  }
  if (first == nullptr)
    return ListMappingsOfKind(verbose, TRUE, TRUE, nullptr, standard_format, nullptr, TRUE);
  const CHAR16* second = GetPositionalParameter(List, 2);
  // One name lists that name alone, without the verbose details.
  if (second == nullptr)
    return ListMappingsOfKind(FALSE, FALSE, FALSE, nullptr, standard_format, first, TRUE);
  return MapNewName(first, second, standard_format);
}

}  // namespace

// Tests at most Count characters and stops early at the end of the text, so a Count beyond it does
// no harm. A Count of 0 gives TRUE.
BOOLEAN IsLetterDigitName(const CHAR16* Text, UINTN Count) {
  for (UINTN index = 0; index < Count && Text[index] != 0; ++index)
    if (!IsAsciiLetterOrDigit(Text[index])) return FALSE;
  return TRUE;
}

// Looks for Target among the items of List and stops at the first match. Matched may be NULL;
// otherwise it is written only on a match and receives a new text the caller frees. Running out of
// memory looks the same as no match.
BOOLEAN NameListHasMatch(const CHAR16* List, const CHAR16* Target, CHAR16** Matched,
                         BOOLEAN UsePattern, BOOLEAN StripDigits, CHAR16 Separator) {
  if (List == nullptr || Target == nullptr) return FALSE;
  const CHAR16* at = List;
  while (*at != 0) {
    const CHAR16* end = at;
    while (*end != 0 && *end != Separator) ++end;
    PoolHolder<CHAR16> item(WideDuplicateN(at, static_cast<UINTN>(end - at)));
    if (!item) return FALSE;
    // Cuts digits and colons off the end until another character is met: "FS0:" becomes "FS", but
    // "HD0b1:" only becomes "HD0b", since the "b" stops it. That is why consistent names are
    // matched by patterns such as "HD*" and not by whole stems.
    if (StripDigits) {
      UINTN length = WideLength(item.Get());
      while (length > 0 &&
             (IsDecimalDigitChar(item.Get()[length - 1]) || item.Get()[length - 1] == u':'))
        item.Get()[--length] = 0;
    }
    const BOOLEAN match =
        UsePattern ? MatchesPattern(item.Get(), Target) : WideCompare(item.Get(), Target) == 0;
    if (match) {
      // Released so that the holder does not free what the caller now owns. With StripDigits this
      // is the shortened text, not the full name.
      if (Matched != nullptr) *Matched = item.Release();
      return TRUE;
    }
    at = end;
    while (*at == Separator) ++at;
  }
  return FALSE;
}

// The tests are alternatives: one that holds is enough. A name therefore does not narrow a listing
// that also asks for kinds, and with nothing asked for no mapping passes.
BOOLEAN MappingPassesFilter(const CHAR16* List, const CHAR16* Name, const CHAR16* TypePattern,
                            BOOLEAN DefaultKinds, BOOLEAN ConsistentKinds) {
  if (Name != nullptr && NameListHasMatch(List, Name, nullptr, TRUE, FALSE, u';')) return TRUE;
  if (ConsistentKinds)
    for (const CHAR16* pattern : CONSISTENT_PATTERNS)
      if (NameListHasMatch(List, pattern, nullptr, TRUE, TRUE, u';')) return TRUE;
  if (DefaultKinds)
    for (const CHAR16* stem : DEFAULT_STEMS)
      if (NameListHasMatch(List, stem, nullptr, FALSE, TRUE, u';')) return TRUE;
  return TypePattern != nullptr && NameListHasMatch(List, TypePattern, nullptr, TRUE, TRUE, u';');
}

// Names the medium by the first node of the path that tells it: a hard disk partition, a CD-ROM or
// a floppy's ACPI node. The walk goes on to the end regardless, so decided keeps later nodes from
// changing the answer. The text is new and the caller frees it.
CHAR16* MediaTypeText(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  EFI_STRING_ID id = STR_MAP_MEDIA_UNKNOWN;
  BOOLEAN decided = FALSE;
  WalkPathNodes(DevicePath, DEVICE_PATH_MAX_BYTES, [&](const EFI_DEVICE_PATH_PROTOCOL* node) {
    if (decided) return;
    const UINT8 type = PathNodeType(node);
    const UINT8 sub_type = PathNodeSubType(node);
    if (type == MEDIA_DEVICE_PATH && sub_type == MEDIA_HARDDRIVE_DP) {
      id = STR_MAP_MEDIA_HARDDISK;
      decided = TRUE;
    } else if (type == MEDIA_DEVICE_PATH && sub_type == MEDIA_CDROM_DP) {
      id = STR_MAP_MEDIA_CDROM;
      decided = TRUE;
    } else if (type == ACPI_DEVICE_PATH && IsPathNodeAtLeast(node, DEVICE_PATH_HEADER_BYTES + 4)) {
      UINT32 hid = 0;
      const auto* bytes = reinterpret_cast<const UINT8*>(node) + DEVICE_PATH_HEADER_BYTES;
      // Put together byte by byte, lowest first, because path nodes need not be aligned. The bytes
      // D0 41 04 06 give 0x060441D0, whose upper half is 0x0604.
      for (UINTN index = 0; index < 4; ++index)
        hid |= static_cast<UINT32>(bytes[index]) << (8 * index);
      if ((hid >> 16) == PNP0604_FLOPPY) {
        id = STR_MAP_MEDIA_FLOPPY;
        decided = TRUE;
      }
    }
  });
  return FetchHiiString(BasicHiiHandle, id, nullptr);
}

// Judges by the first messaging node alone: SCSI or USB counts as removable, and nodes behind it
// are ignored. A path without a messaging node is not removable.
BOOLEAN DeviceLooksRemovable(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  BOOLEAN seen = FALSE;
  BOOLEAN removable = FALSE;
  WalkPathNodes(DevicePath, DEVICE_PATH_MAX_BYTES, [&](const EFI_DEVICE_PATH_PROTOCOL* node) {
    if (seen || PathNodeType(node) != MESSAGING_DEVICE_PATH) return;
    seen = TRUE;
    removable = PathNodeSubType(node) == MSG_SCSI_DP || PathNodeSubType(node) == MSG_USB_DP;
  });
  return removable;
}

SHELL_STATUS MapCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseBasicCommandLine(MapOptionTable, FALSE, &list, &result)) return result;
  // RunMap returns from many places and never frees the list, so it is freed here once, after the
  // last use of the words taken from it.
  result = RunMap(list);
  FreeParameterList(list);
  return result;
}

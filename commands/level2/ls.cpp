#include "commands/level2/ls.h"

#include "Application/Shell/files/file_info_entries.h"
#include "commands/level2/level2_set.h"
#include "kit/list/list.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/memory/scope_guard.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/open_file_registry.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/growing_text.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"
#include "support/shell_layer/path_services.h"
#include "support/shell_layer/shell_services.h"
#include "support/shell_layer/standard_format.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

constexpr PARAMETER_TABLE_ROW LsOptionTable[] = {
    {u"-r", PARAM_FLAG},
    {u"-a", PARAM_ATTACHED_VALUE},
    {u"-sfo", PARAM_FLAG},
    {nullptr, PARAM_END},
};

struct ATTRIBUTE_LETTER_ROW {
  CHAR16 Letter;
  UINT64 Bit;
};

// The letters "-a" takes, in either case.
constexpr ATTRIBUTE_LETTER_ROW FILTER_LETTERS[] = {
    {u'a', EFI_FILE_ARCHIVE}, {u'd', EFI_FILE_DIRECTORY}, {u's', EFI_FILE_SYSTEM},
    {u'h', EFI_FILE_HIDDEN},  {u'r', EFI_FILE_READ_ONLY},
};

// "-a" alone, or every letter: nothing is filtered out.
constexpr UINT64 EVERY_FILTER_ATTRIBUTE =
    EFI_FILE_ARCHIVE | EFI_FILE_DIRECTORY | EFI_FILE_SYSTEM | EFI_FILE_HIDDEN | EFI_FILE_READ_ONLY;

struct RECORD_LETTER_ROW {
  const CHAR16* Text;
  UINT64 Bit;
};

// The attribute texts of a FileInfo record, in the record's order.
constexpr RECORD_LETTER_ROW RECORD_ATTRIBUTES[] = {
    {u"a", EFI_FILE_ARCHIVE},   {u"d", EFI_FILE_DIRECTORY}, {u"h", EFI_FILE_HIDDEN},
    {u"r", EFI_FILE_READ_ONLY}, {u"s", EFI_FILE_SYSTEM},
};

// The endings whose files are shown as runnable.
constexpr const CHAR16* RUNNABLE_ENDINGS[] = {u".nsh", u".efi"};
constexpr UINTN RUNNABLE_ENDING_LENGTH = 4;

CHAR16 LowerAscii(CHAR16 Letter) {
  return Letter >= u'A' && Letter <= u'Z' ? static_cast<CHAR16>(Letter + (u'a' - u'A')) : Letter;
}

// The mask and the count of the letters after "-a" (a letter given twice counts twice). FALSE
// at the first character that is no attribute letter.
BOOLEAN ReadFilterLetters(const CHAR16* Letters, UINT64* Mask, UINT64* Count) {
  *Mask = 0;
  *Count = 0;
  for (const CHAR16* at = Letters; *at != 0; ++at) {
    BOOLEAN known = FALSE;
    for (const ATTRIBUTE_LETTER_ROW& row : FILTER_LETTERS) {
      if (row.Letter != LowerAscii(*at)) continue;
      *Mask |= row.Bit;
      ++*Count;
      known = TRUE;
    }
    if (!known) return FALSE;
  }
  if (*Mask == 0) *Mask = EVERY_FILTER_ATTRIBUTE;
  return TRUE;
}

// No mask hides hidden and system entries; one letter asks for entries that have that
// attribute; several ask for exactly those attributes, archive or not.
BOOLEAN PassesFilter(UINT64 Attribute, UINT64 Mask, UINT64 LetterCount) {
  if (Mask == 0) return (Attribute & (EFI_FILE_SYSTEM | EFI_FILE_HIDDEN)) == 0;
  if (Mask == EVERY_FILTER_ATTRIBUTE) return TRUE;
  if (LetterCount == 1) return (Attribute & Mask) == Mask;
  return (Attribute | EFI_FILE_ARCHIVE) == (Mask | EFI_FILE_ARCHIVE);
}

BOOLEAN IsDirectory(const EFI_SHELL_FILE_INFO* Entry) {
  return (Entry->Info->Attribute & EFI_FILE_DIRECTORY) != 0;
}

BOOLEAN IsRunnableName(const CHAR16* Name) {
  const UINTN length = WideLength(Name);
  if (length < RUNNABLE_ENDING_LENGTH) return FALSE;
  for (const CHAR16* ending : RUNNABLE_ENDINGS)
    if (NamesMatch(Name + length - RUNNABLE_ENDING_LENGTH, ending)) return TRUE;
  return FALSE;
}

// Folds each run of backslashes into one, in place: an empty element would match nothing.
VOID FoldBackslashRuns(CHAR16* Path) {
  CHAR16* out = Path;
  for (const CHAR16* at = Path; *at != 0; ++at)
    if (*at != u'\\' || out == Path || out[-1] != u'\\') *out++ = *at;
  *out = 0;
}

// The length of Path's mapping name with its ":", or 0 without one.
UINTN MappingLength(const CHAR16* Path) {
  const CHAR16* colon = WideFind(Path, u":");
  return colon != nullptr ? static_cast<UINTN>(colon - Path) + 1 : 0;
}

// The full pattern that Word (NULL: none) lists, resolved as the file lists resolve a path, so
// that the "Directory of:" line names what is listed: a word with a mapping as it stands, one
// that begins with a backslash from the root of the current mapping, any other from the current
// directory. A directory gets "*" after its backslash. SHELL_NOT_FOUND when the word needs a
// current directory and there is none; *Pattern is a new text the caller frees.
SHELL_STATUS ResolveListingPattern(const CHAR16* Word, CHAR16** Pattern) {
  *Pattern = nullptr;
  if (Word == nullptr) Word = u"*";
  CHAR16* text = nullptr;
  UINTN size = 0;
  if (MappingLength(Word) == 0) {
    const CHAR16* current = QueryCurrentDirectory(nullptr);
    if (current == nullptr || MappingLength(current) == 0) return SHELL_NOT_FOUND;
    if (Word[0] == u'\\') {
      AppendGrowingText(&text, &size, current, MappingLength(current));
    } else {
      AppendGrowingText(&text, &size, current, 0);
      if (text != nullptr && text[WideLength(text) - 1] != u'\\')
        AppendGrowingText(&text, &size, u"\\", 0);
    }
    if (text == nullptr) return SHELL_OUT_OF_RESOURCES;
  }
  if (AppendGrowingText(&text, &size, Word, 0) == nullptr) return SHELL_OUT_OF_RESOURCES;
  NormalizePath(text);
  FoldBackslashRuns(text);
  if (!EFI_ERROR(CheckPathIsDirectory(text))) {
    const UINTN length = WideLength(text);
    const BOOLEAN ends_in_backslash = length > 0 && text[length - 1] == u'\\';
    if (AppendGrowingText(&text, &size, ends_in_backslash ? u"*" : u"\\*", 0) == nullptr)
      return SHELL_OUT_OF_RESOURCES;
  }
  *Pattern = text;
  return SHELL_SUCCESS;
}

// The pattern that lists the directory Entry, on the mapping Pattern names: the entry's own name
// may carry another of the volume's mapping names. A new text, or NULL when memory runs out.
CHAR16* ChildPattern(const CHAR16* Pattern, const EFI_SHELL_FILE_INFO* Entry) {
  CHAR16* text = nullptr;
  UINTN size = 0;
  const UINTN entry_mapping = MappingLength(Entry->FullName);
  if (entry_mapping != 0) AppendGrowingText(&text, &size, Pattern, MappingLength(Pattern));
  if (entry_mapping != 0 && text == nullptr) return nullptr;
  if (AppendGrowingText(&text, &size, Entry->FullName + entry_mapping, 0) == nullptr)
    return nullptr;
  return AppendGrowingText(&text, &size, u"\\*", 0);
}

// The VolumeInfo record of the volume that holds the list's entries; nothing when the volume
// does not tell.
VOID PrintVolumeRecord(EFI_SHELL_FILE_INFO* List) {
  SHELL_FILE_HANDLE handle = nullptr;
  for (EFI_LIST_ENTRY* link = GetFirstNode(&List->Link); !IsListHead(&List->Link, link);
       link = GetNextNode(&List->Link, link)) {
    if (FileInfoOfLink(link)->Handle == nullptr) continue;
    handle = FileInfoOfLink(link)->Handle;
    break;
  }
  SHELL_FILE_HANDLE opened = nullptr;
  if (handle == nullptr) {
    if (EFI_ERROR(OpenFileAtPath(FileInfoOfLink(GetFirstNode(&List->Link))->FullName, &opened,
                                 EFI_FILE_MODE_READ, 0)))
      return;
    handle = opened;
  }
  ScopeGuard close_opened{[&opened] {
    if (opened != nullptr) CloseFileHandle(&opened);
  }};
  EFI_FILE_PROTOCOL* file = FileObjectOfHandle(handle);
  if (file == nullptr) return;
  UINTN size = 0;
  EFI_GUID id = EFI_FILE_SYSTEM_INFO_ID;
  if (file->GetInfo(file, &id, &size, nullptr) != EFI_BUFFER_TOO_SMALL) return;
  // Never smaller than the record, and a zeroed character past what the volume asked for: the
  // fields and the label read within the buffer whatever the volume writes.
  const UINTN asked = size;
  const UINTN room = (asked > SIZE_OF_EFI_FILE_SYSTEM_INFO ? asked : SIZE_OF_EFI_FILE_SYSTEM_INFO) +
                     sizeof(CHAR16);
  PoolHolder<EFI_FILE_SYSTEM_INFO> info(
      static_cast<EFI_FILE_SYSTEM_INFO*>(PoolAllocateZeroed(room)));
  if (!info || EFI_ERROR(file->GetInfo(file, &id, &size, info.Get()))) return;
  PoolHolder<CHAR16> label(QuoteStandardFormatValue(info->VolumeLabel));
  if (!label) return;
  PrintHiiMessage(0, gST->ConOut->Mode->CursorRow, nullptr, STR_BASIC_LS_VOLUME_INFO,
                  BasicHiiHandle, static_cast<const CHAR16*>(label.Get()), info->VolumeSize,
                  info->ReadOnly ? u"TRUE" : u"FALSE", info->FreeSpace,
                  static_cast<UINT64>(info->BlockSize));
}

VOID PrintFileRecord(const EFI_SHELL_FILE_INFO* Entry) {
  PoolHolder<CHAR16> name(QuoteStandardFormatValue(Entry->FullName));
  if (!name) return;
  const EFI_FILE_INFO& info = *Entry->Info;
  constexpr UINTN LETTER_COUNT = sizeof(RECORD_ATTRIBUTES) / sizeof(RECORD_ATTRIBUTES[0]);
  static_assert(LETTER_COUNT == 5, "the record has five attribute texts");
  const CHAR16* letters[LETTER_COUNT];
  for (UINTN i = 0; i < LETTER_COUNT; ++i)
    letters[i] = (info.Attribute & RECORD_ATTRIBUTES[i].Bit) != 0 ? RECORD_ATTRIBUTES[i].Text : u"";
  const EFI_TIME& created = info.CreateTime;
  const EFI_TIME& accessed = info.LastAccessTime;
  const EFI_TIME& modified = info.ModificationTime;
  PrintHiiMessage(0, gST->ConOut->Mode->CursorRow, nullptr, STR_BASIC_LS_FILE_INFO, BasicHiiHandle,
                  static_cast<const CHAR16*>(name.Get()), info.FileSize, info.PhysicalSize,
                  letters[0], letters[1], letters[2], letters[3], letters[4], created.Hour,
                  created.Minute, created.Second, created.Day, created.Month, created.Year,
                  accessed.Hour, accessed.Minute, accessed.Second, accessed.Day, accessed.Month,
                  accessed.Year, modified.Hour, modified.Minute, modified.Second, modified.Day,
                  modified.Month, modified.Year);
}

struct LISTING_TOTALS {
  UINT64 Files;
  UINT64 Directories;
  UINT64 Bytes;
};

VOID PrintTableLine(const EFI_SHELL_FILE_INFO* Entry, LISTING_TOTALS* Totals) {
  const EFI_FILE_INFO& info = *Entry->Info;
  const BOOLEAN directory = IsDirectory(Entry);
  PrintHiiMessage(-1, -1, nullptr, STR_BASIC_LS_LINE_START, BasicHiiHandle, &info.ModificationTime,
                  directory ? u"<DIR>" : u"",
                  (info.Attribute & EFI_FILE_READ_ONLY) != 0 ? u'r' : u' ', info.FileSize);
  EFI_STRING_ID name_id = STR_BASIC_LS_PLAIN_NAME;
  if (directory) {
    ++Totals->Directories;
    name_id = STR_BASIC_LS_DIRECTORY_NAME;
  } else {
    ++Totals->Files;
    Totals->Bytes += info.FileSize;
    if (IsRunnableName(Entry->FileName)) name_id = STR_BASIC_LS_RUNNABLE_NAME;
  }
  PrintHiiMessage(-1, -1, nullptr, name_id, BasicHiiHandle, Entry->FileName);
}

// The "Directory of:" line: a listed directory ends in its backslash, without the "*" of its
// entries; any other pattern stands whole, so that "s*" is not shown as the name "s".
VOID PrintListingHeader(const CHAR16* Pattern) {
  PoolHolder<CHAR16> shown(WideDuplicate(Pattern));
  if (!shown) return;
  const UINTN length = WideLength(shown.Get());
  if (length >= 2 && shown.Get()[length - 1] == u'*' && shown.Get()[length - 2] == u'\\')
    shown.Get()[length - 1] = 0;
  PrintHiiMessage(0, gST->ConOut->Mode->CursorRow, nullptr, STR_BASIC_LS_DIRECTORY_OF,
                  BasicHiiHandle, static_cast<const CHAR16*>(shown.Get()));
}

}  // namespace

SHELL_STATUS ListDirectoryEntries(BOOLEAN Recursive, UINT64 RequiredAttributes,
                                  BOOLEAN StandardFormat, const CHAR16* Pattern, BOOLEAN FirstLevel,
                                  UINT64 LetterCount) {
  PoolHolder<CHAR16> pattern(WideDuplicate(Pattern));
  if (!pattern) return SHELL_OUT_OF_RESOURCES;
  NormalizePath(pattern.Get());
  EFI_SHELL_FILE_INFO* list = nullptr;
  const EFI_STATUS status = OpenMatchingFiles(pattern.Get(), EFI_FILE_MODE_READ, &list);
  ScopeGuard close_list{[&list] {
    if (list != nullptr) CloseMatchingFiles(&list);
  }};
  // Nothing matching is no failure of the search.
  if (EFI_ERROR(status) && status != EFI_NOT_FOUND) return SHELL_DEVICE_ERROR;
  if (list == nullptr || IsListEmpty(&list->Link))
    return FirstLevel ? SHELL_NOT_FOUND : SHELL_SUCCESS;

  if (StandardFormat && FirstLevel) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_SFO_HEADER, BasicHiiHandle, u"ls");
    PrintVolumeRecord(list);
  }
  if (!StandardFormat) PrintListingHeader(pattern.Get());

  LISTING_TOTALS totals = {0, 0, 0};
  for (EFI_LIST_ENTRY* link = GetFirstNode(&list->Link); !IsListHead(&list->Link, link);
       link = GetNextNode(&list->Link, link)) {
    const EFI_SHELL_FILE_INFO* entry = FileInfoOfLink(link);
    if (entry->Info == nullptr) continue;
    if (!PassesFilter(entry->Info->Attribute, RequiredAttributes, LetterCount)) continue;
    if (StandardFormat)
      PrintFileRecord(entry);
    else
      PrintTableLine(entry, &totals);
  }
  if (!StandardFormat)
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_LS_TOTALS, BasicHiiHandle, totals.Files,
                    totals.Bytes, totals.Directories);

  if (!Recursive) return SHELL_SUCCESS;
  // Hidden directories too are walked into, whether shown or not; "." and ".." never are.
  for (EFI_LIST_ENTRY* link = GetFirstNode(&list->Link); !IsListHead(&list->Link, link);
       link = GetNextNode(&list->Link, link)) {
    const EFI_SHELL_FILE_INFO* entry = FileInfoOfLink(link);
    if (entry->Info == nullptr || !IsDirectory(entry) || WideCompare(entry->FileName, u".") == 0 ||
        WideCompare(entry->FileName, u"..") == 0)
      continue;
    PoolHolder<CHAR16> child(ChildPattern(pattern.Get(), entry));
    if (!child) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NO_MEMORY, BasicHiiHandle);
      return SHELL_OUT_OF_RESOURCES;
    }
    ListDirectoryEntries(Recursive, RequiredAttributes, StandardFormat, child.Get(), FALSE,
                         LetterCount);
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS LsCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseBasicCommandLine(LsOptionTable, FALSE, &list, &result)) return result;
  ScopeGuard free_list{[&list] { FreeParameterList(list); }};
  if (CountPositionalParameters(list) > 2) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_MANY_ARGUMENTS, BasicHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  UINT64 mask = 0;
  UINT64 letter_count = 0;
  if (HasParameterFlag(list, u"-a")) {
    const CHAR16* letters = GetParameterValue(list, u"-a");
    if (letters == nullptr) letters = u"";
    if (!ReadFilterLetters(letters, &mask, &letter_count)) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_BAD_ATTRIBUTE_LETTERS, BasicHiiHandle, letters);
      return SHELL_INVALID_PARAMETER;
    }
  }
  PoolHolder<CHAR16> pattern;
  result = ResolveListingPattern(GetPositionalParameter(list, 1), pattern.Receive());
  if (result == SHELL_NOT_FOUND) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NO_CURRENT_DIRECTORY, BasicHiiHandle);
    return result;
  }
  if (result == SHELL_SUCCESS)
    result =
        ListDirectoryEntries(HasParameterFlag(list, u"-r"), mask, HasParameterFlag(list, u"-sfo"),
                             pattern.Get(), TRUE, letter_count);
  if (result == SHELL_NOT_FOUND)
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_NO_MATCHING_FILES, BasicHiiHandle);
  else if (result != SHELL_SUCCESS)
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_INCORRECT_PARAMETER, BasicHiiHandle);
  return result;
}

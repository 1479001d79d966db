#include "commands/level2/attrib.h"

#include "commands/level2/level2_set.h"
#include "kit/list/list.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"
#include "support/shell_layer/path_services.h"
#include "support/shell_layer/shell_services.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

constexpr PARAMETER_TABLE_ROW AttribOptionTable[] = {
    {u"-a", PARAM_FLAG}, {u"+a", PARAM_FLAG}, {u"-s", PARAM_FLAG},
    {u"+s", PARAM_FLAG}, {u"-h", PARAM_FLAG}, {u"+h", PARAM_FLAG},
    {u"-r", PARAM_FLAG}, {u"+r", PARAM_FLAG}, {nullptr, PARAM_END},
};

struct ATTRIBUTE_FLAG_ROW {
  const CHAR16* Remove;
  const CHAR16* Add;
  UINT64 Bit;
};

constexpr ATTRIBUTE_FLAG_ROW AttributeFlagRows[] = {
    {u"-a", u"+a", EFI_FILE_ARCHIVE},
    {u"-s", u"+s", EFI_FILE_SYSTEM},
    {u"-h", u"+h", EFI_FILE_HIDDEN},
    {u"-r", u"+r", EFI_FILE_READ_ONLY},
};

// The bits a change may touch; the directory bit is shown only.
constexpr UINT64 CHANGEABLE_ATTRIBUTES =
    EFI_FILE_ARCHIVE | EFI_FILE_SYSTEM | EFI_FILE_HIDDEN | EFI_FILE_READ_ONLY;

CHAR16 Mark(UINT64 Attribute, UINT64 Bit, CHAR16 Letter) {
  return (Attribute & Bit) != 0 ? Letter : u' ';
}

// One word's matches, "." and ".." among them, a line each.
VOID ListEntries(EFI_SHELL_FILE_INFO* Files) {
  for (EFI_LIST_ENTRY* link = GetFirstNode(&Files->Link); !IsListHead(&Files->Link, link);
       link = GetNextNode(&Files->Link, link)) {
    const auto* entry = RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(link);
    const UINT64 attribute = entry->Info != nullptr ? entry->Info->Attribute : 0;
    PrintHiiMessage(
        -1, -1, nullptr, STR_ATTRIB_LINE, BasicHiiHandle, Mark(attribute, EFI_FILE_DIRECTORY, u'D'),
        Mark(attribute, EFI_FILE_ARCHIVE, u'A'), Mark(attribute, EFI_FILE_SYSTEM, u'S'),
        Mark(attribute, EFI_FILE_HIDDEN, u'H'), Mark(attribute, EFI_FILE_READ_ONLY, u'R'),
        entry->FileName != nullptr ? entry->FileName : u"");
  }
}

// The entry's attributes as a fresh lookup of its full name lists them, or else as its handle
// reads them. A directory read and an information read need not agree: U-Boot's FAT driver
// shows a file's attributes in its directory but reads none but the directory bit through the
// file's own handle, and answers every change as done although it keeps none.
UINT64 AttributesNow(const EFI_SHELL_FILE_INFO* Entry) {
  UINT64 attribute = 0;
  BOOLEAN found = FALSE;
  EFI_SHELL_FILE_INFO* again = nullptr;
  if (Entry->FullName != nullptr && Entry->FileName != nullptr &&
      !EFI_ERROR(OpenMatchingFiles(Entry->FullName, EFI_FILE_MODE_READ, &again)) &&
      again != nullptr) {
    // A name may hold a pattern character ("[" is one) and match other entries besides.
    for (EFI_LIST_ENTRY* link = GetFirstNode(&again->Link);
         !found && !IsListHead(&again->Link, link); link = GetNextNode(&again->Link, link)) {
      const auto* match = RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(link);
      if (match->Info == nullptr || match->FileName == nullptr ||
          WideCompare(match->FileName, Entry->FileName) != 0)
        continue;
      attribute = match->Info->Attribute;
      found = TRUE;
    }
  }
  if (again != nullptr) CloseMatchingFiles(&again);
  if (found) return attribute;
  PoolHolder<EFI_FILE_INFO> info(FetchFileInfo(Entry->Handle));
  return info ? info->Attribute : ~UINT64(0);
}

// Writes Attribute through the entry's handle, with Info its information record, and looks
// again: a change the volume answers as done but does not keep has not been made.
EFI_STATUS StoreAttribute(const EFI_SHELL_FILE_INFO* Entry, EFI_FILE_INFO* Info, UINT64 Attribute) {
  Info->Attribute = Attribute;
  EFI_STATUS status = StoreFileInfo(Entry->Handle, Info);
  if (EFI_ERROR(status)) return status;
  if ((AttributesNow(Entry) & CHANGEABLE_ATTRIBUTES) != (Attribute & CHANGEABLE_ATTRIBUTES))
    return EFI_ACCESS_DENIED;
  return EFI_SUCCESS;
}

// One word's matches but "." and "..": the remove mask cleared, the add mask set, from the
// attributes the match was listed with. With "-r" the entry loses that bit alone first, so that
// a read-only entry takes the rest.
VOID ChangeEntries(EFI_SHELL_FILE_INFO* Files, const CHAR16* Word, UINT64 AddMask,
                   UINT64 RemoveMask, SHELL_STATUS* Result) {
  for (EFI_LIST_ENTRY* link = GetFirstNode(&Files->Link); !IsListHead(&Files->Link, link);
       link = GetNextNode(&Files->Link, link)) {
    const auto* entry = RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(link);
    if (IsDotOrDotDot(entry->FileName)) continue;
    // An entry that did not open has no handle to read or write through.
    PoolHolder<EFI_FILE_INFO> info(!EFI_ERROR(entry->Status) && entry->Handle != nullptr
                                       ? FetchFileInfo(entry->Handle)
                                       : nullptr);
    if (!info) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_NOT_OPENED, BasicHiiHandle, Word);
      *Result = SHELL_NOT_FOUND;
      continue;
    }
    UINT64 current = entry->Info != nullptr ? entry->Info->Attribute : info->Attribute;
    const UINT64 wanted = (current & ~RemoveMask) | AddMask;
    // Both writes are made even when they change nothing: a volume that refuses them (one that
    // is write-protected) is reported, whatever the entry held before.
    EFI_STATUS status = EFI_SUCCESS;
    if ((RemoveMask & EFI_FILE_READ_ONLY) != 0) {
      current &= ~EFI_FILE_READ_ONLY;
      status = StoreAttribute(entry, info.Get(), current);
    }
    if (!EFI_ERROR(status)) status = StoreAttribute(entry, info.Get(), wanted);
    if (EFI_ERROR(status)) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_ACCESS_DENIED, BasicHiiHandle, Word);
      *Result = SHELL_ACCESS_DENIED;
    }
  }
}

// Each positional word in turn ("*" when there is none and Listing): its matches listed or
// changed. A word whose matches do not open is reported and the next one goes on.
SHELL_STATUS VisitWords(const PARAMETER_LIST* List, BOOLEAN Listing, UINT64 AddMask,
                        UINT64 RemoveMask) {
  SHELL_STATUS result = SHELL_SUCCESS;
  const UINT64 words = CountPositionalParameters(List);
  for (UINT64 position = 1; position < words || (Listing && position == 1 && words <= 1);
       ++position) {
    if (IsBreakRequested()) return SHELL_ABORTED;
    const CHAR16* word = words > 1 ? GetPositionalParameter(List, position) : u"*";
    EFI_SHELL_FILE_INFO* files = nullptr;
    if (EFI_ERROR(OpenMatchingFiles(word, EFI_FILE_MODE_READ, &files)) || files == nullptr) {
      if (files != nullptr) CloseMatchingFiles(&files);
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_NOT_OPENED, BasicHiiHandle, word);
      result = SHELL_NOT_FOUND;
      continue;
    }
    if (Listing)
      ListEntries(files);
    else
      ChangeEntries(files, word, AddMask, RemoveMask, &result);
    if (EFI_ERROR(CloseMatchingFiles(&files))) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_NOT_CLOSED, BasicHiiHandle, word);
      result = SHELL_NOT_FOUND;
    }
  }
  return result;
}

}  // namespace

SHELL_STATUS AttribCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseBasicCommandLine(AttribOptionTable, FALSE, &list, &result)) return result;
  if (HasParameterFlag(list, u"-?")) {
    FreeParameterList(list);
    return SHELL_SUCCESS;
  }
  UINT64 add_mask = 0;
  UINT64 remove_mask = 0;
  for (const ATTRIBUTE_FLAG_ROW& row : AttributeFlagRows) {
    if (HasParameterFlag(list, row.Add)) add_mask |= row.Bit;
    if (HasParameterFlag(list, row.Remove)) remove_mask |= row.Bit;
  }
  if (add_mask == 0 && remove_mask == 0) {
    result = VisitWords(list, TRUE, 0, 0);
  } else if ((add_mask & remove_mask) != 0) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_PARAMETERS_CONFLICT, BasicHiiHandle);
    result = SHELL_INVALID_PARAMETER;
  } else if (CountPositionalParameters(list) <= 1) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_FEW_ARGUMENTS, BasicHiiHandle);
    result = SHELL_INVALID_PARAMETER;
  } else {
    result = VisitWords(list, FALSE, add_mask, remove_mask);
  }
  FreeParameterList(list);
  return result;
}

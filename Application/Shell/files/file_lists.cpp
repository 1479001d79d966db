// Wildcard file lists: a directory's entries, the matcher that walks a pattern one path element
// at a time, and the list operations of the shell protocol.
#include "Application/Shell/files/file_lists.h"

#include "Application/Shell/files/file_info_entries.h"
#include "Application/Shell/mappings/mappings.h"
#include "Application/Shell/environment/shell_variables.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/memory/scope_guard.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/open_file_registry.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/file_operations.h"
#include "support/shell_layer/growing_text.h"
#include "support/shell_layer/path_services.h"
#include "support/shell_layer/sorting.h"

namespace {

EFI_LIST_ENTRY* HeadOf(EFI_SHELL_FILE_INFO* List) { return &List->Link; }

// Unlinks and frees every entry of List and then List itself.
VOID FreeWholeList(EFI_SHELL_FILE_INFO* List) {
  if (List == nullptr) return;
  while (!IsListEmpty(HeadOf(List))) {
    EFI_LIST_ENTRY* first = GetFirstNode(HeadOf(List));
    RemoveEntryList(first);
    FreeFileInfoEntry(FileInfoOfLink(first));
  }
  PoolFree(List);
}

// Moves every entry of *From to the tail of *To (a head is allocated when *To is NULL) and frees
// *From's head. Nothing happens for an empty or NULL *From.
EFI_STATUS SpliceList(EFI_SHELL_FILE_INFO** From, EFI_SHELL_FILE_INFO** To) {
  PoolHolder<EFI_SHELL_FILE_INFO> from(*From);
  *From = nullptr;
  if (!from || IsListEmpty(HeadOf(from.Get()))) return EFI_SUCCESS;
  if (*To == nullptr) {
    // The gathered head becomes the caller's list as it stands.
    *To = from.Release();
    return EFI_SUCCESS;
  }
  while (!IsListEmpty(HeadOf(from.Get()))) {
    EFI_LIST_ENTRY* first = GetFirstNode(HeadOf(from.Get()));
    RemoveEntryList(first);
    InsertTailList(HeadOf(*To), first);
  }
  return EFI_SUCCESS;
}

// The mapping name a recorded root handle was opened under: the record up to its first ";".
CHAR16* RecordedMappingOf(SHELL_FILE_HANDLE Directory) {
  const CHAR16* recorded = PathOfFileHandle(Directory);
  if (recorded == nullptr) return nullptr;
  UINTN length = 0;
  while (recorded[length] != 0 && recorded[length] != u';') ++length;
  return WideDuplicateN(recorded, length);
}

// An entry found below the root carries no mapping name: the pattern's own goes in front.
EFI_STATUS GiveMappingName(EFI_SHELL_FILE_INFO* Entry, const CHAR16* MapPrefix) {
  if (WideFind(Entry->FullName, u":") != nullptr) return EFI_SUCCESS;
  const CHAR16* rest = Entry->FullName[0] != 0 ? Entry->FullName + 1 : Entry->FullName;
  CHAR16* named = nullptr;
  UINTN size = 0;
  if (AppendGrowingText(&named, &size, MapPrefix, 0) == nullptr ||
      AppendGrowingText(&named, &size, rest, 0) == nullptr)
    return EFI_OUT_OF_RESOURCES;
  PoolFree(const_cast<CHAR16*>(Entry->FullName));
  Entry->FullName = named;
  return EFI_SUCCESS;
}

BOOLEAN IsDirectoryEntry(const EFI_SHELL_FILE_INFO* Entry) {
  return Entry->Info != nullptr && (Entry->Info->Attribute & EFI_FILE_DIRECTORY) != 0;
}

// The text after the first ":" of Pattern; NULL without one.
const CHAR16* AfterMapping(const CHAR16* Pattern) {
  const CHAR16* colon = WideFind(Pattern, u":");
  return colon != nullptr ? colon + 1 : nullptr;
}

// The mapping name of Pattern with its ":" and one backslash: whatever the pattern has after the
// colon, the matcher walks from the root, so the names it makes are rooted.
CHAR16* MapPrefixOf(const CHAR16* Pattern, const CHAR16* Rest) {
  CHAR16* prefix = nullptr;
  UINTN size = 0;
  if (AppendGrowingText(&prefix, &size, Pattern, static_cast<UINTN>(Rest - Pattern)) == nullptr)
    return nullptr;
  return AppendGrowingText(&prefix, &size, u"\\", 0);
}

// An entry of a list and its place in it, for removing duplicates by sorting.
struct LISTED_ENTRY {
  EFI_SHELL_FILE_INFO* Info;
  UINTN Place;
};

INT64 CompareListedEntries(const VOID* First, const VOID* Second) {
  const auto* first = static_cast<const LISTED_ENTRY*>(First);
  const auto* second = static_cast<const LISTED_ENTRY*>(Second);
  const INT64 names = CompareTextNoCase(&first->Info->FullName, &second->Info->FullName);
  if (names != 0) return names;
  return first->Place < second->Place ? -1 : (first->Place > second->Place ? 1 : 0);
}

// The way without memory for sorting: every entry against every later one.
VOID RemoveDuplicatesPairwise(EFI_LIST_ENTRY* Head) {
  for (EFI_LIST_ENTRY* link = GetFirstNode(Head); !IsListHead(Head, link);
       link = GetNextNode(Head, link)) {
    const EFI_SHELL_FILE_INFO* kept = FileInfoOfLink(link);
    for (EFI_LIST_ENTRY* later = GetNextNode(Head, link); !IsListHead(Head, later);) {
      EFI_SHELL_FILE_INFO* candidate = FileInfoOfLink(later);
      if (!NamesMatch(kept->FullName, candidate->FullName)) {
        later = GetNextNode(Head, later);
        continue;
      }
      later = RemoveEntryList(later);
      FreeFileInfoEntry(candidate);
    }
  }
}

}  // namespace

EFI_STATUS EFIAPI FindFilesInDir(SHELL_FILE_HANDLE FileDirHandle, EFI_SHELL_FILE_INFO** FileList) {
  if (FileDirHandle == nullptr || FileList == nullptr) return EFI_INVALID_PARAMETER;
  *FileList = nullptr;
  PoolHolder<CHAR16> base;
  EFI_STATUS status = BuildFullPathOfFileObject(FileDirHandle, base.Receive());
  if (EFI_ERROR(status)) return status;
  PoolHolder<CHAR16> mapping(RecordedMappingOf(FileDirHandle));
  if (mapping) {
    CHAR16* named = nullptr;
    UINTN size = 0;
    if (AppendGrowingText(&named, &size, mapping.Get(), 0) == nullptr ||
        AppendGrowingText(&named, &size, base.Get(), 0) == nullptr)
      return EFI_OUT_OF_RESOURCES;
    base.Reset(named);
  }

  PoolHolder<EFI_FILE_INFO> entry;
  status = ReadFirstDirectoryEntry(FileDirHandle, entry.Receive());
  if (EFI_ERROR(status)) return status;
  // A directory without entries reads nothing at once: its zeroed buffer has Size 0.
  if (entry->Size == 0) return EFI_SUCCESS;
  EFI_SHELL_FILE_INFO* list = nullptr;
  for (BOOLEAN no_more = FALSE; !no_more;) {
    EFI_SHELL_FILE_INFO* item =
        NewFileInfoEntry(base.Get(), EFI_SUCCESS, entry->FileName, nullptr, entry.Get());
    status = item != nullptr ? AppendFileInfoEntry(&list, item) : EFI_OUT_OF_RESOURCES;
    if (EFI_ERROR(status)) {
      FreeFileInfoEntry(item);
      break;
    }
    status = ReadNextDirectoryEntry(FileDirHandle, entry.Get(), &no_more);
    if (EFI_ERROR(status)) break;
    // The read that finds the end frees the buffer itself.
    if (no_more) entry.Release();
  }
  if (EFI_ERROR(status)) {
    FreeWholeList(list);
    return status;
  }
  *FileList = list;
  return EFI_SUCCESS;
}

EFI_STATUS WalkPatternComponents(const CHAR16* PatternRest,
                                 EFI_UNICODE_COLLATION_PROTOCOL* Collation,
                                 SHELL_FILE_HANDLE Directory, EFI_SHELL_FILE_INFO** FileList,
                                 EFI_SHELL_FILE_INFO* Parent, const CHAR16* MapPrefix) {
  if (PatternRest == nullptr || Collation == nullptr || FileList == nullptr)
    return EFI_INVALID_PARAMETER;
  const CHAR16* element_start = PatternRest[0] == u'\\' ? PatternRest + 1 : PatternRest;
  const CHAR16* rest = element_start;
  while (*rest != 0 && *rest != u'\\') ++rest;
  const UINTN element_length = static_cast<UINTN>(rest - element_start);

  if (element_length == 0 && *rest == 0) {
    // The pattern ended with a backslash: it names the directory reached, not its entries.
    if (Parent == nullptr) return EFI_INVALID_PARAMETER;
    EFI_SHELL_FILE_INFO* copy = CopyFileInfoEntry(Parent, TRUE);
    if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
    const EFI_STATUS status = AppendFileInfoEntry(FileList, copy);
    if (EFI_ERROR(status)) FreeFileInfoEntry(copy);
    return status;
  }

  EFI_SHELL_FILE_INFO* listing = nullptr;
  EFI_STATUS status = FindFilesInDir(Directory, &listing);
  if (EFI_ERROR(status)) return status;
  if (listing == nullptr) return EFI_SUCCESS;
  // The listing's entries hold the handles the walk below opened; freeing it closes them.
  ScopeGuard free_listing{[&listing] { FreeFileList(&listing); }};
  PoolHolder<CHAR16> element(WideDuplicateN(element_start, element_length));
  if (!element) return EFI_OUT_OF_RESOURCES;
  const BOOLEAN more_follow = *rest != 0;
  for (EFI_LIST_ENTRY* link = GetFirstNode(HeadOf(listing));
       !EFI_ERROR(status) && !IsListHead(HeadOf(listing), link);
       link = GetNextNode(HeadOf(listing), link)) {
    EFI_SHELL_FILE_INFO* entry = FileInfoOfLink(link);
    if (!Collation->MetaiMatch(Collation, const_cast<CHAR16*>(entry->FileName), element.Get()))
      continue;
    status = GiveMappingName(entry, MapPrefix);
    if (EFI_ERROR(status)) break;
    if (more_follow) {
      // Only a directory can hold the elements that follow; walking into a plain file would
      // fail the whole search.
      if (IsDotOrDotDot(entry->FileName) || !IsDirectoryEntry(entry)) continue;
      entry->Status = OpenFileByName(entry->FullName, &entry->Handle, EFI_FILE_MODE_READ);
      status = entry->Status;
      if (!EFI_ERROR(status))
        status = WalkPatternComponents(rest, Collation, entry->Handle, FileList, entry, MapPrefix);
    } else {
      EFI_SHELL_FILE_INFO* copy = CopyFileInfoEntry(entry, FALSE);
      status = copy != nullptr ? AppendFileInfoEntry(FileList, copy) : EFI_OUT_OF_RESOURCES;
      if (EFI_ERROR(status)) FreeFileInfoEntry(copy);
    }
  }
  return status;
}

EFI_STATUS EFIAPI FindFiles(const CHAR16* FilePattern, EFI_SHELL_FILE_INFO** FileList) {
  if (FilePattern == nullptr || FileList == nullptr || AfterMapping(FilePattern) == nullptr)
    return EFI_INVALID_PARAMETER;
  PoolHolder<CHAR16> pattern(WideDuplicate(FilePattern));
  if (!pattern) return EFI_OUT_OF_RESOURCES;
  NormalizePath(pattern.Get());
  const CHAR16* rest = AfterMapping(pattern.Get());
  PoolHolder<CHAR16> prefix(MapPrefixOf(pattern.Get(), rest));
  if (!prefix) return EFI_OUT_OF_RESOURCES;
  if (SharedUnicodeCollation == nullptr) LocateSharedCollation();

  PoolHolder<EFI_DEVICE_PATH_PROTOCOL> path(GetDevicePathFromFilePath(pattern.Get()));
  if (!path) return EFI_INVALID_PARAMETER;
  SHELL_FILE_HANDLE root = nullptr;
  EFI_STATUS status = OpenRoot(path.Get(), &root);
  if (EFI_ERROR(status)) return status;
  // Matches are gathered apart, so that a failure leaves the caller's list as it was.
  EFI_SHELL_FILE_INFO* found = nullptr;
  status = WalkPatternComponents(rest, SharedUnicodeCollation, root, &found, nullptr, prefix.Get());
  CloseFile(root);
  if (EFI_ERROR(status)) {
    FreeWholeList(found);
    return status;
  }
  return SpliceList(&found, FileList);
}

EFI_STATUS EFIAPI OpenFileList(const CHAR16* Path, UINT64 OpenMode,
                               EFI_SHELL_FILE_INFO** FileList) {
  if (Path == nullptr || FileList == nullptr || *FileList == nullptr) return EFI_INVALID_PARAMETER;
  // Normalized on a copy: the caller's text may be a constant.
  PoolHolder<CHAR16> path(WideDuplicate(Path));
  if (!path) return EFI_OUT_OF_RESOURCES;
  NormalizePath(path.Get());
  const CHAR16* relative = path.Get();
  if (relative[0] == u'.' && relative[1] == u'\\') relative += 2;

  PoolHolder<CHAR16> full;
  if (WideFind(relative, u":") != nullptr) {
    full.Reset(WideDuplicate(relative));
  } else {
    PoolHolder<CHAR16> directory(CopyShellVariable(u"cwd"));
    if (directory) {
      if (relative[0] == u'\\') {
        // Rooted on the current directory's volume.
        CHAR16* colon = WideFind(directory.Get(), u":");
        if (colon != nullptr) colon[1] = 0;
        ++relative;
      }
      CHAR16* joined = nullptr;
      UINTN size = 0;
      if (AppendGrowingText(&joined, &size, directory.Get(), 0) != nullptr && relative[0] != 0 &&
          AppendGrowingText(&joined, &size, relative, 0) == nullptr)
        joined = nullptr;
      full.Reset(joined);
    } else {
      full.Reset(WideDuplicate(relative));
    }
  }
  if (!full) return EFI_OUT_OF_RESOURCES;
  NormalizePath(full.Get());

  EFI_STATUS status = FindFiles(full.Get(), FileList);
  if (EFI_ERROR(status)) return status;
  BOOLEAN opened_any = FALSE;
  for (EFI_LIST_ENTRY* link = GetFirstNode(HeadOf(*FileList)); !IsListHead(HeadOf(*FileList), link);
       link = GetNextNode(HeadOf(*FileList), link)) {
    EFI_SHELL_FILE_INFO* entry = FileInfoOfLink(link);
    if (entry->Status != EFI_SUCCESS || entry->Handle != nullptr) continue;
    entry->Status = OpenFileByName(entry->FullName, &entry->Handle, OpenMode);
    opened_any = TRUE;
  }
  return opened_any ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI RemoveDupInFileList(EFI_SHELL_FILE_INFO** FileList) {
  if (FileList == nullptr || *FileList == nullptr) return EFI_INVALID_PARAMETER;
  EFI_LIST_ENTRY* head = HeadOf(*FileList);
  UINTN count = 0;
  for (EFI_LIST_ENTRY* link = GetFirstNode(head); !IsListHead(head, link);
       link = GetNextNode(head, link))
    ++count;
  if (count < 2) return EFI_SUCCESS;
  // The entries sorted by name and then by place: each run of one name begins with the entry
  // that comes first in the list, and the others go. A list of thousands of files is then n log
  // n comparisons, not one for every pair.
  PoolHolder<LISTED_ENTRY> entries(
      static_cast<LISTED_ENTRY*>(PoolAllocate(count * sizeof(LISTED_ENTRY))));
  if (!entries) {
    RemoveDuplicatesPairwise(head);
    return EFI_SUCCESS;
  }
  UINTN place = 0;
  for (EFI_LIST_ENTRY* link = GetFirstNode(head); !IsListHead(head, link);
       link = GetNextNode(head, link), ++place)
    entries.Get()[place] = {FileInfoOfLink(link), place};
  SortElements(entries.Get(), count, sizeof(LISTED_ENTRY), CompareListedEntries);
  UINTN kept = 0;
  for (UINTN index = 1; index < count; ++index) {
    EFI_SHELL_FILE_INFO* candidate = entries.Get()[index].Info;
    if (CompareTextNoCase(&entries.Get()[kept].Info->FullName, &candidate->FullName) != 0) {
      kept = index;
      continue;
    }
    RemoveEntryList(&candidate->Link);
    FreeFileInfoEntry(candidate);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FreeFileList(EFI_SHELL_FILE_INFO** FileList) {
  if (FileList == nullptr || *FileList == nullptr) return EFI_INVALID_PARAMETER;
  FreeWholeList(*FileList);
  *FileList = nullptr;
  return EFI_SUCCESS;
}

#include "Application/Shell/console/line_completion.h"

#include "Application/Shell/files/file_info_entries.h"
#include "Application/Shell/files/file_lists.h"
#include "Application/Shell/mappings/mappings.h"
#include "kit/list/list.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/path_services.h"

namespace {

constexpr CHAR16 QUOTE = u'"';

EFI_LIST_ENTRY* HeadOf(EFI_SHELL_FILE_INFO* List) { return &List->Link; }

// Whether the line's command word begins with "cd" in either case.
BOOLEAN CommandWordIsCd(const CHAR16* Line, UINTN LineLength) {
  UINTN i = 0;
  while (i < LineLength && Line[i] == u' ') ++i;
  return i + 1 < LineLength && (Line[i] == u'c' || Line[i] == u'C') &&
         (Line[i + 1] == u'd' || Line[i + 1] == u'D');
}

VOID FindWord(const CHAR16* Line, UINTN LineLength, LINE_COMPLETION* Completion) {
  BOOLEAN quoted = FALSE;
  Completion->WordStart = Completion->ReplaceFrom = 0;
  for (UINTN i = 0; i < LineLength; ++i) {
    const CHAR16 c = Line[i];
    if (c == QUOTE) {
      quoted = !quoted;
    } else if (c == u' ' && !quoted) {
      Completion->WordStart = Completion->ReplaceFrom = i + 1;
    } else if (c == u'\\' || c == u':') {
      // After a mapping name, too, the name starts afresh: fs0:ef becomes fs0:efi, keeping the
      // mapping.
      Completion->ReplaceFrom = i + 1;
    }
  }
}

// The length of the part of Directory a word is put after: all of it, or for a word rooted at
// a backslash only the mapping name with its colon, as a rooted path means everywhere else.
UINTN DirectoryPrefixLength(const CHAR16* Directory, BOOLEAN WordIsRooted) {
  const UINTN length = WideLength(Directory);
  if (!WordIsRooted) return length;
  const CHAR16* colon = WideFind(Directory, u":");
  if (colon != nullptr) return static_cast<UINTN>(colon - Directory) + 1;
  // No mapping name to root it on: the directory's own last backslash gives way to the word's.
  return length > 0 && Directory[length - 1] == u'\\' ? length - 1 : length;
}

// The search pattern for the word Line[WordStart, LineLength): a new text the caller frees, or
// NULL when memory runs out. Its size comes from the texts that make it, so no word and no
// current directory is too long for it.
CHAR16* BuildPattern(const CHAR16* Line, UINTN LineLength, UINTN WordStart) {
  const CHAR16* word = Line + WordStart;
  const UINTN word_length = LineLength - WordStart;
  BOOLEAN has_mapping = FALSE;
  UINTN first = word_length;  // the first character of the word that is not a quote
  for (UINTN i = 0; i < word_length; ++i) {
    if (word[i] == u':') has_mapping = TRUE;
    if (word[i] != QUOTE && first == word_length) first = i;
  }
  const CHAR16* directory = has_mapping ? nullptr : GetCurDir(nullptr);
  const UINTN prefix_length =
      directory == nullptr
          ? 0
          : DirectoryPrefixLength(directory, first < word_length && word[first] == u'\\');
  auto* pattern =
      static_cast<CHAR16*>(PoolAllocate((prefix_length + word_length + 2) * sizeof(CHAR16)));
  if (pattern == nullptr) return nullptr;
  UINTN at = 0;
  for (UINTN i = 0; i < prefix_length; ++i) pattern[at++] = directory[i];
  for (UINTN i = 0; i < word_length; ++i)
    if (word[i] != QUOTE) pattern[at++] = word[i];
  pattern[at++] = u'*';
  pattern[at] = 0;
  return pattern;
}

// Unlinks and frees the entries completion never offers.
VOID DropUnwanted(EFI_SHELL_FILE_INFO* List, BOOLEAN DirectoriesOnly) {
  EFI_LIST_ENTRY* head = HeadOf(List);
  for (EFI_LIST_ENTRY* link = GetFirstNode(head); !IsListHead(head, link);) {
    EFI_LIST_ENTRY* next = GetNextNode(head, link);
    EFI_SHELL_FILE_INFO* entry = FileInfoOfLink(link);
    if (IsDotOrDotDot(entry->FileName) ||
        (DirectoriesOnly && EFI_ERROR(CheckPathIsDirectory(entry->FullName)))) {
      RemoveEntryList(link);
      FreeFileInfoEntry(entry);
    }
    link = next;
  }
}

}  // namespace

BOOLEAN StartLineCompletion(const CHAR16* Line, UINTN LineLength, LINE_COMPLETION* Completion) {
  Completion->CompletionList = Completion->CompletionEntry = nullptr;
  FindWord(Line, LineLength, Completion);
  PoolHolder<CHAR16> pattern(BuildPattern(Line, LineLength, Completion->WordStart));
  if (!pattern) return FALSE;
  EFI_SHELL_FILE_INFO* list = nullptr;
  if (EFI_ERROR(FindFiles(pattern.Get(), &list)) || list == nullptr) return FALSE;
  DropUnwanted(list, CommandWordIsCd(Line, LineLength));
  if (IsListEmpty(HeadOf(list))) {
    FreeFileList(&list);
    return FALSE;
  }
  Completion->CompletionList = list;
  Completion->CompletionEntry = FileInfoOfLink(GetFirstNode(HeadOf(list)));
  return TRUE;
}

VOID ShowNextCompletion(LINE_COMPLETION* Completion) {
  if (Completion->CompletionList == nullptr) return;
  EFI_LIST_ENTRY* head = HeadOf(Completion->CompletionList);
  EFI_LIST_ENTRY* next = GetNextNode(head, &Completion->CompletionEntry->Link);
  if (IsListHead(head, next)) next = GetFirstNode(head);
  Completion->CompletionEntry = FileInfoOfLink(next);
}

VOID EndLineCompletion(LINE_COMPLETION* Completion) {
  if (Completion->CompletionList != nullptr) FreeFileList(&Completion->CompletionList);
  Completion->CompletionList = Completion->CompletionEntry = nullptr;
}

UINTN PutCompletionName(const LINE_COMPLETION* Completion, CHAR16* Line, UINTN Limit) {
  const UINTN from = Completion->ReplaceFrom;
  if (Completion->CompletionEntry == nullptr || from > Limit) return 0;
  const CHAR16* name = Completion->CompletionEntry->FileName;
  if (name == nullptr) name = u"";
  const BOOLEAN quoted = WideFind(name, u" ") != nullptr;
  const UINTN room = Limit - from;
  UINTN written = 0;
  if (quoted && written < room) Line[from + written++] = QUOTE;
  for (const CHAR16* c = name; *c != 0 && written < room; ++c) Line[from + written++] = *c;
  if (quoted && written < room) Line[from + written++] = QUOTE;
  Line[from + written] = 0;
  return written;
}

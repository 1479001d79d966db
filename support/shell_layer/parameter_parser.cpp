#include "support/shell_layer/parameter_parser.h"

#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/number_parsing.h"
#include "support/shell_layer/shell_services.h"
#include "support/shell_layer/sorting.h"

namespace {

constexpr UINT64 UNLIMITED_VALUE_WORDS = ~0ULL;
constexpr CHAR16 ESCAPE_CARET = u'^';

BOOLEAN IsOptionSign(CHAR16 Char) { return Char == u'-' || Char == u'/' || Char == u'+'; }

BOOLEAN EqualNoCase(const CHAR16* First, const CHAR16* Second) {
  return CompareTextNoCase(&First, &Second) == 0;
}

// Whether Text begins with Prefix: ordinally, or else without regard to case. The collation
// compares whole texts, so the case-insensitive test goes one character at a time; that needs no
// copy of the prefix and never reads past the end of a shorter Text.
BOOLEAN StartsWithOptionName(const CHAR16* Text, const CHAR16* Prefix) {
  UINTN length = WideLength(Prefix);
  if (WideCompareN(Text, Prefix, length) == 0) return TRUE;
  for (UINTN i = 0; i < length; ++i) {
    if (Text[i] == 0) return FALSE;
    const CHAR16 text_char[] = {Text[i], 0};
    const CHAR16 prefix_char[] = {Prefix[i], 0};
    if (!EqualNoCase(text_char, prefix_char)) return FALSE;
  }
  return TRUE;
}

// An attached-value option is named by a prefix of its word; every other by the whole word.
BOOLEAN NameMatches(const CHAR16* Word, const CHAR16* Name, PARAMETER_KIND Kind) {
  return Kind == PARAM_ATTACHED_VALUE ? StartsWithOptionName(Word, Name) : EqualNoCase(Word, Name);
}

UINT64 ValueWordsOfKind(PARAMETER_KIND Kind) {
  switch (Kind) {
    case PARAM_VALUE:
      return 1;
    case PARAM_TWO_VALUES:
      return 2;
    case PARAM_REST_OF_LINE:
      return UNLIMITED_VALUE_WORDS;
    default:
      return 0;
  }
}

PARSED_PARAMETER* EntryOfLink(const LIST_ENTRY* Link) {
  return const_cast<PARSED_PARAMETER*>(
      RecordFromLink<PARSED_PARAMETER, &PARSED_PARAMETER::Link>(Link));
}

VOID FreeEntry(PARSED_PARAMETER* Entry) {
  PoolFree(Entry->Name);
  PoolFree(Entry->Value);
  PoolFree(Entry);
}

// A new entry owning Name and Value; on failure both are freed and NULL is returned. A NULL
// copy where a text was given counts as a failure.
PARSED_PARAMETER* NewEntry(CHAR16* Name, PARAMETER_KIND Kind, CHAR16* Value, UINT64 Position) {
  auto* entry = static_cast<PARSED_PARAMETER*>(PoolAllocateZeroed(sizeof(PARSED_PARAMETER)));
  if (entry == nullptr) {
    PoolFree(Name);
    PoolFree(Value);
    return nullptr;
  }
  entry->Name = Name;
  entry->Kind = Kind;
  entry->Value = Value;
  entry->Position = Position;
  return entry;
}

// Adds a value word to the entry's Value, after one blank when it has one already.
BOOLEAN AppendValueWord(PARSED_PARAMETER* Entry, const CHAR16* Word) {
  if (Entry->Value == nullptr) {
    Entry->Value = WideDuplicate(Word);
    return Entry->Value != nullptr;
  }
  UINTN length = WideLength(Entry->Value) + 1 + WideLength(Word);
  auto* joined = static_cast<CHAR16*>(PoolAllocate((length + 1) * sizeof(CHAR16)));
  if (joined == nullptr) return FALSE;
  WideCopy(joined, Entry->Value);
  WideAppend(joined, u" ");
  WideAppend(joined, Word);
  PoolFree(Entry->Value);
  Entry->Value = joined;
  return TRUE;
}

// The newest named entry that Key names, or NULL.
const PARSED_PARAMETER* FindNamedParameter(const PARAMETER_LIST* List, const CHAR16* Key) {
  if (List == nullptr || Key == nullptr) return nullptr;
  for (const LIST_ENTRY* node = GetFirstNode(List); !IsListHead(List, node);
       node = GetNextNode(List, node)) {
    const PARSED_PARAMETER* entry = EntryOfLink(node);
    if (entry->Name != nullptr && NameMatches(entry->Name, Key, entry->Kind)) return entry;
  }
  return nullptr;
}

// What one parse has built so far. On failure Discard frees all of it.
struct LIST_BUILDER {
  PARAMETER_LIST* Head = nullptr;
  // An option still collecting value words, not yet in the list.
  PARSED_PARAMETER* Pending = nullptr;
  UINT64 ExpectedValueWords = 0;
  UINT64 NextPosition = 0;

  VOID Insert(PARSED_PARAMETER* Entry) { InsertHeadList(Head, &Entry->Link); }

  VOID InsertPending() {
    if (Pending != nullptr) Insert(Pending);
    Pending = nullptr;
    ExpectedValueWords = 0;
  }

  VOID Discard() {
    if (Pending != nullptr) FreeEntry(Pending);
    Pending = nullptr;
    FreeParameterList(Head);
    Head = nullptr;
  }

  EFI_STATUS AddOption(const CHAR16* Word, PARAMETER_KIND Kind) {
    InsertPending();
    CHAR16* name = WideDuplicate(Word);
    PARSED_PARAMETER* entry =
        name == nullptr ? nullptr : NewEntry(name, Kind, nullptr, NAMED_PARAMETER_POSITION);
    if (entry == nullptr) return EFI_OUT_OF_RESOURCES;
    ExpectedValueWords = ValueWordsOfKind(Kind);
    if (ExpectedValueWords == 0)
      Insert(entry);
    else
      Pending = entry;
    return EFI_SUCCESS;
  }

  EFI_STATUS AddValueWord(const CHAR16* Word) {
    if (!AppendValueWord(Pending, Word)) return EFI_OUT_OF_RESOURCES;
    if (ExpectedValueWords != UNLIMITED_VALUE_WORDS && --ExpectedValueWords == 0) InsertPending();
    return EFI_SUCCESS;
  }

  EFI_STATUS AddPositional(const CHAR16* Word) {
    // A caret before an option sign makes an option-like word positional; the caret goes.
    if (Word[0] == ESCAPE_CARET && IsOptionSign(Word[1])) ++Word;
    CHAR16* value = WideDuplicate(Word);
    PARSED_PARAMETER* entry =
        value == nullptr ? nullptr : NewEntry(nullptr, PARAM_POSITIONAL, value, NextPosition);
    if (entry == nullptr) return EFI_OUT_OF_RESOURCES;
    ++NextPosition;
    Insert(entry);
    return EFI_SUCCESS;
  }
};

}  // namespace

BOOLEAN LooksLikeFlag(const CHAR16* Word, BOOLEAN NumbersAreValues) {
  if (Word == nullptr || !IsOptionSign(Word[0])) return FALSE;
  // "-5" and "+1F" are numbers where the command takes them; Word[1] is at worst the terminator.
  if (NumbersAreValues && Word[0] != u'/' && IsHexDigitChar(Word[1])) return FALSE;
  return TRUE;
}

BOOLEAN MatchParameterName(const CHAR16* Word, const PARAMETER_TABLE_ROW* Table,
                           PARAMETER_KIND* Kind) {
  if (Word == nullptr) return FALSE;
  PARAMETER_KIND kind = PARAM_END;
  if (WideCompare(Word, u"-?") == 0 || WideCompare(Word, u"-b") == 0) {
    kind = PARAM_FLAG;
  } else {
    const PARAMETER_TABLE_ROW* row = Table;
    while (row != nullptr && row->Name != nullptr && row->Kind != PARAM_END &&
           !NameMatches(Word, row->Name, row->Kind))
      ++row;
    if (row == nullptr || row->Name == nullptr || row->Kind == PARAM_END) return FALSE;
    kind = row->Kind;
  }
  if (Kind != nullptr) *Kind = kind;
  return TRUE;
}

EFI_STATUS ParseArgumentVector(const PARAMETER_TABLE_ROW* Table, PARAMETER_LIST** List,
                               CHAR16** ProblemText, BOOLEAN AutoPageBreak, CHAR16** Argv,
                               UINTN Argc, BOOLEAN NumbersAreValues) {
  if (List == nullptr) return EFI_INVALID_PARAMETER;
  *List = nullptr;
  if (Argc == 0) return EFI_SUCCESS;
  if (Argv == nullptr) return EFI_INVALID_PARAMETER;

  LIST_BUILDER builder;
  builder.Head = static_cast<PARAMETER_LIST*>(PoolAllocateZeroed(sizeof(PARAMETER_LIST)));
  if (builder.Head == nullptr) return EFI_OUT_OF_RESOURCES;
  InitializeListHead(builder.Head);

  for (UINTN index = 0; index < Argc; ++index) {
    const CHAR16* word = Argv[index];
    if (word == nullptr) continue;
    EFI_STATUS status;
    PARAMETER_KIND kind;
    if (MatchParameterName(word, Table, &kind)) {
      status = builder.AddOption(word, kind);
    } else if (!LooksLikeFlag(word, NumbersAreValues)) {
      status = builder.ExpectedValueWords != 0 ? builder.AddValueWord(word)
                                               : builder.AddPositional(word);
    } else {
      // An option word that the table does not name, also where a value was expected.
      if (ProblemText != nullptr) *ProblemText = WideDuplicate(word);
      status = EFI_VOLUME_CORRUPTED;
    }
    if (EFI_ERROR(status)) {
      builder.Discard();
      return status;
    }
  }
  builder.InsertPending();

  if (AutoPageBreak && HasParameterFlag(builder.Head, u"-b")) SwitchPageBreak(TRUE);
  *List = builder.Head;
  return EFI_SUCCESS;
}

EFI_STATUS ParseCommandParameters(const PARAMETER_TABLE_ROW* Table, PARAMETER_LIST** List,
                                  CHAR16** ProblemText, BOOLEAN AutoPageBreak,
                                  BOOLEAN NumbersAreValues) {
  CHAR16** argv = nullptr;
  UINTN argc = 0;
  if (BoundParameters != nullptr) {
    argv = BoundParameters->Argv;
    argc = BoundParameters->Argc;
  } else if (OlderInterface != nullptr) {
    argv = OlderInterface->Argv;
    argc = OlderInterface->Argc;
  }
  return ParseArgumentVector(Table, List, ProblemText, AutoPageBreak, argv, argc, NumbersAreValues);
}

BOOLEAN HasParameterFlag(const PARAMETER_LIST* List, const CHAR16* Key) {
  return FindNamedParameter(List, Key) != nullptr;
}

const CHAR16* GetParameterValue(const PARAMETER_LIST* List, const CHAR16* Key) {
  const PARSED_PARAMETER* entry = FindNamedParameter(List, Key);
  if (entry == nullptr) return nullptr;
  // The match guarantees that the word is at least as long as the key.
  if (entry->Kind == PARAM_ATTACHED_VALUE) return entry->Name + WideLength(Key);
  return entry->Value;
}

const CHAR16* GetPositionalParameter(const PARAMETER_LIST* List, UINT64 Position) {
  if (List == nullptr) return nullptr;
  for (const LIST_ENTRY* node = GetFirstNode(List); !IsListHead(List, node);
       node = GetNextNode(List, node)) {
    const PARSED_PARAMETER* entry = EntryOfLink(node);
    if (entry->Name == nullptr && entry->Position == Position) return entry->Value;
  }
  return nullptr;
}

UINT64 CountPositionalParameters(const PARAMETER_LIST* List) {
  if (List == nullptr) return 0;
  UINT64 count = 0;
  for (const LIST_ENTRY* node = GetFirstNode(List); !IsListHead(List, node);
       node = GetNextNode(List, node))
    if (EntryOfLink(node)->Name == nullptr) ++count;
  return count;
}

VOID FreeParameterList(PARAMETER_LIST* List) {
  if (List == nullptr) return;
  while (!IsListEmpty(List)) {
    LIST_ENTRY* node = GetFirstNode(List);
    RemoveEntryList(node);
    FreeEntry(EntryOfLink(node));
  }
  PoolFree(List);
}

BOOLEAN ParseCommandLineOrReport(const PARAMETER_TABLE_ROW* Table, BOOLEAN NumbersAreValues,
                                 EFI_STRING_ID BadArgumentMessage, EFI_HII_HANDLE HiiHandle,
                                 PARAMETER_LIST** List, SHELL_STATUS* Result) {
  CHAR16* problem = nullptr;
  const EFI_STATUS status = ParseCommandParameters(Table, List, &problem, TRUE, NumbersAreValues);
  if (!EFI_ERROR(status)) return TRUE;
  *List = nullptr;
  *Result = SHELL_SUCCESS;
  if (status == EFI_VOLUME_CORRUPTED && problem != nullptr) {
    PrintHiiMessage(-1, -1, nullptr, BadArgumentMessage, HiiHandle,
                    static_cast<const CHAR16*>(problem));
    *Result = SHELL_INVALID_PARAMETER;
  }
  PoolFree(problem);
  return FALSE;
}

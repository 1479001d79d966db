#include "commands/level1/line_matching.h"

#include "kit/memory/pool_holder.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/shared_protocols.h"


BOOLEAN LineMatchStep(LIST_WALKER Walker, const CHAR16* EndWord, const CHAR16* StartWord,
                      const CHAR16* Label, SCRIPT_RECORD* Script, BOOLEAN MoveAfter,
                      BOOLEAN CheckOnly, SCRIPT_LINE* Line, UINT64* Depth) {
  PoolHolder<CHAR16> copy(WideDuplicate(Line->Text != nullptr ? Line->Text : u""));
  if (!copy) return FALSE;
  const CHAR16* word = FirstWordOf(copy.Get());

  if (NamesMatch(word, StartWord))
    ++*Depth;
  else if (NamesMatch(word, EndWord) && *Depth != 0)
    --*Depth;

  const BOOLEAN matched = Label == nullptr ? *Depth == 0 : *Depth == 0 && NamesMatch(word, Label);
  if (matched && !CheckOnly)
    Script->CurrentLine = MoveAfter ? Walker(&Script->Lines, &Line->Link) : &Line->Link;
  return matched;
}

BOOLEAN SeekMatchingLine(LIST_WALKER Walker, const CHAR16* EndWord, const CHAR16* StartWord,
                         const CHAR16* Label, SCRIPT_RECORD* Script, BOOLEAN MoveAfter,
                         BOOLEAN CheckOnly, BOOLEAN Wrap) {
  if (Script == nullptr || Walker == nullptr) return FALSE;
  UINT64 depth = Label == nullptr ? 1 : 0;
  LIST_ENTRY* const lines = &Script->Lines;
  LIST_ENTRY* const calling = Script->CurrentLine;

  for (LIST_ENTRY* link = Walker(lines, calling); link != lines; link = Walker(lines, link)) {
    SCRIPT_LINE* line = RecordFromLink<SCRIPT_LINE, &SCRIPT_LINE::Link>(link);
    if (LineMatchStep(Walker, EndWord, StartWord, Label, Script, MoveAfter, CheckOnly, line,
                      &depth))
      return TRUE;
  }
  if (!Wrap) return FALSE;
  for (LIST_ENTRY* link = Walker(lines, lines); link != lines && link != calling;
       link = Walker(lines, link)) {
    SCRIPT_LINE* line = RecordFromLink<SCRIPT_LINE, &SCRIPT_LINE::Link>(link);
    if (LineMatchStep(Walker, EndWord, StartWord, Label, Script, MoveAfter, CheckOnly, line,
                      &depth))
      return TRUE;
  }
  return FALSE;
}

BOOLEAN IsEdgeSpace(CHAR16 Character) { return Character == u' ' || Character == u'\t'; }

CHAR16* FirstWordOf(CHAR16* Copy) {
  CHAR16* word = Copy;
  while (IsEdgeSpace(*word)) ++word;
  CHAR16* end = word;
  while (*end != 0 && *end != u' ') ++end;
  *end = 0;
  while (end != word && IsEdgeSpace(end[-1])) *--end = 0;
  return word;
}

/*
 * Finds block ends and labels by walking a script's line list. SeekMatchingLine hands each line to
 * LineMatchStep, which updates the caller's depth counter and, on a match, moves
 * Script->CurrentLine. Both passes of a search share that counter, and each word test goes through
 * StatementWordIs, which leaves the line's text untouched.
 */
#include "commands/level1/line_matching.h"

#include "kit/memory/bytes.h"
#include "kit/memory/pool_holder.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/shared_protocols.h"

namespace {

// Labels may be long; the words of statements are short.
constexpr UINTN SHORT_WORD_CHARS = 32;

}  // namespace


BOOLEAN LineMatchStep(LIST_WALKER Walker, const CHAR16* EndWord, const CHAR16* StartWord,
                      const CHAR16* Label, SCRIPT_RECORD* Script, BOOLEAN MoveAfter,
                      BOOLEAN CheckOnly, SCRIPT_LINE* Line, UINT64* Depth) {
  const CHAR16* text = Line->Text != nullptr ? Line->Text : u"";
  // With "if" and "endif", a search from an outer "if" starts at depth 1; a nested "if" makes it
  // 2, its "endif" 1, and the outer "endif" 0, which matches.
  if (StatementWordIs(text, StartWord))
    ++*Depth;
  else if (*Depth != 0 && StatementWordIs(text, EndWord))
    --*Depth;

  const BOOLEAN matched = *Depth == 0 && (Label == nullptr || StatementWordIs(text, Label));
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
  // Passing the head as the position yields the first line in Walker's direction. Stopping at the
  // calling line keeps the second pass off lines already counted in the depth.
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

BOOLEAN StatementWordIs(const CHAR16* Text, const CHAR16* Word) {
  if (Text == nullptr || Word == nullptr) return FALSE;
  const CHAR16* start = Text;
  while (IsEdgeSpace(*start)) ++start;
  // Only a blank ends the word, so "\tendif\t x" is first cut to "endif\t" and then trimmed to
  // "endif", while a tab between two letters stays inside the word.
  const CHAR16* end = start;
  while (*end != 0 && *end != u' ') ++end;
  while (end != start && IsEdgeSpace(end[-1])) --end;
  const UINTN length = static_cast<UINTN>(end - start);
  if (length != WideLength(Word)) return FALSE;

  // The word needs its own terminator to be compared; statement words fit on the stack.
  CHAR16 short_copy[SHORT_WORD_CHARS];
  PoolHolder<CHAR16> long_copy;
  CHAR16* copy = short_copy;
  // A word of 31 characters still fits with its terminator; one of 32 goes to the pool.
  if (length >= SHORT_WORD_CHARS) {
    long_copy.Reset(WideDuplicateN(start, length));
    if (!long_copy) return FALSE;
    copy = long_copy.Get();
  } else {
    CopyBytes(short_copy, start, length * sizeof(CHAR16));
    short_copy[length] = 0;
  }
  return NamesMatch(copy, Word);
}

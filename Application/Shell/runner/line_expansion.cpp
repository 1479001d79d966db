// What the runner does to a line's text before it splits it: aliases and variables.
#include "Application/Shell/runner/command_runner.h"
#include "Application/Shell/environment/shell_aliases.h"
#include "Application/Shell/environment/shell_variables.h"
#include "support/command_registry/script_variables.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/script_stack.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/sorting.h"

namespace {

constexpr const CHAR16* FlowKeywords[] = {u"for", u"endfor", u"if", u"else", u"endif", u"goto"};

UINTN CountOccurrences(const CHAR16* Text, const CHAR16* Pattern) {
  const UINTN step = WideLength(Pattern);
  UINTN count = 0;
  for (const CHAR16* at = WideFind(Text, Pattern); at != nullptr; at = WideFind(at + step, Pattern))
    ++count;
  return count;
}

// Replaces every unescaped Pattern in *Text (a pool text) by Value. The buffer is sized for every
// occurrence being replaced, so the replacement always fits. FALSE when memory runs out; *Text
// is then unchanged.
BOOLEAN ReplaceInText(CHAR16** Text, const CHAR16* Pattern, const CHAR16* Value) {
  const UINTN occurrences = CountOccurrences(*Text, Pattern);
  if (occurrences == 0) return TRUE;
  const UINTN characters = WideLength(*Text) + occurrences * WideLength(Value) + 1;
  auto* result = static_cast<CHAR16*>(PoolAllocate(characters * sizeof(CHAR16)));
  if (result == nullptr) return FALSE;
  if (EFI_ERROR(ReplaceAllOccurrences(*Text, result, characters * sizeof(CHAR16), Pattern, Value,
                                      TRUE, FALSE))) {
    PoolFree(result);
    return FALSE;
  }
  PoolFree(*Text);
  *Text = result;
  return TRUE;
}

// "%" Name "%" as a new text, or NULL.
CHAR16* VariablePattern(const CHAR16* Name) {
  const UINTN length = WideLength(Name) + 2;
  auto* pattern = static_cast<CHAR16*>(PoolAllocate((length + 1) * sizeof(CHAR16)));
  if (pattern == nullptr) return nullptr;
  WideCopy(pattern, u"%");
  WideAppend(pattern, Name);
  WideAppend(pattern, u"%");
  return pattern;
}

// Whether Pattern stands at At, without regard to case.
BOOLEAN PatternAtNoCase(const CHAR16* At, const CHAR16* Pattern, UINTN PatternLength) {
  // Both ends are percent signs, so most places fail before the collation is asked.
  if (At[0] != Pattern[0]) return FALSE;
  for (UINTN i = 1; i < PatternLength; ++i)
    if (At[i] == 0) return FALSE;
  if (At[PatternLength - 1] != Pattern[PatternLength - 1]) return FALSE;
  PoolHolder<CHAR16> candidate(WideDuplicateN(At, PatternLength));
  return candidate && EqualNoCase(candidate.Get(), Pattern);
}

// The unescaped occurrences of Pattern in Text, compared without regard to case.
UINTN CountOccurrencesNoCase(const CHAR16* Text, const CHAR16* Pattern) {
  const UINTN pattern_length = WideLength(Pattern);
  UINTN occurrences = 0;
  for (const CHAR16* at = Text; *at != 0; ++at) {
    const BOOLEAN escaped = at != Text && at[-1] == u'^';
    if (!escaped && PatternAtNoCase(at, Pattern, pattern_length)) {
      ++occurrences;
      at += pattern_length - 1;
    }
  }
  return occurrences;
}

// Replaces every unescaped occurrence of Pattern in *Text, compared without regard to case, by
// Value. FALSE when memory runs out; *Text is then unchanged.
BOOLEAN ReplaceInTextNoCase(CHAR16** Text, const CHAR16* Pattern, const CHAR16* Value) {
  const UINTN pattern_length = WideLength(Pattern);
  const UINTN occurrences = CountOccurrencesNoCase(*Text, Pattern);
  if (occurrences == 0) return TRUE;
  const UINTN characters = WideLength(*Text) + occurrences * WideLength(Value) + 1;
  auto* result = static_cast<CHAR16*>(PoolAllocateZeroed(characters * sizeof(CHAR16)));
  if (result == nullptr) return FALSE;
  CHAR16* to = result;
  for (const CHAR16* at = *Text; *at != 0;) {
    const BOOLEAN escaped = at != *Text && at[-1] == u'^';
    if (!escaped && PatternAtNoCase(at, Pattern, pattern_length)) {
      WideCopy(to, Value);
      to += WideLength(Value);
      at += pattern_length;
      continue;
    }
    *to++ = *at++;
  }
  PoolFree(*Text);
  *Text = result;
  return TRUE;
}

// Replaces the patterns of every variable in the store's order: with Exact the patterns whose
// name matches case included, otherwise those that match without regard to case.
BOOLEAN ExpandNamedVariables(CHAR16** Text, const CHAR16* Names, BOOLEAN Exact) {
  for (const CHAR16* name = Names; *name != 0; name += WideLength(name) + 1) {
    PoolHolder<CHAR16> pattern(VariablePattern(name));
    if (!pattern) return FALSE;
    if (Exact ? WideFind(*Text, pattern.Get()) == nullptr
              : CountOccurrencesNoCase(*Text, pattern.Get()) == 0)
      continue;
    PoolHolder<CHAR16> value(CopyShellVariable(name));
    // A variable that cannot be read leaves its pattern as it is, like one that does not exist.
    if (!value) continue;
    const BOOLEAN replaced = Exact ? ReplaceInText(Text, pattern.Get(), value.Get())
                                   : ReplaceInTextNoCase(Text, pattern.Get(), value.Get());
    if (!replaced) return FALSE;
  }
  return TRUE;
}

// The core reads variables as copies it frees at once, never through GetEnv, whose texts wait
// for the next prompt: a long script has no prompt and would pile them up line after line.
//
// A name that matches exactly wins; a pattern left after that expands when a name matches it
// without regard to case. Scripts write %lasterror% and test it after their tool, and would
// otherwise compare the pattern's own text and never see a failure.
BOOLEAN ExpandShellVariables(CHAR16** Text) {
  // A pattern needs two percent signs; most lines have none, and listing the store is slow.
  const CHAR16* first_percent = WideFind(*Text, u"%");
  if (first_percent == nullptr || WideFind(first_percent + 1, u"%") == nullptr) return TRUE;
  // A store that cannot be listed has nothing to expand; the line runs as written.
  PoolHolder<CHAR16> names(ListShellVariableNames());
  if (!names) return TRUE;
  if (!ExpandNamedVariables(Text, names.Get(), TRUE)) return FALSE;
  if (WideFind(*Text, u"%") == nullptr) return TRUE;
  return ExpandNamedVariables(Text, names.Get(), FALSE);
}

BOOLEAN ExpandLoopVariables(CHAR16** Text) {
  const SCRIPT_RECORD* script = GetCurrentScript();
  if (script == nullptr || script->Variables.ForwardLink == nullptr) return TRUE;
  for (const LIST_ENTRY* link = GetFirstNode(&script->Variables);
       !IsListHead(&script->Variables, link); link = GetNextNode(&script->Variables, link)) {
    const SCRIPT_VARIABLE* variable = RecordFromLink<SCRIPT_VARIABLE, &SCRIPT_VARIABLE::Link>(link);
    if (variable->Name == nullptr || variable->Name[0] == 0 || variable->Value == nullptr) continue;
    if (!ReplaceInText(Text, variable->Name, variable->Value)) return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOLEAN EqualNoCase(const CHAR16* First, const CHAR16* Second) {
  BOOLEAN equal = FALSE;
  if (AsciiDecidesEquality(First, Second, &equal)) return equal;
  return CompareTextNoCase(&First, &Second) == 0;
}

BOOLEAN IsFlowKeyword(const CHAR16* Word) {
  if (Word == nullptr) return FALSE;
  for (const CHAR16* keyword : FlowKeywords)
    if (EqualNoCase(Word, keyword)) return TRUE;
  return FALSE;
}

EFI_STATUS ApplyAliasToFirstWord(CHAR16** Word) {
  if (Word == nullptr || *Word == nullptr) return EFI_INVALID_PARAMETER;
  // A copy the caller owns: see ExpandShellVariables for why not GetAlias.
  CHAR16* command = ReadAliasCommand(*Word, nullptr);
  if (command == nullptr) return EFI_SUCCESS;
  PoolFree(*Word);
  *Word = command;
  return EFI_SUCCESS;
}

BOOLEAN ExpandVariablesOf(CHAR16** Text) {
  // Every pattern holds a percent sign; most lines have none and need no look at the store.
  if (WideFind(*Text, u"%") == nullptr) return TRUE;
  return ExpandShellVariables(Text) && ExpandLoopVariables(Text);
}

CHAR16* ExpandLineVariables(const CHAR16* Line) {
  CHAR16* text = WideDuplicate(Line);
  if (text != nullptr && !ExpandVariablesOf(&text)) {
    PoolFree(text);
    return nullptr;
  }
  return text;
}

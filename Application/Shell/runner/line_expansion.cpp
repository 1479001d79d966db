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

// The core reads variables as copies it frees at once, never through GetEnv, whose texts wait
// for the next prompt: a long script has no prompt and would pile them up line after line.
BOOLEAN ExpandShellVariables(CHAR16** Text) {
  // A store that cannot be listed has nothing to expand; the line runs as written.
  PoolHolder<CHAR16> names(ListShellVariableNames());
  if (!names) return TRUE;
  for (const CHAR16* name = names.Get(); *name != 0; name += WideLength(name) + 1) {
    PoolHolder<CHAR16> pattern(VariablePattern(name));
    if (!pattern) return FALSE;
    if (WideFind(*Text, pattern.Get()) == nullptr) continue;
    PoolHolder<CHAR16> value(CopyShellVariable(name));
    // A variable that cannot be read leaves its pattern as it is, like one that does not exist.
    if (value && !ReplaceInText(Text, pattern.Get(), value.Get())) return FALSE;
  }
  return TRUE;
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

CHAR16* ExpandLineVariables(const CHAR16* Line) {
  CHAR16* text = WideDuplicate(Line);
  // Every pattern holds a percent sign; most lines have none and need no look at the store.
  if (text == nullptr || WideFind(text, u"%") == nullptr) return text;
  if (!ExpandShellVariables(&text) || !ExpandLoopVariables(&text)) {
    PoolFree(text);
    return nullptr;
  }
  return text;
}

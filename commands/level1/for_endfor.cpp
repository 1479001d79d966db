#include "commands/level1/for_endfor.h"

#include "commands/level1/for_items.h"
#include "commands/level1/level1_set.h"
#include "commands/level1/line_matching.h"
#include "commands/level1/loop_variables.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/script_stack.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"

namespace {

constexpr UINTN FIRST_ITEM_WORD = 3;
constexpr UINTN VALUE_TEXT_BYTES = 100;

VOID ReportBadArgumentAtLine(const CHAR16* Word) {
  PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_BAD_ARGUMENT_AT_LINE, ScriptingHiiHandle, Word,
                  ScriptLineForMessage());
}


// The index variable as the `for` line itself writes it, when that is a loop variable that
// exists already: a `for` inside a loop over the same variable. The runner has put the outer
// value in its place among the words, so the name shown is taken from the line. A new text, or
// NULL.
CHAR16* ReusedLoopVariable(const SCRIPT_LINE* Line, LIST_ENTRY* Variables) {
  const CHAR16* at = Line->Text != nullptr ? Line->Text : u"";
  while (IsEdgeSpace(*at)) ++at;
  if (*at == u'@') ++at;
  while (IsEdgeSpace(*at)) ++at;
  while (*at != 0 && *at != u' ') ++at;  // the statement
  while (*at == u' ') ++at;
  const CHAR16* end = at;
  while (*end != 0 && *end != u' ') ++end;
  PoolHolder<CHAR16> word(WideDuplicateN(at, static_cast<UINTN>(end - at)));
  if (!word || !IsIndexVariableName(word.Get()) || !HasScriptVariable(word.Get(), Variables))
    return nullptr;
  return word.Release();
}

// The words from Argv[FIRST_ITEM_WORD] on, one blank between them, as a new text.
CHAR16* JoinRangeWords() {
  UINTN characters = 1;
  for (UINTN i = FIRST_ITEM_WORD; i < BoundParameters->Argc; ++i)
    characters += WideLength(BoundParameters->Argv[i]) + 1;
  auto* text = static_cast<CHAR16*>(PoolAllocateZeroed(characters * sizeof(CHAR16)));
  if (text == nullptr) return nullptr;
  for (UINTN i = FIRST_ITEM_WORD; i < BoundParameters->Argc; ++i) {
    if (i > FIRST_ITEM_WORD) WideAppend(text, u" ");
    WideAppend(text, BoundParameters->Argv[i]);
  }
  return text;
}

// The items of an in loop: each word, or for a word with a wildcard the full name of every file
// it matches (the word itself when it matches none or cannot be opened).
BOOLEAN GatherItems(FOR_ITEM_LIST* Items) {
  for (UINTN i = FIRST_ITEM_WORD; i < BoundParameters->Argc; ++i) {
    const CHAR16* word = BoundParameters->Argv[i];
    EFI_SHELL_FILE_INFO* files = nullptr;
    if (IsForPatternWord(word) && !EFI_ERROR(OpenMatchingFiles(word, EFI_FILE_MODE_READ, &files)) &&
        files != nullptr && !IsListEmpty(&files->Link)) {
      BOOLEAN appended = TRUE;
      for (LIST_ENTRY* link = GetFirstNode(&files->Link); appended && link != &files->Link;
           link = GetNextNode(&files->Link, link)) {
        const auto* file = RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(link);
        appended = AppendForItem(Items, file->FullName != nullptr ? file->FullName : u"");
      }
      CloseMatchingFiles(&files);
      if (!appended) return FALSE;
      continue;
    }
    if (files != nullptr) CloseMatchingFiles(&files);
    if (!AppendForItem(Items, word)) return FALSE;
  }
  return TRUE;
}

// Makes the loop's state from the words of the `for` line and keeps it on Line. Every refusal
// has been reported when the result is not SHELL_SUCCESS.
SHELL_STATUS SetUpLoop(SCRIPT_RECORD* Script, SCRIPT_LINE* Line) {
  if (!SeekMatchingLine(ListNext, u"endfor", u"for", nullptr, Script, TRUE, TRUE, FALSE)) {
    ReportNoMatch(u"EndFor", u"For");
    return SHELL_DEVICE_ERROR;
  }
  const CHAR16* name = BoundParameters->Argv[1];
  // Two loops over one variable would share it, and the inner one's end would take it from the
  // outer one; the line names the variable it reuses.
  PoolHolder<CHAR16> reused(ReusedLoopVariable(Line, &Script->Variables));
  if (reused || !IsIndexVariableName(name)) {
    PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_BAD_INDEX_VARIABLE, ScriptingHiiHandle,
                    reused ? static_cast<const CHAR16*>(reused.Get()) : name);
    return SHELL_INVALID_PARAMETER;
  }

  const CHAR16* form = BoundParameters->Argv[2];
  FOR_LOOP_STATE* state = nullptr;
  if (NamesMatch(form, u"in")) {
    FOR_ITEM_LIST items{};
    if (!GatherItems(&items)) return SHELL_OUT_OF_RESOURCES;
    state = NewInLoopState(name, items);
    FreeForItems(&items);
    if (state == nullptr) return SHELL_OUT_OF_RESOURCES;
  } else if (NamesMatch(form, u"run")) {
    PoolHolder<CHAR16> range(JoinRangeWords());
    if (!range) return SHELL_OUT_OF_RESOURCES;
    state = NewRunLoopState(name);
    if (state == nullptr) return SHELL_OUT_OF_RESOURCES;
    const EFI_STATUS parsed =
        ParseRunRange(range.Get(), &state->Current, &state->End, &state->Step);
    if (EFI_ERROR(parsed)) {
      PoolFree(state);
      if (parsed == EFI_OUT_OF_RESOURCES) return SHELL_OUT_OF_RESOURCES;
      ReportBadArgumentAtLine(range.Get());
      return SHELL_INVALID_PARAMETER;
    }
  } else {
    ReportBadArgumentAtLine(form);
    return SHELL_INVALID_PARAMETER;
  }
  state->RemoveVariableAtEnd = !HasScriptVariable(name, &Script->Variables);
  Line->FlowData = state;
  return SHELL_SUCCESS;
}

// The loop's values are used up: the script goes on after the `endfor`, and the loop's state
// (and the variable, when the loop made it) goes.
SHELL_STATUS EndLoop(SCRIPT_RECORD* Script, SCRIPT_LINE* Line, FOR_LOOP_STATE* State) {
  SHELL_STATUS status = SHELL_SUCCESS;
  Line->FlowData = nullptr;
  if (!SeekMatchingLine(ListNext, u"endfor", u"for", nullptr, Script, TRUE, FALSE, FALSE)) {
    ReportNoMatch(u"EndFor", u"For");
    status = SHELL_DEVICE_ERROR;
  }
  if (State->RemoveVariableAtEnd) DropScriptVariable(State->VariableName, &Script->Variables);
  PoolFree(State);
  return status;
}

}  // namespace

SHELL_STATUS ForCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  if (!ScriptIsRunning()) {
    ReportOutsideScript(u"For");
    return SHELL_UNSUPPORTED;
  }
  SCRIPT_RECORD* script = GetCurrentScript();
  SCRIPT_LINE* line = nullptr;
  if (script != nullptr && script->CurrentLine != nullptr && script->CurrentLine != &script->Lines)
    line = RecordFromLink<SCRIPT_LINE, &SCRIPT_LINE::Link>(script->CurrentLine);
  // Only the set-up reads the words. On a later pass the runner has put the variable's value in
  // its place, and an empty value takes a word away: a loop over one empty item would otherwise
  // fail on its second pass.
  const BOOLEAN running = line != nullptr && line->FlowData != nullptr;
  if (!running && (BoundParameters == nullptr || BoundParameters->Argc <= 3)) {
    PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_TOO_FEW_ARGUMENTS, ScriptingHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  if (line == nullptr) {
    ReportNoMatch(u"EndFor", u"For");
    return SHELL_DEVICE_ERROR;
  }

  BOOLEAN first_pass = FALSE;
  if (!running) {
    first_pass = TRUE;
    const SHELL_STATUS status = SetUpLoop(script, line);
    if (status != SHELL_SUCCESS) return status;
  }
  auto* state = static_cast<FOR_LOOP_STATE*>(line->FlowData);
  // Reached by moving on from the line before, not from its `endfor`: the loop was left by a
  // `goto` and is entered again, so it starts over (a run loop repeats its value).
  if (line->ResetLoop) {
    RestartForItems(state);
    first_pass = TRUE;
    line->ResetLoop = FALSE;
  }

  if (state->Step != 0) {
    if (!first_pass) state->Current += state->Step;
    CHAR16 value[VALUE_TEXT_BYTES / sizeof(CHAR16)];
    FormatWide(value, sizeof(value), u"%Ld", state->Current);
    // A value that cannot be stored leaves the variable as it was for this pass.
    PutScriptVariable(state->VariableName, value, &script->Variables);
    if (RunLoopIsPast(*state)) return EndLoop(script, line, state);
    return SHELL_SUCCESS;
  }
  const CHAR16* item = nullptr;
  if (!TakeNextForItem(state, &item)) return EndLoop(script, line, state);
  PutScriptVariable(state->VariableName, item, &script->Variables);
  return SHELL_SUCCESS;
}

SHELL_STATUS EndforCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  if (!ScriptIsRunning()) {
    ReportOutsideScript(u"EndFor");
    return SHELL_UNSUPPORTED;
  }
  if (BoundParameters != nullptr && BoundParameters->Argc > 1) {
    PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_TOO_MANY_ARGUMENTS, ScriptingHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  // The interpreter runs the `for` line next without marking it reached in sequence, so the
  // loop makes its next pass.
  if (!SeekMatchingLine(ListPrevious, u"for", u"endfor", nullptr, GetCurrentScript(), FALSE, FALSE,
                        FALSE)) {
    ReportNoMatch(u"For", u"EndFor");
    return SHELL_NOT_FOUND;
  }
  return SHELL_SUCCESS;
}

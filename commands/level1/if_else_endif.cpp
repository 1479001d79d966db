/*
 * Decides which lines of a script's conditional block run, by checking that each statement has its
 * partner line and by moving the script's CurrentLine. `if` looks for its `endif`, then gives its
 * words and a table of callbacks to EvaluateIfCondition; a false verdict walks the line list to
 * just past the block's own `else` or `endif`. A true block runs on until it meets `else`, whose
 * handler moves the script to the `endif`. The statements share no state but the script itself.
 */
#include "commands/level1/if_else_endif.h"

#include "Application/Shell/environment/shell_variables.h"
#include "commands/level1/if_condition.h"
#include "commands/level1/level1_set.h"
#include "commands/level1/line_matching.h"
#include "kit/memory/pool_holder.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/script_stack.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/path_services.h"

namespace {

// The count includes the command's own name. It is 0 without bound parameters, so the minimum that
// `if` demands also rules out a null BoundParameters.
UINTN WordCount() { return BoundParameters != nullptr ? BoundParameters->Argc : 0; }

// ---- What a condition asks of the shell ----------------------------------------------------

BOOLEAN FileExists(const CHAR16* Pattern) { return FileExistsByPattern(Pattern) == EFI_SUCCESS; }

BOOLEAN FileAvailable(const CHAR16* Name) { return CheckFileOnSearchPath(Name) == EFI_SUCCESS; }

// A copy freed at once rather than the protocol's GetEnv, whose texts wait for the next prompt:
// a loop in a script has no prompt and would pile one up at every pass.
BOOLEAN ProfileIsListed(const CHAR16* Name) {
  PoolHolder<CHAR16> profiles(CopyShellVariable(u"profiles"));
  return ProfileIsListedIn(profiles.Get(), Name);
}

// Two messages arrive with a NULL Text: the missing `then` needs two names and a line number,
// which ReportNoMatch supplies, and the other has no placeholder. The remaining ids take Text for
// their one %s.
VOID ReportConditionFault(EFI_STRING_ID Id, const CHAR16* Text) {
  switch (Id) {
    case STR_LEVEL1_NO_MATCHING_STATEMENT:
      ReportNoMatch(u"Then", u"If");
      break;
    case STR_LEVEL1_THEN_FOLLOWED:
      PrintHiiMessage(-1, -1, nullptr, Id, ScriptingHiiHandle);
      break;
    default:
      PrintHiiMessage(-1, -1, nullptr, Id, ScriptingHiiHandle, Text);
      break;
  }
}

// The initialisers go by position, and the first three functions share one signature, so swapping
// two of them would still compile.
constexpr CONDITION_SERVICES ShellConditionServices = {FileExists, FileAvailable, ProfileIsListed,
                                                       ReportConditionFault};


}  // namespace

// Depth starts at 1 for the `if` on CurrentLine, since the walk begins on the line after it. For
// the lines if, if, else, endif, else the depth goes 1, 2, 2, 1, 0, and the script continues after
// the second `else`.
BOOLEAN SkipToElseOrEndif(SCRIPT_RECORD* Script) {
  if (Script == nullptr) return FALSE;
  UINT64 depth = 1;
  LIST_ENTRY* const lines = &Script->Lines;
  for (LIST_ENTRY* link = GetNextNode(lines, Script->CurrentLine); link != lines;
       link = GetNextNode(lines, link)) {
    const SCRIPT_LINE* line = RecordFromLink<SCRIPT_LINE, &SCRIPT_LINE::Link>(link);
    const CHAR16* text = line->Text != nullptr ? line->Text : u"";
    // Only the block's own `else` ends it early; that of a nested `if` is passed over.
    if (StatementWordIs(text, u"If"))
      ++depth;
    else if (depth == 1 && StatementWordIs(text, u"else"))
      --depth;
    else if (StatementWordIs(text, u"endif"))
      --depth;
    if (depth == 0) {
      // When the ending line is the last one, the next node is the list head, so CurrentLine may
      // then point at Lines itself.
      Script->CurrentLine = GetNextNode(lines, link);
      return TRUE;
    }
  }
  return FALSE;
}

EFI_STATUS SkipFalseIfBlock(BOOLEAN Result) {
  if (Result) return EFI_SUCCESS;
  return SkipToElseOrEndif(GetCurrentScript()) ? EFI_SUCCESS : EFI_NOT_FOUND;
}

SHELL_STATUS IfCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  // This comes first because ScriptIsRunning reads BoundShell and WordCount reads BoundParameters.
  EnsureShellProtocols();
  PrepareCommandServices();
  if (!ScriptIsRunning()) {
    ReportOutsideScript(u"If");
    return SHELL_UNSUPPORTED;
  }
  if (WordCount() <= 2) {
    PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_TOO_FEW_ARGUMENTS, ScriptingHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  // The block must be closed before anything is evaluated, so that no half-written block runs.
  if (!SeekMatchingLine(ListNext, u"endif", u"if", nullptr, GetCurrentScript(), TRUE, TRUE,
                        FALSE)) {
    ReportNoMatch(u"EnfIf", u"If");
    return SHELL_DEVICE_ERROR;
  }

  const CONDITION_WORDS words{BoundParameters->Argv, BoundParameters->Argc};
  const CONDITION_VERDICT verdict = EvaluateIfCondition(words, ShellConditionServices);
  switch (verdict.Outcome) {
    // A line such as `if /i /s` has three words but no term; returning without a skip lets the
    // block run.
    case CONDITION_NOTHING:
      return SHELL_SUCCESS;
    case CONDITION_MALFORMED:
      return SHELL_INVALID_PARAMETER;
    case CONDITION_NO_MEMORY:
      return SHELL_OUT_OF_RESOURCES;
    case CONDITION_DECIDED:
      break;
  }
  if (EFI_ERROR(SkipFalseIfBlock(verdict.Value))) {
    PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_SYNTAX_AFTER, ScriptingHiiHandle,
                    verdict.DecidingWord);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS ElseCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  // Unlike `if`, this tests the words before the script, so `else x` at the prompt is reported as
  // too many arguments.
  if (WordCount() > 1) {
    PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_TOO_MANY_ARGUMENTS, ScriptingHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  if (!ScriptIsRunning()) {
    ReportOutsideScript(u"Else");
    return SHELL_UNSUPPORTED;
  }
  SCRIPT_RECORD* script = GetCurrentScript();
  // Every `else` between this one and its `if` needs an `if` of its own, so a second `else` of
  // one block finds none.
  if (!SeekMatchingLine(ListPrevious, u"if", u"endif", nullptr, script, FALSE, TRUE, FALSE) ||
      !SeekMatchingLine(ListPrevious, u"if", u"else", nullptr, script, FALSE, TRUE, FALSE)) {
    ReportNoMatch(u"If", u"Else");
    return SHELL_DEVICE_ERROR;
  }
  // Unlike the two checks above, this search passes FALSE as its seventh argument: it is the step
  // that moves the script on to the `endif`, so it comes last.
  if (!SeekMatchingLine(ListNext, u"endif", u"if", nullptr, script, FALSE, FALSE, FALSE)) {
    ReportNoMatch(u"EndIf", u"Else");
    return SHELL_DEVICE_ERROR;
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS EndifCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  if (WordCount() > 1) {
    PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_TOO_MANY_ARGUMENTS, ScriptingHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  if (!ScriptIsRunning()) {
    ReportOutsideScript(u"Endif");
    return SHELL_UNSUPPORTED;
  }
  if (!SeekMatchingLine(ListPrevious, u"if", u"endif", nullptr, GetCurrentScript(), FALSE, TRUE,
                        FALSE)) {
    ReportNoMatch(u"If", u"EndIf");
    return SHELL_DEVICE_ERROR;
  }
  return SHELL_SUCCESS;
}

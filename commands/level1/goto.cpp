/*
 * Carries out a jump to a label in the running script. The handler checks that a script is
 * running, parses its line, builds the label's text with LabelOf and has SeekMatchingLine look for
 * it in the current script. A label that is not found is reported and gives SHELL_NOT_FOUND.
 */
#include "commands/level1/goto.h"

#include "commands/level1/level1_set.h"
#include "commands/level1/line_matching.h"
#include "kit/memory/pool_holder.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/script_stack.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"

namespace {

// ":" and the word, as a label line begins.
CHAR16* LabelOf(const CHAR16* Word) {
  // Counts the ":" but not the terminator, which the allocation adds: "end" gives 4, so 5
  // characters are allocated.
  const UINTN length = 1 + WideLength(Word);
  auto* label = static_cast<CHAR16*>(PoolAllocate((length + 1) * sizeof(CHAR16)));
  if (label == nullptr) return nullptr;
  WideCopy(label, u":");
  WideAppend(label, Word);
  return label;
}

}  // namespace

SHELL_STATUS GotoCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  if (!ScriptIsRunning()) {
    ReportOutsideScript(u"Goto");
    return SHELL_UNSUPPORTED;
  }
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!ParseScriptingCommand(NoOptionTable, &list, &status)) return status;

  // The count includes the command's own name at position 0, so "goto end" gives the 2 that is
  // wanted.
  const UINT64 words = CountPositionalParameters(list);
  if (words > 2) {
    PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_TOO_MANY_ARGUMENTS, ScriptingHiiHandle);
    status = SHELL_INVALID_PARAMETER;
  } else if (words < 2) {
    PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_TOO_FEW_ARGUMENTS, ScriptingHiiHandle);
    status = SHELL_INVALID_PARAMETER;
  } else {
    // The holder keeps the label until this block ends, so the message below can still print it,
    // ":" included.
    PoolHolder<CHAR16> label(LabelOf(GetPositionalParameter(list, 1)));
    if (!label) {
      status = SHELL_OUT_OF_RESOURCES;
    } else if (!SeekMatchingLine(ListNext, u"endfor", u"for", label.Get(), GetCurrentScript(),
                                 FALSE, FALSE, TRUE)) {
      PrintHiiMessage(-1, -1, nullptr, STR_LEVEL1_NO_MATCHING_STATEMENT, ScriptingHiiHandle,
                      static_cast<const CHAR16*>(label.Get()), u"Goto", ScriptLineForMessage());
      status = SHELL_NOT_FOUND;
    }
  }
  // The parameter count errors, a failed allocation and a missing label all set status and fall
  // through to here, so the list is freed on each of them.
  FreeParameterList(list);
  return status;
}

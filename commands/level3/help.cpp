#include "commands/level3/help.h"

#include "commands/level3/level3_set.h"
#include "kit/hii/hii_strings.h"
#include "kit/list/list.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "support/command_registry/command_registry.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"

namespace {

constexpr PARAMETER_TABLE_ROW HelpOptionTable[] = {
    {u"-usage", PARAM_FLAG},   {u"-section", PARAM_REST_OF_LINE},
    {u"-verbose", PARAM_FLAG}, {u"-v", PARAM_FLAG},
    {nullptr, PARAM_END},
};

// What help shows: the manual sections (NULL: the whole page) of the commands Topic matches.
struct HELP_REQUEST {
  const CHAR16* Topic;
  const CHAR16* Sections;
};

BOOLEAN MatchesPattern(const CHAR16* Name, const CHAR16* Pattern) {
  if (SharedUnicodeCollation == nullptr) return NamesMatch(Name, Pattern);
  return SharedUnicodeCollation->MetaiMatch(SharedUnicodeCollation, const_cast<CHAR16*>(Name),
                                            const_cast<CHAR16*>(Pattern));
}

// Without a topic the command list is shown whatever the options say; with one, "-section"
// wins over "-usage", and "-usage" over "-verbose".
HELP_REQUEST ChooseRequest(const PARAMETER_LIST* List) {
  HELP_REQUEST request = {GetPositionalParameter(List, 1), u"NAME"};
  if (request.Topic == nullptr && HasParameterFlag(List, u"-?")) request.Topic = u"help";
  if (request.Topic == nullptr) {
    request.Topic = u"*";
  } else if (HasParameterFlag(List, u"-section")) {
    request.Sections = GetParameterValue(List, u"-section");
  } else if (HasParameterFlag(List, u"-usage")) {
    request.Sections = u"NAME,SYNOPSIS";
  } else if (HasParameterFlag(List, u"-verbose") || HasParameterFlag(List, u"-v")) {
    request.Sections = nullptr;
  }
  return request;
}

VOID ShowSpecialCharacters() {
  PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_SPECIAL_HEADING, InteractiveHiiHandle);
  // The table is text, not a format: its "%" row must print as it stands.
  PoolHolder<CHAR16> table(
      FetchHiiString(InteractiveHiiHandle, STR_INTERACTIVE_SPECIAL_TABLE, nullptr));
  if (table) PrintFormatAt(-1, -1, u"%s", static_cast<const CHAR16*>(table.Get()));
}

// Prints the requested help of one command as its name, a dash and the text without the line
// ends and blanks at its end. FALSE, after saying why, when the command has none.
BOOLEAN ShowCommandHelp(const CHAR16* Name, const CHAR16* Sections) {
  CHAR16* text = nullptr;
  const EFI_STATUS status =
      BoundShell != nullptr ? BoundShell->GetHelpText(Name, Sections, &text) : EFI_UNSUPPORTED;
  PoolHolder<CHAR16> held(text);
  if (EFI_ERROR(status) || text == nullptr) {
    PrintHiiMessage(-1, -1, nullptr,
                    status == EFI_DEVICE_ERROR ? STR_INTERACTIVE_HELP_BAD_FORMAT
                                               : STR_INTERACTIVE_NO_HELP_FOR,
                    InteractiveHiiHandle, Name);
    return FALSE;
  }
  UINTN length = 0;
  while (text[length] != 0) ++length;
  while (length > 0 &&
         (text[length - 1] == u'\r' || text[length - 1] == u'\n' || text[length - 1] == u' '))
    text[--length] = 0;
  PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_HELP_LINE, InteractiveHiiHandle, Name,
                  static_cast<const CHAR16*>(text));
  return TRUE;
}

SHELL_STATUS ShowHelp(const HELP_REQUEST& Request) {
  if (NamesMatch(Request.Topic, u"special")) {
    ShowSpecialCharacters();
    return SHELL_SUCCESS;
  }
  // An alias's command text stands for the alias, so "dir" finds ls.
  const CHAR16* aliased =
      BoundShell != nullptr ? BoundShell->GetAlias(Request.Topic, nullptr) : nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  BOOLEAN found = FALSE;
  const LIST_ENTRY* commands = GetCommandList();
  for (const LIST_ENTRY* link = GetFirstNode(commands); !IsListHead(commands, link);
       link = GetNextNode(commands, link)) {
    const CHAR16* name = RecordFromLink<COMMAND_RECORD, &COMMAND_RECORD::Link>(link)->CommandName;
    if (!MatchesPattern(name, Request.Topic) &&
        (aliased == nullptr || !MatchesPattern(name, aliased)))
      continue;
    if (ShowCommandHelp(name, Request.Sections))
      found = TRUE;
    else
      result = SHELL_NOT_FOUND;
  }
  if (!found && result == SHELL_SUCCESS) {
    PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_NO_HELP_FOR, InteractiveHiiHandle,
                    Request.Topic);
    result = SHELL_NOT_FOUND;
  }
  return result;
}

}  // namespace

SHELL_STATUS HelpCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseInteractiveCommandLine(HelpOptionTable, FALSE, &list, &result)) return result;
  // Two of the three choices of sections together are no conflict: one wins. All three are.
  if (HasParameterFlag(list, u"-usage") && HasParameterFlag(list, u"-section") &&
      (HasParameterFlag(list, u"-verbose") || HasParameterFlag(list, u"-v"))) {
    PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_PARAMETERS_CONFLICT, InteractiveHiiHandle);
    result = SHELL_INVALID_PARAMETER;
  } else if (CountPositionalParameters(list) > 2) {
    PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_TOO_MANY_ARGUMENTS, InteractiveHiiHandle);
    result = SHELL_INVALID_PARAMETER;
  } else {
    result = ShowHelp(ChooseRequest(list));
  }
  FreeParameterList(list);
  return result;
}

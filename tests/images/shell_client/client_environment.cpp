// Shell variables and aliases:
//   getenv NAME|@null                         text, or the list of names for @null
//   setenv NAME VALUE|@null v|nv              status
//   getalias NAME|@null                       text and its volatility; for @null the names
//   setalias COMMAND|@null ALIAS|@null replace|keep v|nv   status
#include "kit/print/console_print.h"
#include "tests/images/shell_client/client.h"

namespace {

// "v" volatile, "nv" non-volatile; anything else is refused before the call.
BOOLEAN ParseVolatile(const CHAR16* Word, BOOLEAN* Volatile) {
  if (WordIs(Word, u"v")) {
    *Volatile = TRUE;
  } else if (WordIs(Word, u"nv")) {
    *Volatile = FALSE;
  } else {
    return FALSE;
  }
  return TRUE;
}

VOID PrintRefused(const CLIENT_CALL& Call, const CHAR16* What) {
  PrintCallHead(Call);
  PrintToConsole(u": %s\n", What);
}

VOID PrintNameList(const CLIENT_CALL& Call, const CHAR16* List) {
  PrintCallHead(Call);
  PrintText(List ? u" =\n" : u" = <null>\n");
  PrintTextList(List);
}

}  // namespace

VOID CallGetEnv(const CLIENT_CALL& Call) {
  const CHAR16* name = TextOrNull(Call.Words[0]);
  const CHAR16* value = Client.Shell->GetEnv(name);
  if (name == nullptr) {
    PrintNameList(Call, value);
  } else {
    PrintCallText(Call, value);
  }
}

VOID CallSetEnv(const CLIENT_CALL& Call) {
  BOOLEAN isVolatile;
  if (!ParseVolatile(Call.Words[2], &isVolatile)) return PrintRefused(Call, u"v or nv expected");
  PrintCallStatus(
      Call, Client.Shell->SetEnv(TextOrNull(Call.Words[0]), TextOrNull(Call.Words[1]), isVolatile));
}

VOID CallGetAlias(const CLIENT_CALL& Call) {
  const CHAR16* name = TextOrNull(Call.Words[0]);
  BOOLEAN isVolatile = FALSE;
  const CHAR16* value = Client.Shell->GetAlias(name, &isVolatile);
  // All alias names come as one text, each name followed by ";".
  if (name == nullptr) return PrintCallText(Call, value);
  PrintCallHead(Call);
  if (value == nullptr) {
    PrintText(u" = <null>\n");
  } else {
    PrintToConsole(u" = %s (%s)\n", value, isVolatile ? u"volatile" : u"non-volatile");
  }
}

VOID CallSetAlias(const CLIENT_CALL& Call) {
  BOOLEAN replace;
  if (WordIs(Call.Words[2], u"replace")) {
    replace = TRUE;
  } else if (WordIs(Call.Words[2], u"keep")) {
    replace = FALSE;
  } else {
    return PrintRefused(Call, u"replace or keep expected");
  }
  BOOLEAN isVolatile;
  if (!ParseVolatile(Call.Words[3], &isVolatile)) return PrintRefused(Call, u"v or nv expected");
  PrintCallStatus(Call, Client.Shell->SetAlias(TextOrNull(Call.Words[0]), TextOrNull(Call.Words[1]),
                                               replace, isVolatile));
}

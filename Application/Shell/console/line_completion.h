// File-name completion for the line editor: TAB finds the files and directories whose names
// begin as the last word of the line does, and each further TAB shows the next of them.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/shell.h"

// One completion, from the first TAB to the first other key.
struct LINE_COMPLETION {
  EFI_SHELL_FILE_INFO* CompletionList;   // owned; NULL while no completion runs
  EFI_SHELL_FILE_INFO* CompletionEntry;  // the entry on show, one of CompletionList's
  UINTN WordStart;                       // where the word being completed starts in the line
  UINTN ReplaceFrom;                     // where the name of an entry goes in the line
};

// Finds what the last word of Line (LineLength characters) can become: the word is what follows
// the last blank outside double quotes, and its name part what follows its last backslash or
// colon. A word with a mapping name is looked for as it stands; any other under the current
// directory, or, when it starts with a backslash, from the root of the current directory's
// mapping. Double quotes are not part of the name. "." and ".." never come back, and after a
// command word that starts with "cd" (either case) nothing but directories. TRUE with the first
// entry on show when anything was found; FALSE, with nothing held, when nothing was or the
// search failed.
BOOLEAN StartLineCompletion(const CHAR16* Line, UINTN LineLength, LINE_COMPLETION* Completion);
// Shows the next entry; after the last, the first again.
VOID ShowNextCompletion(LINE_COMPLETION* Completion);
// Frees the list; the completion holds nothing afterwards. Nothing held does nothing.
VOID EndLineCompletion(LINE_COMPLETION* Completion);
// Writes the name of the entry on show into Line from ReplaceFrom, between double quotes when it
// holds a blank, cut so that the line holds at most Limit characters, and ends the line right
// after it; the characters behind the new end are left for the caller to clear. Returns the
// characters written.
UINTN PutCompletionName(const LINE_COMPLETION* Completion, CHAR16* Line, UINTN Limit);

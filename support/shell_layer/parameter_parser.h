// The command-line parameter parser. A command describes its options in a static table; the
// parser sorts the running command's words into named parameters (with their value words) and
// positional words, and the command queries the list by name or by position.
//
// Every table also accepts "-?" and "-b" (exactly so: "-B" only when the table names it); with
// automatic page break "-b" turns the console's page break on. An option sign ("-", "/", "+")
// starts an option word; a caret before it ("^-x") makes the word positional, without the caret.
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"
#include "uefi/protocol/hii.h"
#include "uefi/protocol/shell.h"

enum PARAMETER_KIND : UINT32 {
  PARAM_FLAG = 0,            // option without value
  PARAM_VALUE = 1,           // option followed by one value word
  PARAM_POSITIONAL = 2,      // a positional word; the parser's own kind, never in a table
  PARAM_ATTACHED_VALUE = 3,  // option matched as a prefix of its word, the rest is the value
  PARAM_TWO_VALUES = 4,      // option followed by two value words
  PARAM_REST_OF_LINE = 5,    // option followed by every word up to the next option
  PARAM_END = 6,             // the end row of a table
};

// One row of a command's option table. A table ends with {nullptr, PARAM_END}.
struct PARAMETER_TABLE_ROW {
  const CHAR16* Name;  // the option with its sign, as typed: "-sfo", "/b", "+a"
  PARAMETER_KIND Kind;
};

// The table of the commands that have no options of their own: only "-?" and "-b" pass.
inline constexpr PARAMETER_TABLE_ROW NoOptionTable[] = {{nullptr, PARAM_END}};

inline constexpr UINT64 NAMED_PARAMETER_POSITION = ~0ULL;

// One entry of a parsed command line. The entry owns Name and Value.
struct PARSED_PARAMETER {
  LIST_ENTRY Link;
  // The whole word as the user typed it (an attached value included); NULL for a positional
  // word.
  CHAR16* Name;
  PARAMETER_KIND Kind;
  // PARAM_VALUE: the value word; PARAM_TWO_VALUES and PARAM_REST_OF_LINE: the value words joined
  // by one blank; positional: the word. NULL for flags, attached values, and options that got no
  // value word.
  CHAR16* Value;
  // Positional words count from 0, the command name; named parameters hold
  // NAMED_PARAMETER_POSITION.
  UINT64 Position;
};

// A list head of PARSED_PARAMETER entries, newest first: the entries run in reverse command-line
// order, so a query finds the last occurrence of an option first.
typedef LIST_ENTRY PARAMETER_LIST;

// Parses the running command's argument vector (that of the bound parameters instance, else
// that of the earlier shell's interface) with ParseArgumentVector. With no bound vector the line
// reads as empty.
EFI_STATUS ParseCommandParameters(const PARAMETER_TABLE_ROW* Table, PARAMETER_LIST** List,
                                  CHAR16** ProblemText, BOOLEAN AutoPageBreak,
                                  BOOLEAN NumbersAreValues);

// Parses Argc words of Argv (NULL words are skipped) against Table.
//   EFI_SUCCESS: *List is the new list, or NULL for Argc 0.
//   EFI_VOLUME_CORRUPTED: a word looks like an option and names no row; *List is NULL and
//     *ProblemText (when ProblemText is given) a pool copy of the word, which the caller frees;
//     NULL when that copy could not be made.
//   EFI_OUT_OF_RESOURCES: *List is NULL.
//   EFI_INVALID_PARAMETER: List is NULL, or Argv is NULL while Argc is not 0.
// ProblemText is written only for EFI_VOLUME_CORRUPTED, so callers set it to NULL first.
// NumbersAreValues: "-5" and "+1F" (a sign and a hexadecimal digit) are ordinary words unless
// the table names them. A NULL Table is a table with only the end row.
EFI_STATUS ParseArgumentVector(const PARAMETER_TABLE_ROW* Table, PARAMETER_LIST** List,
                               CHAR16** ProblemText, BOOLEAN AutoPageBreak, CHAR16** Argv,
                               UINTN Argc, BOOLEAN NumbersAreValues);

// Whether a named parameter matches Key (FALSE for a NULL list or key). Names compare without
// regard to case; an attached-value entry matches a key that is a prefix of its word.
BOOLEAN HasParameterFlag(const PARAMETER_LIST* List, const CHAR16* Key);
// The value of the newest named parameter matching Key: for an attached value the rest of its
// word after the key (empty, never NULL, when nothing was attached). NULL for a NULL list or
// key, no match, or an option without value. The text belongs to the list.
const CHAR16* GetParameterValue(const PARAMETER_LIST* List, const CHAR16* Key);
// The positional word at Position (0 is the command name), or NULL. The text belongs to the list.
const CHAR16* GetPositionalParameter(const PARAMETER_LIST* List, UINT64 Position);
// The positional words, the command name included; 0 for a NULL list.
UINT64 CountPositionalParameters(const PARAMETER_LIST* List);
// Frees every entry with its texts, then the head. NULL is ignored.
VOID FreeParameterList(PARAMETER_LIST* List);

// The parser's two word tests. MatchParameterName: whether Word names "-?", "-b" or a row of
// Table (the first matching row gives *Kind). LooksLikeFlag: whether Word begins with an option
// sign.
BOOLEAN MatchParameterName(const CHAR16* Word, const PARAMETER_TABLE_ROW* Table,
                           PARAMETER_KIND* Kind);
BOOLEAN LooksLikeFlag(const CHAR16* Word, BOOLEAN NumbersAreValues);

// The start a command set's handlers share, after EnsureShellProtocols: parses the running
// command's words against Table with automatic page break. TRUE when the command goes on, with
// *List the parsed words (freed by the caller with FreeParameterList). FALSE when it ends here
// with *Result: SHELL_INVALID_PARAMETER after BadArgumentMessage of HiiHandle (its "%s" the word)
// for a word that names no option, SHELL_SUCCESS with nothing printed for any other failure.
BOOLEAN ParseCommandLineOrReport(const PARAMETER_TABLE_ROW* Table, BOOLEAN NumbersAreValues,
                                 EFI_STRING_ID BadArgumentMessage, EFI_HII_HANDLE HiiHandle,
                                 PARAMETER_LIST** List, SHELL_STATUS* Result);

// The condition language of `if`: terms over the words of the `if` line, joined by "and" and
// "or" from left to right without precedence, ended by "then".
//
//   if [/i] [/s] [not] exist name | exist(pattern) | isint(text) | available(file)
//      | profile(name) | left operator right  [and|or ...] then
//
// Operands are plain words or efierror(n), pierror(n), oemerror(n); operators are gt lt eq ==
// ne ge le and the unsigned ugt ult uge ule. Two numbers (decimal, or hexadecimal as the number
// parser reads them) compare as numbers unless "/s" is given; "/i" makes texts compare without
// regard to case. Keywords are prefix tests: "existing(x)" reads as "exist" followed by "ing(x)".
//
// Nothing here touches the script or the firmware's files: what a term asks of the world (does
// a file exist, is a profile listed) and every message go through CONDITION_SERVICES, so the
// language can be evaluated anywhere the words can be given.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/hii.h"

// The word that ends a term.
enum ConditionJoiner : UINT8 {
  CONDITION_OR = 0,
  CONDITION_AND = 1,
  CONDITION_THEN = 2,
  CONDITION_NONE = 3,  // before the first term, or no joiner found
};

// The relation of a comparison term; the last four are the unsigned forms of GT, LT, GE, LE.
enum CompareOperator : UINT8 {
  COMPARE_GT = 0,
  COMPARE_LT = 1,
  COMPARE_EQ = 2,  // "eq" and "=="
  COMPARE_NE = 3,
  COMPARE_GE = 4,
  COMPARE_LE = 5,
  COMPARE_UGT = 6,
  COMPARE_ULT = 7,
  COMPARE_UGE = 8,
  COMPARE_ULE = 9,
};

// The words of the `if` line, Argv[0] the command's name.
struct CONDITION_WORDS {
  CHAR16* const* Argv;
  UINTN Argc;
};

struct CONDITION_SERVICES {
  // At least one file matches Pattern (wildcards allowed).
  BOOLEAN (*FileExists)(const CHAR16* Pattern);
  // A file (not a directory) of that name is found, at that path or along "path".
  BOOLEAN (*FileAvailable)(const CHAR16* Name);
  // Name is one of the shell's profiles.
  BOOLEAN (*ProfileListed)(const CHAR16* Name);
  // Prints the level-1 message Id. Text is its argument for STR_LEVEL1_SYNTAX_AFTER_ANALYZING,
  // STR_LEVEL1_NO_BINARY_OPERATOR and STR_LEVEL1_SYNTAX_AFTER_STATEMENT; NULL for
  // STR_LEVEL1_THEN_FOLLOWED and for STR_LEVEL1_NO_MATCHING_STATEMENT, whose texts (the missing
  // "Then" of an "If") and line number the printer supplies.
  VOID (*Report)(EFI_STRING_ID Id, const CHAR16* Text);
};

// Condition flags of one `if` run.
struct CONDITION_FLAGS {
  BOOLEAN CaseInsensitive;  // "/i"
  BOOLEAN StringCompare;    // "/s"
};

enum CONDITION_OUTCOME : UINT8 {
  CONDITION_DECIDED,    // Value holds; DecidingWord is what a failed skip of the block names
  CONDITION_NOTHING,    // the line held no term and no "then" (only the switches): the block runs
  CONDITION_MALFORMED,  // reported through Report; nothing may move
  CONDITION_NO_MEMORY,  // a text could not be cut out; nothing reported, nothing may move
};

struct CONDITION_VERDICT {
  CONDITION_OUTCOME Outcome;
  BOOLEAN Value;
  const CHAR16* DecidingWord;  // one of the words, for the message when the block cannot be skipped
};

// Evaluates the whole condition of the `if` line Words, from the switches on, stopping at the
// first term that decides it (TRUE before "or", FALSE before "and") or at "then". A "then" must
// be the last word. Faults of the terms after the deciding one are not looked at.
//
// A line whose last term is followed by "and" or "or" and then nothing lacks its "then" as much
// as one that ends after the term, and is refused alike, rather than running its block on
// whatever the terms before gave.
CONDITION_VERDICT EvaluateIfCondition(const CONDITION_WORDS& Words,
                                      const CONDITION_SERVICES& Services);

// "/i" and "/s" among Argv 1, Argv 2 and (when there is one after it) Argv 3, in either order;
// *Start receives the index of the condition's first word.
CONDITION_FLAGS ReadConditionSwitches(const CONDITION_WORDS& Words, UINTN* Start);

// From Argv[Start] on, the first word that equals "or", "and" or "then" (without regard to case):
// *EndIndex receives the index before it and *Joiner its kind. FALSE, *Joiner CONDITION_NONE and
// *EndIndex untouched, when none follows.
BOOLEAN FindNextJoiner(const CONDITION_WORDS& Words, UINTN Start, UINTN* EndIndex,
                       ConditionJoiner* Joiner);

// Evaluates the term Argv[Start] to Argv[End] (End is the word before its joiner, so Argv[End + 1]
// exists) and folds it into *Result by the joiner before it. EFI_INVALID_PARAMETER when the term
// is malformed (reported; *Result unchanged), EFI_OUT_OF_RESOURCES when a text cannot be cut out.
EFI_STATUS EvaluateConditionTerm(const CONDITION_WORDS& Words, BOOLEAN* Result, UINTN Start,
                                 UINTN End, ConditionJoiner PreviousJoiner,
                                 const CONDITION_FLAGS& Flags, const CONDITION_SERVICES& Services);

// Whether Left Operator Right holds: as signed or unsigned 64-bit numbers when both are numbers
// and StringCompare is off, otherwise as texts (without regard to case with CaseInsensitive).
BOOLEAN CompareConditionOperands(const CHAR16* Left, const CHAR16* Right, CompareOperator Operator,
                                 BOOLEAN CaseInsensitive, BOOLEAN StringCompare);

// TRUE when *Cursor begins with Word (compared without regard to case over Word's length); the
// cursor then stands past the word and the blanks after it. FALSE leaves it alone.
BOOLEAN TakeKeyword(const CHAR16** Cursor, const CHAR16* Word);

// Whether Name stands in Profiles (the value of "profiles") between two semicolons:
// ";Driver1;Debug1;" lists Debug1, and not Debug.
BOOLEAN ProfileIsListedIn(const CHAR16* Profiles, const CHAR16* Name);

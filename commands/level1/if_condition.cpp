#include "commands/level1/if_condition.h"

#include "commands/level1/level1_set.h"
#include "kit/memory/pool_holder.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/number_parsing.h"
#include "support/shell_layer/sorting.h"

namespace {

constexpr CHAR16 BLANK = u' ';

struct JOINER_WORD {
  const CHAR16* Word;
  ConditionJoiner Joiner;
};
constexpr JOINER_WORD JOINER_WORDS[] = {
    {u"or", CONDITION_OR}, {u"and", CONDITION_AND}, {u"then", CONDITION_THEN}};

// In the order they are tried: each is a prefix test, so the order decides what "gtx" or
// "==" followed by more means.
struct OPERATOR_WORD {
  const CHAR16* Word;
  CompareOperator Operator;
};
constexpr OPERATOR_WORD OPERATOR_WORDS[] = {
    {u"gt", COMPARE_GT},   {u"lt", COMPARE_LT},   {u"eq", COMPARE_EQ},   {u"ne", COMPARE_NE},
    {u"ge", COMPARE_GE},   {u"le", COMPARE_LE},   {u"==", COMPARE_EQ},   {u"ugt", COMPARE_UGT},
    {u"ult", COMPARE_ULT}, {u"uge", COMPARE_UGE}, {u"ule", COMPARE_ULE},
};

// The status encodings a script compares "Lasterror"-like texts with: an EFI error has the top
// bit set, a PI error also bit 61, an OEM error bit 62. Tested in this order.
constexpr UINT64 TOP_BIT = 1ULL << 63;
struct ERROR_KEYWORD {
  const CHAR16* Word;
  UINT64 Bits;
};
constexpr ERROR_KEYWORD ERROR_KEYWORDS[] = {{u"efierror", TOP_BIT},
                                            {u"pierror", TOP_BIT | (1ULL << 61)},
                                            {u"oemerror", TOP_BIT | (1ULL << 62)}};

// "0x" and sixteen hexadecimal digits, with room to spare.
constexpr UINTN ERROR_OPERAND_CHARS = 24;
// The longest keyword TakeKeyword is asked for, and then some.
constexpr UINTN KEYWORD_CHARS = 16;

enum CUT_RESULT : UINT8 { CUT_DONE, CUT_MALFORMED, CUT_NO_MEMORY };

// The text between a "(" at Cursor and a ")" that ends the word, as a new text.
CUT_RESULT CutParenthesised(const CHAR16* Cursor, PoolHolder<CHAR16>* Text) {
  const UINTN length = WideLength(Cursor);
  if (length < 2 || Cursor[0] != u'(' || Cursor[length - 1] != u')') return CUT_MALFORMED;
  Text->Reset(WideDuplicateN(Cursor + 1, length - 2));
  return *Text ? CUT_DONE : CUT_NO_MEMORY;
}

// A number as a condition reads it. A lone "-" is no number, though the number parser lets it
// pass as 0: it would otherwise equal 1 (the negated all-ones of an empty text).
BOOLEAN IsConditionNumber(const CHAR16* Text) {
  if (!IsValidNumberText(Text, FALSE, FALSE)) return FALSE;
  return Text[0] != u'-' || IsValidNumberText(Text + 1, FALSE, FALSE);
}

UINT64 ConditionNumberValue(const CHAR16* Text) {
  if (Text[0] == u'-') return 0 - ParseNumberAuto(Text + 1);
  return ParseNumberAuto(Text);
}

enum OPERAND_RESULT : UINT8 { OPERAND_PLAIN, OPERAND_MADE, OPERAND_MALFORMED, OPERAND_NO_MEMORY };

// An operand written as efierror(n), pierror(n) or oemerror(n): OPERAND_MADE with its text in
// Buffer; OPERAND_PLAIN when the word is none of them; OPERAND_MALFORMED (reported) when the
// parenthesis or the number is missing.
OPERAND_RESULT ErrorCodeOperand(const CHAR16* Word, CHAR16 (&Buffer)[ERROR_OPERAND_CHARS],
                                const CONDITION_SERVICES& Services) {
  for (const ERROR_KEYWORD& keyword : ERROR_KEYWORDS) {
    const CHAR16* cursor = Word;
    if (!TakeKeyword(&cursor, keyword.Word)) continue;
    const CHAR16* close = cursor[0] == u'(' ? WideFind(cursor, u")") : nullptr;
    if (close == nullptr) {
      Services.Report(STR_LEVEL1_SYNTAX_AFTER_ANALYZING, keyword.Word);
      return OPERAND_MALFORMED;
    }
    PoolHolder<CHAR16> number(WideDuplicateN(cursor + 1, static_cast<UINTN>(close - cursor - 1)));
    if (!number) return OPERAND_NO_MEMORY;
    if (!IsValidNumberText(number.Get(), FALSE, FALSE)) {
      Services.Report(STR_LEVEL1_SYNTAX_AFTER_ANALYZING, keyword.Word);
      return OPERAND_MALFORMED;
    }
    FormatWide(Buffer, sizeof(Buffer), u"0x%Lx", ParseNumberAuto(number.Get()) | keyword.Bits);
    return OPERAND_MADE;
  }
  return OPERAND_PLAIN;
}

// The parenthesised forms: the keyword has been taken and Cursor stands after it. The value of
// the form is Test of the text in the parentheses.
EFI_STATUS ParenthesisedTerm(const CHAR16* Cursor, BOOLEAN (*Test)(const CHAR16*),
                             const CHAR16* Name, BOOLEAN* Value,
                             const CONDITION_SERVICES& Services) {
  PoolHolder<CHAR16> text;
  switch (CutParenthesised(Cursor, &text)) {
    case CUT_NO_MEMORY:
      return EFI_OUT_OF_RESOURCES;
    case CUT_MALFORMED:
      Services.Report(STR_LEVEL1_SYNTAX_AFTER_ANALYZING, Name);
      return EFI_INVALID_PARAMETER;
    case CUT_DONE:
      break;
  }
  *Value = Test(text.Get());
  return EFI_SUCCESS;
}

BOOLEAN IsIntegerText(const CHAR16* Text) { return IsValidNumberText(Text, FALSE, FALSE); }

// The comparison term Argv[Start] Argv[Start + 1] Argv[Start + 2]; Start + 2 <= End.
EFI_STATUS ComparisonTerm(const CONDITION_WORDS& Words, UINTN Start, UINTN End,
                          const CONDITION_FLAGS& Flags, const CONDITION_SERVICES& Services,
                          BOOLEAN* Value) {
  EFI_STATUS status = EFI_SUCCESS;
  CHAR16 left_buffer[ERROR_OPERAND_CHARS];
  CHAR16 right_buffer[ERROR_OPERAND_CHARS];
  const CHAR16* left = nullptr;
  const CHAR16* right = nullptr;

  // Each part is checked even after another failed, so that one line shows all its faults.
  switch (ErrorCodeOperand(Words.Argv[Start], left_buffer, Services)) {
    case OPERAND_MADE:
      left = left_buffer;
      break;
    case OPERAND_PLAIN:
      if (End - Start + 1 > 3) {
        Services.Report(STR_LEVEL1_SYNTAX_AFTER_STATEMENT, Words.Argv[Start + 2]);
        status = EFI_INVALID_PARAMETER;
      } else {
        left = Words.Argv[Start];
      }
      break;
    case OPERAND_MALFORMED:
      status = EFI_INVALID_PARAMETER;
      break;
    case OPERAND_NO_MEMORY:
      return EFI_OUT_OF_RESOURCES;
  }

  BOOLEAN have_operator = FALSE;
  CompareOperator relation = COMPARE_EQ;
  for (const OPERATOR_WORD& row : OPERATOR_WORDS) {
    const CHAR16* cursor = Words.Argv[Start + 1];
    if (TakeKeyword(&cursor, row.Word)) {
      relation = row.Operator;
      have_operator = TRUE;
      break;
    }
  }
  if (!have_operator) {
    Services.Report(STR_LEVEL1_NO_BINARY_OPERATOR, Words.Argv[Start + 1]);
    status = EFI_INVALID_PARAMETER;
  }

  switch (ErrorCodeOperand(Words.Argv[Start + 2], right_buffer, Services)) {
    case OPERAND_MADE:
      right = right_buffer;
      break;
    case OPERAND_PLAIN:
      right = Words.Argv[Start + 2];
      break;
    case OPERAND_MALFORMED:
      status = EFI_INVALID_PARAMETER;
      break;
    case OPERAND_NO_MEMORY:
      return EFI_OUT_OF_RESOURCES;
  }

  if (status == EFI_SUCCESS)
    *Value =
        CompareConditionOperands(left, right, relation, Flags.CaseInsensitive, Flags.StringCompare);
  return status;
}

}  // namespace

BOOLEAN TakeKeyword(const CHAR16** Cursor, const CHAR16* Word) {
  const UINTN length = WideLength(Word);
  if (length == 0 || length >= KEYWORD_CHARS) return FALSE;
  CHAR16 prefix[KEYWORD_CHARS];
  for (UINTN i = 0; i < length; ++i) {
    if ((*Cursor)[i] == 0) return FALSE;
    prefix[i] = (*Cursor)[i];
  }
  prefix[length] = 0;
  if (!NamesMatch(prefix, Word)) return FALSE;
  const CHAR16* after = *Cursor + length;
  while (*after == BLANK) ++after;
  *Cursor = after;
  return TRUE;
}

BOOLEAN ProfileIsListedIn(const CHAR16* Profiles, const CHAR16* Name) {
  if (Profiles == nullptr || Name == nullptr || Name[0] == 0) return FALSE;
  const UINTN length = WideLength(Name);
  // Every name of the list, not only where the text first occurs: ";Debug1x;Debug1;" lists
  // Debug1 though its first occurrence is inside another name.
  for (const CHAR16* mark = WideFind(Profiles, u";"); mark != nullptr;
       mark = WideFind(mark + 1, u";")) {
    const CHAR16* name = mark + 1;
    if (WideCompareN(name, Name, length) == 0 && name[length] == u';') return TRUE;
  }
  return FALSE;
}

BOOLEAN CompareConditionOperands(const CHAR16* Left, const CHAR16* Right, CompareOperator Operator,
                                 BOOLEAN CaseInsensitive, BOOLEAN StringCompare) {
  if (!StringCompare && IsConditionNumber(Left) && IsConditionNumber(Right)) {
    const UINT64 left = ConditionNumberValue(Left);
    const UINT64 right = ConditionNumberValue(Right);
    const INT64 signed_left = static_cast<INT64>(left);
    const INT64 signed_right = static_cast<INT64>(right);
    switch (Operator) {
      case COMPARE_GT:
        return signed_left > signed_right;
      case COMPARE_LT:
        return signed_left < signed_right;
      case COMPARE_GE:
        return signed_left >= signed_right;
      case COMPARE_LE:
        return signed_left <= signed_right;
      case COMPARE_UGT:
        return left > right;
      case COMPARE_ULT:
        return left < right;
      case COMPARE_UGE:
        return left >= right;
      case COMPARE_ULE:
        return left <= right;
      case COMPARE_EQ:
        return left == right;
      case COMPARE_NE:
        return left != right;
    }
    return FALSE;
  }
  const INT64 order =
      CaseInsensitive ? CompareTextNoCase(&Left, &Right) : CompareTextExact(&Left, &Right);
  switch (Operator) {
    case COMPARE_GT:
    case COMPARE_UGT:
      return order > 0;
    case COMPARE_LT:
    case COMPARE_ULT:
      return order < 0;
    case COMPARE_EQ:
      return order == 0;
    case COMPARE_NE:
      return order != 0;
    case COMPARE_GE:
    case COMPARE_UGE:
      return order >= 0;
    case COMPARE_LE:
    case COMPARE_ULE:
      return order <= 0;
  }
  return FALSE;
}

CONDITION_FLAGS ReadConditionSwitches(const CONDITION_WORDS& Words, UINTN* Start) {
  CONDITION_FLAGS flags{FALSE, FALSE};
  *Start = 1;
  if (Words.Argc < 2) return flags;
  // The switches stand before the condition, in either order, so only the first words count.
  const UINTN last = Words.Argc > 3 ? 3 : Words.Argc - 1;
  auto among_first = [&](const CHAR16* Switch) -> BOOLEAN {
    for (UINTN i = 1; i <= last; ++i)
      if (NamesMatch(Words.Argv[i], Switch)) return TRUE;
    return FALSE;
  };
  if (among_first(u"/i")) {
    flags.CaseInsensitive = TRUE;
    ++*Start;
  }
  if (among_first(u"/s")) {
    flags.StringCompare = TRUE;
    ++*Start;
  }
  return flags;
}

BOOLEAN FindNextJoiner(const CONDITION_WORDS& Words, UINTN Start, UINTN* EndIndex,
                       ConditionJoiner* Joiner) {
  *Joiner = CONDITION_NONE;
  // Argv[0] is the command's name, never a joiner; starting after it keeps *EndIndex a word.
  for (UINTN i = Start > 1 ? Start : 1; i < Words.Argc; ++i) {
    for (const JOINER_WORD& row : JOINER_WORDS) {
      if (NamesMatch(Words.Argv[i], row.Word)) {
        *EndIndex = i - 1;
        *Joiner = row.Joiner;
        return TRUE;
      }
    }
  }
  return FALSE;
}

EFI_STATUS EvaluateConditionTerm(const CONDITION_WORDS& Words, BOOLEAN* Result, UINTN Start,
                                 UINTN End, ConditionJoiner PreviousJoiner,
                                 const CONDITION_FLAGS& Flags, const CONDITION_SERVICES& Services) {
  if (Start > End + 1 || End + 1 >= Words.Argc) return EFI_INVALID_PARAMETER;
  BOOLEAN negate = FALSE;
  BOOLEAN value = FALSE;
  EFI_STATUS status = EFI_SUCCESS;

  const CHAR16* cursor = Words.Argv[Start];
  // Whatever follows "not" in its own word is dropped; the term goes on with the next word.
  if (TakeKeyword(&cursor, u"not")) {
    negate = TRUE;
    ++Start;
    cursor = Words.Argv[Start];
  }
  // The word after "not" may be the joiner itself: then the term is empty.
  const UINTN words = Start <= End ? End - Start + 1 : 0;

  if (TakeKeyword(&cursor, u"isint")) {
    status = ParenthesisedTerm(cursor, IsIntegerText, u"isint", &value, Services);
  } else if (TakeKeyword(&cursor, u"exists") || TakeKeyword(&cursor, u"exist")) {
    if (cursor[0] == 0 && words == 2) {
      value = Services.FileExists(Words.Argv[Start + 1]);
    } else {
      status = ParenthesisedTerm(cursor, Services.FileExists, u"exist(s)", &value, Services);
    }
  } else if (TakeKeyword(&cursor, u"available")) {
    status = ParenthesisedTerm(cursor, Services.FileAvailable, u"available", &value, Services);
  } else if (TakeKeyword(&cursor, u"profile")) {
    status = ParenthesisedTerm(cursor, Services.ProfileListed, u"profile", &value, Services);
  } else if (words < 3) {
    Services.Report(STR_LEVEL1_SYNTAX_AFTER_ANALYZING, Words.Argv[Start]);
    status = EFI_INVALID_PARAMETER;
  } else {
    status = ComparisonTerm(Words, Start, End, Flags, Services, &value);
  }
  if (status != EFI_SUCCESS) return status;

  if (negate) value = !value;
  switch (PreviousJoiner) {
    case CONDITION_AND:
      *Result = *Result && value;
      break;
    case CONDITION_OR:
      *Result = *Result || value;
      break;
    default:
      *Result = value;
      break;
  }
  return EFI_SUCCESS;
}

CONDITION_VERDICT EvaluateIfCondition(const CONDITION_WORDS& Words,
                                      const CONDITION_SERVICES& Services) {
  UINTN index = 1;
  const CONDITION_FLAGS flags = ReadConditionSwitches(Words, &index);
  BOOLEAN result = FALSE;
  ConditionJoiner joiner = CONDITION_NONE;
  BOOLEAN evaluated = FALSE;

  while (index < Words.Argc) {
    const CHAR16* word = Words.Argv[index];
    if (NamesMatch(word, u"then")) {
      if (index + 1 < Words.Argc) {
        Services.Report(STR_LEVEL1_THEN_FOLLOWED, nullptr);
        return {CONDITION_MALFORMED, FALSE, nullptr};
      }
      return {CONDITION_DECIDED, result, word};
    }
    const ConditionJoiner previous = joiner;
    UINTN end = index;
    if (!FindNextJoiner(Words, index, &end, &joiner)) {
      Services.Report(STR_LEVEL1_NO_MATCHING_STATEMENT, nullptr);
      return {CONDITION_MALFORMED, FALSE, nullptr};
    }
    const EFI_STATUS status =
        EvaluateConditionTerm(Words, &result, index, end, previous, flags, Services);
    if (status == EFI_OUT_OF_RESOURCES) return {CONDITION_NO_MEMORY, FALSE, nullptr};
    if (status != EFI_SUCCESS) return {CONDITION_MALFORMED, FALSE, nullptr};
    evaluated = TRUE;
    // Left to right, and final as soon as the next joiner cannot change it.
    if ((joiner == CONDITION_OR && result) || (joiner == CONDITION_AND && !result))
      return {CONDITION_DECIDED, result, word};
    index = end;
    if (joiner == CONDITION_OR || joiner == CONDITION_AND) ++index;
    ++index;
  }
  if (evaluated) {
    Services.Report(STR_LEVEL1_NO_MATCHING_STATEMENT, nullptr);
    return {CONDITION_MALFORMED, FALSE, nullptr};
  }
  return {CONDITION_NOTHING, FALSE, nullptr};
}

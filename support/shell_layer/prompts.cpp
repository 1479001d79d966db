#include "support/shell_layer/prompts.h"

#include "kit/hii/hii_strings.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "support/shell_layer/growing_text.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/number_parsing.h"
#include "uefi/protocol/simple_text_input.h"

namespace {

struct ACCEPTED_LETTER {
  CHAR16 Letter;  // upper case; its lower case is accepted as well
  ASK_ANSWER Answer;
};

constexpr ACCEPTED_LETTER YES_NO_LETTERS[] = {{u'Y', ANSWER_YES}, {u'N', ANSWER_NO}};
constexpr ACCEPTED_LETTER YES_NO_CANCEL_LETTERS[] = {
    {u'Y', ANSWER_YES}, {u'N', ANSWER_NO}, {u'C', ANSWER_CANCEL}};
constexpr ACCEPTED_LETTER YES_NO_ALL_CANCEL_LETTERS[] = {
    {u'Y', ANSWER_YES}, {u'N', ANSWER_NO}, {u'A', ANSWER_ALL}, {u'C', ANSWER_CANCEL}};
constexpr ACCEPTED_LETTER QUIT_LETTERS[] = {{u'Q', ANSWER_QUIT}};

enum QUESTION_END {
  END_AT_LETTER,      // an accepted letter answers; other keys are ignored
  END_AFTER_ONE_KEY,  // the first key answers: its letter's answer, else OtherKeys
  END_AT_ENTER,       // Enter answers OtherKeys; the keys before it may make up a text
};

struct QUESTION_RULE {
  QUESTION_END End;
  const ACCEPTED_LETTER* Letters;
  UINTN LetterCount;
  ASK_ANSWER OtherKeys;
  BOOLEAN EchoesKeys;
  BOOLEAN CollectsText;
};

template <UINTN N>
constexpr QUESTION_RULE LetterRule(const ACCEPTED_LETTER (&Letters)[N]) {
  return {END_AT_LETTER, Letters, N, ANSWER_PENDING, TRUE, FALSE};
}

// Indexed by ASK_KIND.
constexpr QUESTION_RULE QUESTION_RULES[] = {
    LetterRule(YES_NO_LETTERS),
    LetterRule(YES_NO_CANCEL_LETTERS),
    {END_AT_ENTER, nullptr, 0, ANSWER_CONTINUE, TRUE, TRUE},
    {END_AFTER_ONE_KEY, QUIT_LETTERS, 1, ANSWER_CONTINUE, TRUE, FALSE},
    LetterRule(YES_NO_ALL_CANCEL_LETTERS),
    {END_AT_ENTER, nullptr, 0, ANSWER_CONTINUE, TRUE, FALSE},
    {END_AFTER_ONE_KEY, nullptr, 0, ANSWER_CONTINUE, FALSE, FALSE},
};
static_assert(sizeof(QUESTION_RULES) / sizeof(QUESTION_RULES[0]) == ASK_ANY_KEY + 1,
              "one rule per kind");

const ACCEPTED_LETTER* FindLetter(const QUESTION_RULE& Rule, CHAR16 Char) {
  for (UINTN i = 0; i < Rule.LetterCount; ++i)
    if (UpcaseAsciiLetter(Char) == Rule.Letters[i].Letter) return &Rule.Letters[i];
  return nullptr;
}

// The next key of the console input. A read that finds no key (the wait ended for another
// reason) is not a key and must not be echoed or answer anything, so it waits again; any other
// failure ends the question, as a console input at its end must not keep it waiting for ever.
EFI_STATUS ReadOneKey(EFI_INPUT_KEY* Key) {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* input = gST->ConIn;
  for (;;) {
    UINTN index = 0;
    EFI_STATUS status = gBS->WaitForEvent(1, &input->WaitForKey, &index);
    if (EFI_ERROR(status)) return status;
    *Key = {};
    status = input->ReadKeyStroke(input, Key);
    if (status != EFI_NOT_READY) return status;
  }
}

// The free text typed so far. Once memory has run out the text stays lost: what came after the
// failure is not the whole answer either.
struct TYPED_TEXT {
  CHAR16* Text = nullptr;
  UINTN Size = 0;
  BOOLEAN Lost = FALSE;
  ~TYPED_TEXT() { PoolFree(Text); }
  VOID Append(CHAR16 Char) {
    if (Lost || Char == 0) return;
    const CHAR16 piece[] = {Char, 0};
    if (AppendGrowingText(&Text, &Size, piece, 1) == nullptr) Lost = TRUE;
  }
};

// Reads keys as the rule says until the question is answered. The status is that of the last
// key read.
EFI_STATUS RunQuestion(const QUESTION_RULE& Rule, ASK_ANSWER* Answer, TYPED_TEXT* Typed) {
  for (;;) {
    EFI_INPUT_KEY key{};
    const EFI_STATUS status = ReadOneKey(&key);
    if (EFI_ERROR(status)) return status;
    const CHAR16 c = key.UnicodeChar;
    if (Rule.EchoesKeys) PrintFormatAt(-1, -1, u"%c", c);
    const ACCEPTED_LETTER* letter = FindLetter(Rule, c);
    switch (Rule.End) {
      case END_AT_LETTER:
        if (letter == nullptr) continue;
        *Answer = letter->Answer;
        return status;
      case END_AFTER_ONE_KEY:
        *Answer = letter != nullptr ? letter->Answer : Rule.OtherKeys;
        return status;
      case END_AT_ENTER:
        if (c != CHAR_CARRIAGE_RETURN) {
          if (Rule.CollectsText) Typed->Append(c);
          continue;
        }
        *Answer = Rule.OtherKeys;
        return status;
    }
  }
}

}  // namespace

EFI_STATUS AskUser(ASK_KIND Kind, const CHAR16* Prompt, VOID** Response) {
  if (Response != nullptr) *Response = nullptr;
  // The answer block is had first, so a question that could not be answered is never shown.
  PoolHolder<ASK_ANSWER> answer;
  if (Kind != ASK_FREE_TEXT) {
    answer.Reset(static_cast<ASK_ANSWER*>(PoolAllocateZeroed(sizeof(ASK_ANSWER))));
    if (!answer) return EFI_OUT_OF_RESOURCES;
    *answer.Get() = ANSWER_PENDING;
  }
  // The question is the asking command's own text, so its colour markers act.
  if (Prompt != nullptr) PrintMarkedText(-1, -1, Prompt);

  EFI_STATUS status = EFI_UNSUPPORTED;
  ASK_ANSWER given = ANSWER_PENDING;
  TYPED_TEXT typed;
  const bool has_input = gST != nullptr && gBS != nullptr && gST->ConIn != nullptr;
  if (Kind <= ASK_ANY_KEY && has_input) {
    status = RunQuestion(QUESTION_RULES[Kind], &given, &typed);
    if (!EFI_ERROR(status) && typed.Lost) status = EFI_OUT_OF_RESOURCES;
  }

  // Only an answered question hands anything out: a caller that looks at the answer without the
  // status must not read a half-typed text or a pending block as an answer.
  if (!EFI_ERROR(status) && Response != nullptr) {
    if (Kind == ASK_FREE_TEXT) {
      *Response = typed.Text;
      typed.Text = nullptr;
    } else {
      *answer.Get() = given;
      *Response = answer.Release();
    }
  }
  PrintFormatAt(-1, -1, u"\r\n");
  return status;
}

EFI_STATUS AskUserHii(ASK_KIND Kind, EFI_STRING_ID StringId, EFI_HII_HANDLE HiiHandle,
                      VOID** Response) {
  PoolHolder<CHAR16> prompt(FetchHiiString(HiiHandle, StringId, nullptr));
  return AskUser(Kind, prompt.Get(), Response);
}

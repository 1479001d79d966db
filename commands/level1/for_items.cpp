/*
 * Gathers the items of an in loop, builds the state blocks of both loop forms, and reads and tests
 * run ranges. Items collect in a growing buffer through AppendForItem; NewInLoopState then copies
 * them, with the variable name, into one block that TakeNextForItem walks by moving Cursor. A run
 * state starts with its name only and takes its numbers from ParseRunRange, after which
 * RunLoopIsPast tells when to stop. Step tells the forms apart: it is 0 in the in form, so a range
 * with step 0 is refused.
 */
#include "commands/level1/for_items.h"

#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/number_parsing.h"

namespace {

constexpr CHAR16 BLANK = u' ';
constexpr UINTN LOOP_BOUND_CHARS = 6;
constexpr UINTN FIRST_ITEM_LIST_BYTES = 64;

// The block of a state with Characters of text after its fields.
FOR_LOOP_STATE* NewLoopState(UINTN Characters) {
  // Zeroed memory matters: Step 0 is the in form's mark, and a NULL Cursor makes TakeNextForItem
  // refuse a run state.
  auto* state = static_cast<FOR_LOOP_STATE*>(
      PoolAllocateZeroed(sizeof(FOR_LOOP_STATE) + Characters * sizeof(CHAR16)));
  if (state != nullptr) state->Signature = FOR_LOOP_SIGNATURE;
  return state;
}

CHAR16* TextsOf(FOR_LOOP_STATE* State) { return reinterpret_cast<CHAR16*>(State + 1); }

const CHAR16* SkipBlanks(const CHAR16* Text) {
  while (*Text == BLANK) ++Text;
  return Text;
}

// The next blank at or after Text, or its end.
const CHAR16* NextBlank(const CHAR16* Text) {
  while (*Text != 0 && *Text != BLANK) ++Text;
  return Text;
}

// One bound of a range, from Text up to the next blank. Beyond its shape it must be a number:
// the number reader gives all ones for a word that is none ("1O", a letter O for a zero), and a
// loop would then quietly count to -1.
BOOLEAN ReadLoopBound(const CHAR16* Text, INT64* Value) {
  if (!LooksLikeLoopBound(Text)) return FALSE;
  const BOOLEAN negative = Text[0] == u'-';
  // The sign is taken off here and put back at the end; the shape test has already made sure that
  // a digit follows it.
  const CHAR16* digits = negative ? Text + 1 : Text;
  if (!IsValidNumberText(digits, FALSE, TRUE)) return FALSE;
  const INT64 magnitude = static_cast<INT64>(ParseNumberAuto(digits));
  *Value = negative ? -magnitude : magnitude;
  return TRUE;
}

}  // namespace

BOOLEAN AppendForItem(FOR_ITEM_LIST* Items, const CHAR16* Item) {
  const UINTN length = WideLength(Item);
  // In bytes, with the new terminator. With 30 characters in use, a five-letter item needs (30 + 5
  // + 1) * 2 = 72 bytes, so a 64-byte buffer doubles to 128.
  const UINTN needed = (Items->Length + length + 1) * sizeof(CHAR16);
  if (needed > Items->TrackedSize) {
    UINTN size = Items->TrackedSize != 0 ? Items->TrackedSize : FIRST_ITEM_LIST_BYTES;
    while (size < needed) size *= 2;
    auto* grown = static_cast<CHAR16*>(PoolResize(Items->Text, Items->TrackedSize, size));
    if (grown == nullptr) {
      // Items->Text still holds the old buffer here, because the result went to a separate pointer
      // first.
      FreeForItems(Items);
      return FALSE;
    }
    Items->Text = grown;
    Items->TrackedSize = size;
  }
  CopyBytes(Items->Text + Items->Length, Item, length * sizeof(CHAR16));
  Items->Length += length;
  Items->Text[Items->Length++] = 0;
  return TRUE;
}

VOID FreeForItems(FOR_ITEM_LIST* Items) {
  PoolFree(Items->Text);
  *Items = FOR_ITEM_LIST{};
}

BOOLEAN IsForPatternWord(const CHAR16* Word) {
  for (const CHAR16* at = Word; *at != 0; ++at)
    if (*at == u'*' || *at == u'?' || *at == u'[' || *at == u']') return TRUE;
  return FALSE;
}

BOOLEAN IsIndexVariableName(const CHAR16* Word) {
  if (Word == nullptr || Word[0] != u'%') return FALSE;
  const CHAR16 letter = Word[1];
  const BOOLEAN is_letter =
      (letter >= u'a' && letter <= u'z') || (letter >= u'A' && letter <= u'Z');
  return is_letter && Word[2] == 0;
}

FOR_LOOP_STATE* NewInLoopState(const CHAR16* VariableName, const FOR_ITEM_LIST& Items) {
  const UINTN name_length = WideLength(VariableName);
  // Items.Length already counts the items' terminators, so only the name's is added: "a" and "bc"
  // take 5 characters, "%a" 3 more.
  FOR_LOOP_STATE* state = NewLoopState(Items.Length + name_length + 1);
  if (state == nullptr) return nullptr;
  CHAR16* texts = TextsOf(state);
  CopyBytes(texts, Items.Text, Items.Length * sizeof(CHAR16));
  state->Cursor = texts;
  state->ItemsEnd = texts + Items.Length;
  // The name starts where the items end, so a Cursor that has reached ItemsEnd points at the name.
  // The bound check in TakeNextForItem keeps it from being handed out as an item.
  state->VariableName = state->ItemsEnd;
  CopyBytes(state->VariableName, VariableName, (name_length + 1) * sizeof(CHAR16));
  return state;
}

FOR_LOOP_STATE* NewRunLoopState(const CHAR16* VariableName) {
  const UINTN name_length = WideLength(VariableName);
  FOR_LOOP_STATE* state = NewLoopState(name_length + 1);
  if (state == nullptr) return nullptr;
  state->VariableName = TextsOf(state);
  CopyBytes(state->VariableName, VariableName, (name_length + 1) * sizeof(CHAR16));
  return state;
}

BOOLEAN TakeNextForItem(FOR_LOOP_STATE* State, const CHAR16** Item) {
  if (State->Cursor == nullptr || State->Cursor >= State->ItemsEnd) return FALSE;
  *Item = State->Cursor;
  // The extra one steps over the terminator, so even an empty item moves the cursor on.
  State->Cursor += WideLength(State->Cursor) + 1;
  return TRUE;
}

VOID RestartForItems(FOR_LOOP_STATE* State) {
  // In a run state the text after the fields is the variable name, so its Cursor must stay NULL.
  if (State->Step == 0) State->Cursor = TextsOf(State);
}

BOOLEAN LooksLikeLoopBound(const CHAR16* Text) {
  if (Text == nullptr || Text[0] == 0) return FALSE;
  // The sign does not count towards the six characters: "-123456" passes, "1234567" does not.
  if (Text[0] == u'-') ++Text;
  if (!IsDecimalDigitChar(Text[0])) return FALSE;
  return static_cast<UINTN>(NextBlank(Text) - Text) <= LOOP_BOUND_CHARS;
}

EFI_STATUS ParseRunRange(const CHAR16* Range, INT64* Current, INT64* End, INT64* Step) {
  if (Range == nullptr || Range[0] != u'(') return EFI_INVALID_PARAMETER;
  const CHAR16* close = WideFind(Range, u")");
  if (close == nullptr || *SkipBlanks(close + 1) != 0) return EFI_INVALID_PARAMETER;
  // The bounds are read up to the ")" only: a copy cut there keeps each reader inside them.
  CHAR16* inside = WideDuplicateN(Range + 1, static_cast<UINTN>(close - Range - 1));
  if (inside == nullptr) return EFI_OUT_OF_RESOURCES;

  BOOLEAN good = FALSE;
  INT64 current = 0, end = 0, step = 0;
  const CHAR16* at = SkipBlanks(inside);
  if (ReadLoopBound(at, &current)) {
    at = SkipBlanks(NextBlank(at));
    if (*at != 0 && ReadLoopBound(at, &end)) {
      // Stands unless a third word overwrites it. "(3 3)" gets -1 and still makes one pass, since
      // 3 is not below 3.
      step = current < end ? 1 : -1;
      at = SkipBlanks(NextBlank(at));
      if (*at == 0) {
        good = TRUE;
      } else if (ReadLoopBound(at, &step) && *NextBlank(at) == 0) {
        good = step != 0;
      }
    }
  }
  PoolFree(inside);
  if (!good) return EFI_INVALID_PARAMETER;
  *Current = current;
  *End = end;
  *Step = step;
  return EFI_SUCCESS;
}

BOOLEAN RunLoopIsPast(const FOR_LOOP_STATE& State) {
  // Strict comparisons keep End in the loop: with End 6 and Step 2, 6 is not past but 7 is. A step
  // that points away from End, as in "(1 5 -1)", is past at once.
  return (State.Step > 0 && State.Current > State.End) ||
         (State.Step < 0 && State.Current < State.End);
}

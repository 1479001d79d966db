// What a `for` line loops over, and the state a running loop keeps on its line:
//
//   for %a in word ...               one pass per item; a word with a wildcard stands for the
//                                    files it matches (for_endfor.cpp expands it)
//   for %a run (start end [step])    counts from start to end by step, end included
//
// Nothing here touches a script or the firmware, so the lists and ranges can be checked on
// their own.
#pragma once
#include "uefi/base.h"

// "SFIs" in memory order.
inline constexpr UINT32 FOR_LOOP_SIGNATURE = 0x73494653;

// One running loop: a single pool block, owned by the `for` line's FlowData, that holds its
// texts after the fields.
struct FOR_LOOP_STATE {
  UINT32 Signature;      // FOR_LOOP_SIGNATURE
  INT64 Current;         // run form: the value of this pass
  INT64 End;             // run form: the end value, included in the loop
  INT64 Step;            // run form: the step; 0 marks the in form
  CHAR16* VariableName;  // the index variable's name ("%a"), in this block
  // In form: the next item; ItemsEnd when no item is left.
  CHAR16* Cursor;
  // In form: past the last item. The items stand one after another, each ending in its own
  // terminator, so an item may be empty or hold any character, quotes included.
  CHAR16* ItemsEnd;
  BOOLEAN RemoveVariableAtEnd;  // the variable did not exist when the loop was set up
  // The texts follow: in form the items, then the variable name; run form the name only.
};

// The items of an in loop while they are gathered: each item followed by its terminator.
struct FOR_ITEM_LIST {
  CHAR16* Text;       // pool, or NULL before the first item
  UINTN Length;       // characters in use, terminators included
  UINTN TrackedSize;  // bytes of Text's buffer
};

// Appends Item (which may be empty) to Items. FALSE when memory runs out; the list is then freed
// and empty.
BOOLEAN AppendForItem(FOR_ITEM_LIST* Items, const CHAR16* Item);
VOID FreeForItems(FOR_ITEM_LIST* Items);

// Whether a word of an in list is a file pattern: it holds "*", "?", "[" or "]".
BOOLEAN IsForPatternWord(const CHAR16* Word);

// Whether Word names an index variable: "%" and one ASCII letter.
BOOLEAN IsIndexVariableName(const CHAR16* Word);

// A new state of an in loop over Items (its cursor at the first), or of a run loop (Current,
// End and Step 0 until the range is read into them). NULL when memory runs out.
FOR_LOOP_STATE* NewInLoopState(const CHAR16* VariableName, const FOR_ITEM_LIST& Items);
FOR_LOOP_STATE* NewRunLoopState(const CHAR16* VariableName);

// In form: *Item receives the next item (in the state's block) and the cursor moves past it.
// FALSE when no item is left.
BOOLEAN TakeNextForItem(FOR_LOOP_STATE* State, const CHAR16** Item);
// In form: back to the first item.
VOID RestartForItems(FOR_LOOP_STATE* State);

// The shape of one bound of a run range: an optional "-", a decimal digit, and a first word of
// at most six characters.
BOOLEAN LooksLikeLoopBound(const CHAR16* Text);

// Reads "(start end [step])", with only blanks after the ")": start and end, and step, each a
// number (decimal, or hexadecimal as the number parser reads it) of that shape. Without a step
// it is 1 upwards and -1 otherwise (also when start equals end). EFI_INVALID_PARAMETER, nothing
// written, for anything else: a bound that is no number, a step of 0 (such a loop would never
// end), a blank after the step. EFI_OUT_OF_RESOURCES when memory runs out.
EFI_STATUS ParseRunRange(const CHAR16* Range, INT64* Current, INT64* End, INT64* Step);

// Whether a run loop's Current has gone past End in the direction of its Step.
BOOLEAN RunLoopIsPast(const FOR_LOOP_STATE& State);

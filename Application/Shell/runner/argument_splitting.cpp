#include "Application/Shell/runner/argument_splitting.h"

#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"

namespace {

constexpr CHAR16 BLANK = u' ';
constexpr CHAR16 QUOTE = u'"';
constexpr CHAR16 CARET = u'^';

// One word as it stands in the line, before its carets are resolved.
struct ARGUMENT_SPAN {
  const CHAR16* Typed;  // where the word begins, its opening quote included
  const CHAR16* Start;  // the characters that make the argument: [Start, End)
  const CHAR16* End;
  const CHAR16* Next;  // where the walk goes on
  bool Quoted;         // ^" is resolved in it; otherwise ^^
};

// The closing quote of a quoted word whose text starts at At, or NULL when it is never closed.
const CHAR16* FindClosingQuote(const CHAR16* At) {
  while (*At != 0) {
    if (*At == CARET && At[1] == QUOTE) {
      At += 2;
    } else if (*At == QUOTE) {
      return At;
    } else {
      ++At;
    }
  }
  return nullptr;
}

// False when only blanks are left.
bool ScanArgument(const CHAR16* At, ARGUMENT_SPAN* Span) {
  while (*At == BLANK) ++At;
  if (*At == 0) return false;
  Span->Typed = At;
  if (*At == QUOTE) {
    Span->Quoted = true;
    const CHAR16* closing = FindClosingQuote(At + 1);
    if (closing != nullptr) {
      Span->Start = At + 1;
      Span->End = closing;
      Span->Next = closing + 1;  // a word glued to the closing quote is the next word
    } else {
      Span->Start = At;
      Span->End = At + WideLength(At);
      Span->Next = Span->End;
    }
    return true;
  }
  Span->Quoted = false;
  Span->Start = At;
  while (*At != 0 && *At != BLANK) ++At;
  Span->End = At;
  Span->Next = *At == BLANK ? At + 1 : At;
  return true;
}

// The span's characters once its escapes are resolved.
UINTN ResolvedLength(const ARGUMENT_SPAN& Span) {
  const CHAR16 escaped = Span.Quoted ? QUOTE : CARET;
  UINTN length = 0;
  for (const CHAR16* at = Span.Start; at < Span.End; ++at, ++length)
    if (*at == CARET && at + 1 < Span.End && at[1] == escaped) ++at;
  return length;
}

// Copies the span with its escapes resolved into Destination (Capacity characters, terminator
// included, at least 1).
VOID CopyResolved(const ARGUMENT_SPAN& Span, CHAR16* Destination, UINTN Capacity) {
  const CHAR16 escaped = Span.Quoted ? QUOTE : CARET;
  UINTN length = 0;
  for (const CHAR16* at = Span.Start; at < Span.End && length + 1 < Capacity; ++at) {
    if (*at == CARET && at + 1 < Span.End && at[1] == escaped) ++at;
    Destination[length++] = *at;
  }
  Destination[length] = 0;
}

}  // namespace

VOID TakeArgument(const CHAR16** Walker, CHAR16* Scratch, UINTN ScratchSize) {
  const UINTN capacity = ScratchSize / sizeof(CHAR16);
  if (Scratch != nullptr && capacity != 0) Scratch[0] = 0;
  if (Walker == nullptr || *Walker == nullptr) return;
  ARGUMENT_SPAN span;
  if (!ScanArgument(*Walker, &span)) {
    *Walker = nullptr;
    return;
  }
  if (Scratch != nullptr && capacity != 0) CopyResolved(span, Scratch, capacity);
  *Walker = span.Next;
}

EFI_STATUS SplitIntoArgv(const CHAR16* Line, CHAR16*** Argv, UINTN* Argc) {
  if (Argv == nullptr || Argc == nullptr) return EFI_INVALID_PARAMETER;
  *Argv = nullptr;
  *Argc = 0;
  if (Line == nullptr || Line[0] == 0) return EFI_SUCCESS;

  UINTN count = 0;
  UINTN characters = 0;
  ARGUMENT_SPAN span;
  for (const CHAR16* at = Line; ScanArgument(at, &span); at = span.Next) {
    ++count;
    characters += ResolvedLength(span) + 1;
  }
  if (count == 0) return EFI_SUCCESS;

  // Every line a script runs is split, so the words share one block with the array: firmware
  // allocates slowly, and many allocations a line slow a loop down.
  const UINTN array_bytes = (count + 1) * sizeof(CHAR16*);
  auto** words =
      static_cast<CHAR16**>(PoolAllocateZeroed(array_bytes + characters * sizeof(CHAR16)));
  if (words == nullptr) return EFI_OUT_OF_RESOURCES;
  CHAR16* text = reinterpret_cast<CHAR16*>(reinterpret_cast<UINT8*>(words) + array_bytes);
  UINTN index = 0;
  for (const CHAR16* at = Line; ScanArgument(at, &span); at = span.Next) {
    const UINTN length = ResolvedLength(span);
    words[index++] = text;
    CopyResolved(span, text, length + 1);
    text += length + 1;
  }
  *Argv = words;
  *Argc = count;
  return EFI_SUCCESS;
}

VOID FreeArgv(CHAR16** Argv, UINTN Argc) { PoolFree(Argv); }

const CHAR16* FindTypedArgument(const CHAR16* Line, UINTN Index) {
  if (Line == nullptr) return nullptr;
  ARGUMENT_SPAN span;
  for (const CHAR16* at = Line; ScanArgument(at, &span); at = span.Next) {
    if (Index-- == 0) return span.Typed;
  }
  return nullptr;
}

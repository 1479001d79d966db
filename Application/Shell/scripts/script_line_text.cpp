/*
 * Turns a stored script line into text ready to run, allocating nothing. The comment is cut in
 * place first, then positional arguments are filled in while copying to a second buffer, so a #
 * inside an argument's value survives. The text check comes earlier, while the file is read.
 */
#include "Application/Shell/scripts/script_line_text.h"

#include "kit/string/wide_string.h"

namespace {

constexpr CHAR16 CARET = u'^';
constexpr CHAR16 COMMENT = u'#';
constexpr CHAR16 LABEL_MARK = u':';
constexpr CHAR16 PERCENT = u'%';
constexpr CHAR16 QUOTE = u'"';
constexpr CHAR16 BLANK = u' ';
constexpr CHAR16 TAB = u'\t';
constexpr UINTN POSITIONAL_SLOTS = 10;
constexpr const CHAR16* EMPTY_ARGUMENT = u"\"\"";

// Appends to a bounded destination; once something did not fit, nothing more goes in.
struct BOUNDED_LINE {
  CHAR16* Text;
  UINTN Capacity;  // characters, terminator included
  UINTN Used = 0;
  BOOLEAN Overflowed = FALSE;

  VOID Put(CHAR16 Character) {
    // One place is held back for the terminator: with Capacity 4, "abc" fits and a fourth
    // character sets Overflowed.
    if (Overflowed || Used + 1 >= Capacity) {
      Overflowed = TRUE;
      return;
    }
    Text[Used++] = Character;
    Text[Used] = 0;
  }
  VOID Put(const CHAR16* Source) {
    for (; *Source != 0 && !Overflowed; ++Source) Put(*Source);
  }
};

BOOLEAN HoldsBlank(const CHAR16* Text) {
  for (; *Text != 0; ++Text)
    if (*Text == BLANK) return TRUE;
  return FALSE;
}

VOID PutArgument(BOUNDED_LINE* Out, const CHAR16* Value) {
  if (Value == nullptr) {
    Out->Put(EMPTY_ARGUMENT);
    return;
  }
  if (!HoldsBlank(Value)) {
    Out->Put(Value);
    return;
  }
  Out->Put(QUOTE);
  for (; *Value != 0; ++Value) {
    // The caret keeps an inner quote from closing the added pair: a "b" becomes "a ^"b^"".
    if (*Value == QUOTE) Out->Put(CARET);
    Out->Put(*Value);
  }
  Out->Put(QUOTE);
}

BOOLEAN IsDigit(CHAR16 Character) { return Character >= u'0' && Character <= u'9'; }

}  // namespace

VOID StripScriptComment(CHAR16* Line) {
  if (Line == nullptr) return;
  CHAR16* to = Line;
  for (const CHAR16* from = Line; *from != 0; ++from) {
    // Drops the caret and keeps the mark: a^#b#c becomes a#b. Writing in place works because to
    // never passes from.
    if (*from == CARET && (from[1] == COMMENT || from[1] == LABEL_MARK)) {
      *to++ = *++from;
      continue;
    }
    if (*from == COMMENT) break;
    *to++ = *from;
  }
  *to = 0;
}

EFI_STATUS FillPositionalArguments(const CHAR16* Line, CHAR16* const* Argv, UINTN Argc,
                                   CHAR16* Destination, UINTN DestinationChars) {
  if (Line == nullptr || Destination == nullptr || DestinationChars == 0)
    return EFI_INVALID_PARAMETER;
  BOUNDED_LINE out{Destination, DestinationChars};
  Destination[0] = 0;
  const UINTN given = Argv == nullptr ? 0 : (Argc < POSITIONAL_SLOTS ? Argc : POSITIONAL_SLOTS);
  for (const CHAR16* at = Line; *at != 0 && !out.Overflowed; ++at) {
    // One digit counts, so %12 is %1 followed by a 2. Inserted values are not scanned again.
    if (*at != PERCENT || !IsDigit(at[1])) {
      out.Put(*at);
      continue;
    }
    const UINTN position = static_cast<UINTN>(at[1] - u'0');
    // With Argc 3, %2 gives the third word and %5 an empty pair of quotes; without any words %0
    // stays as written.
    if (position < given) {
      PutArgument(&out, Argv[position]);
    } else if (position != 0) {
      out.Put(EMPTY_ARGUMENT);
    } else {
      out.Put(at[0]);
      out.Put(at[1]);
    }
    ++at;
  }
  return out.Overflowed ? EFI_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

const CHAR16* SkipLineIndent(const CHAR16* Line) {
  while (*Line == BLANK || *Line == TAB) ++Line;
  return Line;
}

// Goes by Length, not the terminator, so a NUL within the line gives FALSE instead of ending the
// check.
BOOLEAN IsScriptTextLine(const CHAR16* Line, UINTN Length) {
  for (UINTN i = 0; i < Length; ++i) {
    const CHAR16 c = Line[i];
    if (c >= 0x20) continue;
    if (c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x1B) continue;
    return FALSE;
  }
  return TRUE;
}

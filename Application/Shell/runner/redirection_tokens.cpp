#include "Application/Shell/runner/redirection_tokens.h"

#include "kit/memory/bytes.h"
#include "kit/string/wide_string.h"

namespace {

constexpr CHAR16 BLANK = u' ';
constexpr CHAR16 QUOTE = u'"';
constexpr CHAR16 CARET = u'^';

struct REDIRECTION_TOKEN_ROW {
  const CHAR16* Text;
  REDIRECTED_STREAM Stream;
  BOOLEAN ToVariable;
  BOOLEAN Unicode;
  BOOLEAN Appends;
};

// In the order the line is searched: a longer token before the shorter one inside it, so that
// " >> " is never taken for " > ".
constexpr REDIRECTION_TOKEN_ROW REDIRECTION_TOKENS[] = {
    {u" 2>>v ", REDIRECTED_STDERR, TRUE, TRUE, TRUE},
    {u" 1>>v ", REDIRECTED_STDOUT, TRUE, TRUE, TRUE},
    {u" >>v ", REDIRECTED_STDOUT, TRUE, TRUE, TRUE},
    {u" >v ", REDIRECTED_STDOUT, TRUE, TRUE, FALSE},
    {u" 1>>a ", REDIRECTED_STDOUT, FALSE, FALSE, TRUE},
    {u" 1>> ", REDIRECTED_STDOUT, FALSE, TRUE, TRUE},
    {u" >> ", REDIRECTED_STDOUT, FALSE, TRUE, TRUE},
    {u" >>a ", REDIRECTED_STDOUT, FALSE, FALSE, TRUE},
    {u" 1>a ", REDIRECTED_STDOUT, FALSE, FALSE, FALSE},
    {u" >a ", REDIRECTED_STDOUT, FALSE, FALSE, FALSE},
    {u" 2>> ", REDIRECTED_STDERR, FALSE, TRUE, TRUE},
    {u" 2>v ", REDIRECTED_STDERR, TRUE, TRUE, FALSE},
    {u" 1>v ", REDIRECTED_STDOUT, TRUE, TRUE, FALSE},
    {u" 2>a ", REDIRECTED_STDERR, FALSE, FALSE, FALSE},
    {u" 2> ", REDIRECTED_STDERR, FALSE, TRUE, FALSE},
    {u" 1> ", REDIRECTED_STDOUT, FALSE, TRUE, FALSE},
    {u" > ", REDIRECTED_STDOUT, FALSE, TRUE, FALSE},
    {u" < ", REDIRECTED_STDIN, FALSE, TRUE, FALSE},
    {u" <a ", REDIRECTED_STDIN, FALSE, FALSE, FALSE},
    {u" <v ", REDIRECTED_STDIN, TRUE, TRUE, FALSE},
};

// Rows 1 to 3 (" 1>>v ", " >>v ", " >v ") are alternatives: once one of them is found, the
// others are not looked for.
constexpr UINTN FIRST_ALTERNATIVE = 1;
constexpr UINTN LAST_ALTERNATIVE = 3;

BOOLEAN IsAlternative(UINTN Row) { return Row >= FIRST_ALTERNATIVE && Row <= LAST_ALTERNATIVE; }

constexpr UINTN TOKEN_ROWS = sizeof(REDIRECTION_TOKENS) / sizeof(REDIRECTION_TOKENS[0]);

// Where the targets start in the line, as offsets, and where the tokens found stand: the copy is
// searched with its quoted text blanked and its tokens blanked as they are found, and the targets
// are read once it holds the line again.
struct TARGET_OFFSETS {
  UINTN File[REDIRECTED_STREAM_COUNT];
  UINTN Variable[REDIRECTED_STREAM_COUNT];
  BOOLEAN HasFile[REDIRECTED_STREAM_COUNT];
  BOOLEAN HasVariable[REDIRECTED_STREAM_COUNT];
  UINTN TokenStart[TOKEN_ROWS];  // each row is found once at most
  UINTN TokenEnd[TOKEN_ROWS];
  UINTN TokenCount;
};

// Whether the offset lies in a token: tokens may share their blanks (" > 2> x"), and a target
// never is a piece of another token.
BOOLEAN InsideToken(const TARGET_OFFSETS& Offsets, UINTN At) {
  for (UINTN i = 0; i < Offsets.TokenCount; ++i)
    if (At >= Offsets.TokenStart[i] && At < Offsets.TokenEnd[i]) return TRUE;
  return FALSE;
}

// Step through the table once; the first error ends the search. *Earliest becomes the offset of
// the first token in the line.
EFI_STATUS SearchTokens(CHAR16* Copy, TARGET_OFFSETS* Offsets, REDIRECTION_TARGETS* Targets,
                        UINTN* Earliest) {
  BOOLEAN alternative_found = FALSE;
  for (UINTN row = 0; row < TOKEN_ROWS; ++row) {
    if (IsAlternative(row) && alternative_found) continue;
    const REDIRECTION_TOKEN_ROW& token = REDIRECTION_TOKENS[row];
    CHAR16* found = WideFind(Copy, token.Text);
    if (found == nullptr) continue;
    if (IsAlternative(row)) alternative_found = TRUE;

    const UINTN at = static_cast<UINTN>(found - Copy);
    if (at < *Earliest) *Earliest = at;
    const UINTN length = WideLength(token.Text);
    for (UINTN i = 0; i < length; ++i) found[i] = BLANK;
    Offsets->TokenStart[Offsets->TokenCount] = at;
    Offsets->TokenEnd[Offsets->TokenCount++] = at + length;

    const UINTN stream = token.Stream;
    BOOLEAN& taken = token.ToVariable ? Offsets->HasVariable[stream] : Offsets->HasFile[stream];
    if (taken) return EFI_INVALID_PARAMETER;
    taken = TRUE;
    (token.ToVariable ? Offsets->Variable : Offsets->File)[stream] = at + length;
    if (token.Appends) Targets->Stream[stream].Append = TRUE;
    if (!token.Unicode) Targets->Stream[stream].Unicode = FALSE;

    if (WideFind(found, token.Text) != nullptr) return EFI_NOT_FOUND;
  }
  return EFI_SUCCESS;
}

// Cuts the targets out of the copy in a fixed order (the file targets of standard error, output
// and input, then their variables); an empty one is refused, and so is one that would begin
// inside another token. Extra blanks before a target are skipped.
EFI_STATUS CutTargets(CHAR16* Copy, const TARGET_OFFSETS& Offsets, REDIRECTION_TARGETS* Targets) {
  constexpr REDIRECTED_STREAM ORDER[] = {REDIRECTED_STDERR, REDIRECTED_STDOUT, REDIRECTED_STDIN};
  constexpr BOOLEAN KINDS[] = {FALSE, TRUE};  // the files first, then the variables
  for (BOOLEAN variables : KINDS) {
    for (REDIRECTED_STREAM stream : ORDER) {
      if (!(variables ? Offsets.HasVariable : Offsets.HasFile)[stream]) continue;
      UINTN at = (variables ? Offsets.Variable : Offsets.File)[stream];
      while (Copy[at] == BLANK && !InsideToken(Offsets, at)) ++at;
      if (InsideToken(Offsets, at)) return EFI_INVALID_PARAMETER;
      const CHAR16* target = CutRedirectTarget(Copy + at);
      if (target == nullptr) return EFI_INVALID_PARAMETER;
      (variables ? Targets->Stream[stream].Variable : Targets->Stream[stream].File) = target;
    }
  }
  for (const REDIRECTION_TARGET& target : Targets->Stream)
    if (target.File != nullptr && target.Variable != nullptr) return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

}  // namespace

VOID BlankOutQuotes(CHAR16* Text) {
  if (Text == nullptr) return;
  BOOLEAN inside = FALSE;
  for (CHAR16* at = Text; *at != 0; ++at) {
    if (*at == CARET && at[1] == QUOTE) {
      if (inside) at[0] = at[1] = BLANK;
      ++at;
      continue;
    }
    if (*at == QUOTE) {
      inside = !inside;
      continue;
    }
    if (inside) *at = BLANK;
  }
}

CHAR16* CutRedirectTarget(CHAR16* Text) {
  if (Text == nullptr) return nullptr;
  while (*Text == BLANK) ++Text;
  if (*Text == 0) return nullptr;
  CHAR16* start = Text;
  CHAR16 end_mark = BLANK;
  if (*Text == QUOTE) {
    ++start;
    end_mark = QUOTE;
  }
  CHAR16* end = start;
  while (*end != 0 && *end != end_mark) ++end;
  *end = 0;
  return end == start ? nullptr : start;
}

EFI_STATUS FindRedirectionTargets(CHAR16* Line, CHAR16* Copy, REDIRECTION_TARGETS* Targets) {
  if (Line == nullptr || Copy == nullptr || Targets == nullptr) return EFI_INVALID_PARAMETER;
  ZeroBytes(Targets, sizeof(*Targets));
  for (REDIRECTION_TARGET& target : Targets->Stream) target.Unicode = TRUE;

  WideCopy(Copy, Line);
  BlankOutQuotes(Copy);
  TARGET_OFFSETS offsets{};
  UINTN earliest = WideLength(Line);
  EFI_STATUS status = SearchTokens(Copy, &offsets, Targets, &earliest);

  WideCopy(Copy, Line);
  Line[earliest] = 0;
  if (!EFI_ERROR(status)) status = CutTargets(Copy, offsets, Targets);
  if (EFI_ERROR(status)) {
    for (REDIRECTION_TARGET& target : Targets->Stream) target.File = target.Variable = nullptr;
  }
  return status;
}

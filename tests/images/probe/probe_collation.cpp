// Unicode Collation 2: supported languages, case-blind comparison, pattern matching, case
// conversion of Latin-1 text and the FAT short-name conversions.
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "tests/images/probe/probe.h"

namespace {

// Looks up the collation protocol under both GUIDs but exercises only the second, passing it to
// four helpers that compare, match, change case and convert FAT names. The helpers print what the
// firmware answers and hold no expected values. Without the second protocol, only the two presence
// facts are printed.
constexpr const CHAR16* AREA = u"collation";

struct COMPARE_CASE {
  const CHAR16* Name;
  const CHAR16* First;
  const CHAR16* Second;
};

constexpr COMPARE_CASE CompareCases[] = {
    {u"stricoll_case", u"abc", u"ABC"},   {u"stricoll_less", u"abc", u"abd"},
    {u"stricoll_greater", u"b", u"A"},    {u"stricoll_prefix", u"ab", u"abc"},
    {u"stricoll_empty", u"a", u""},       {u"stricoll_latin1", u"\u00E9t\u00E9", u"\u00C9T\u00C9"},
    {u"stricoll_underscore", u"_", u"a"},  // folded to upper case, '_' sorts after the letters
};

struct MATCH_CASE {
  const CHAR16* Pattern;
  const CHAR16* Text;
};

// Rows cover empty text, runs of stars, sets and ranges, and two odd patterns: a reversed range
// and a set that is never closed. The facts are numbered from match_00 by position, so new rows
// belong at the end.
constexpr MATCH_CASE MatchCases[] = {
    {u"*.txt", u"FILE.TXT"},
    {u"*", u""},
    {u"a*", u"a"},
    {u"*b", u"ab"},
    {u"*b", u"abc"},
    {u"f?le", u"FILE"},
    {u"?", u""},
    {u"[a-c]x", u"Bx"},
    {u"[a-c]x", u"dx"},
    {u"[abc]", u"c"},
    {u"[abc]", u"ab"},
    {u"a*b*c", u"aXbYc"},
    {u"*.*", u"noext"},
    {u"abc", u"ABC"},
    {u"\u00E9*", u"\u00C9t\u00C9"},
    {u"[z-a]", u"m"},
    {u"a[", u"a["},
    {u"**x", u"x"},
};

VOID ProbeCompare(EFI_UNICODE_COLLATION_PROTOCOL* Collation) {
  for (const COMPARE_CASE& test : CompareCases) {
    INTN order = Collation->StriColl(Collation, test.First, test.Second);
    // Only the sign of StriColl's result has a meaning, so it is reduced to -1, 0 or 1; otherwise
    // two firmwares that agree on the order could print different facts.
    Fact(AREA, test.Name, u"%d", order < 0 ? -1 : order > 0 ? 1 : 0);
  }
}

VOID ProbeMatch(EFI_UNICODE_COLLATION_PROTOCOL* Collation) {
  UINTN index = 0;
  for (const MATCH_CASE& test : MatchCases) {
    CHAR16 name[32], pattern[64], text[64];
    FormatWide(name, sizeof(name), u"match_%02u", index++);
    // MetaiMatch takes the text before the pattern, the reverse of the table's and the fact's
    // order.
    BOOLEAN matched = Collation->MetaiMatch(Collation, test.Text, test.Pattern);
    Fact(AREA, name, u"%s %s %s", QuoteText(test.Pattern, pattern, sizeof(pattern)),
         QuoteText(test.Text, text, sizeof(text)), YesNo(matched));
  }
}

VOID ProbeCase(EFI_UNICODE_COLLATION_PROTOCOL* Collation) {
  CHAR16 quoted[128];
  // StrUpr and StrLwr work in place, hence writable arrays. The text includes U+00FF, whose
  // capital U+0178 lies outside Latin-1, U+00DF, which has no single Latin-1 capital, and the
  // division sign, which is no letter.
  CHAR16 upper[] = u"abcxyz\u00E0\u00E9\u00F6\u00FF\u00DF\u00F7 1_";
  Collation->StrUpr(Collation, upper);
  Fact(AREA, u"strupr", u"%s", QuoteText(upper, quoted, sizeof(quoted)));
  CHAR16 lower[] = u"ABCXYZ\u00C0\u00C9\u00D6\u00D7\u0178 1_";
  Collation->StrLwr(Collation, lower);
  Fact(AREA, u"strlwr", u"%s", QuoteText(lower, quoted, sizeof(quoted)));
}

VOID ProbeFat(EFI_UNICODE_COLLATION_PROTOCOL* Collation) {
  CHAR16 quoted[64];
  CHAR16 text[16] = {0};
  // A FAT name is eight characters and three of extension, padded with blanks and without a dot.
  // The size of 11 passed below leaves out the literal's terminator.
  const CHAR8 fat[] = "HELLO   TXT";
  Collation->FatToStr(Collation, 11, fat, text);
  Fact(AREA, u"fat_to_str", u"%s", QuoteText(text, quoted, sizeof(quoted)));
  const CHAR8 latin[] = "CAF\xC9";
  // Clears the first conversion's text so that none of it can show in the second fact.
  for (CHAR16& c : text) c = 0;
  Collation->FatToStr(Collation, 4, latin, text);
  Fact(AREA, u"fat_to_str_latin1", u"%s", QuoteText(text, quoted, sizeof(quoted)));

  struct STR_TO_FAT_CASE {
    const CHAR16* Name;
    const CHAR16* Text;
    UINTN Size;
  };
  // Size is the number of output bytes offered to StrToFat. It must stay below 16, because the
  // terminator is written at out[Size].
  constexpr STR_TO_FAT_CASE cases[] = {
      {u"str_to_fat", u"hello.txt", 11},
      {u"str_to_fat_invalid", u"a+b=c", 8},
      {u"str_to_fat_short_buffer", u"longername", 4},
      {u"str_to_fat_latin1", u"caf\u00E9", 8},
  };
  for (const STR_TO_FAT_CASE& test : cases) {
    CHAR8 out[16];
    // The filler makes bytes the firmware leaves alone visible: for "a+b=c" with size 8, unwritten
    // places would print as #.
    for (CHAR8& c : out) c = '#';
    BOOLEAN lossy = Collation->StrToFat(Collation, test.Text, test.Size, out);
    // Ends the text at the offered size so that QuoteAscii can read it as a string; with size 4 at
    // most four characters show.
    out[test.Size] = 0;
    Fact(AREA, test.Name, u"lossy=%s %s", YesNo(lossy), QuoteAscii(out, quoted, sizeof(quoted)));
  }
}

}  // namespace

VOID ProbeCollation() {
  auto* collation = static_cast<EFI_UNICODE_COLLATION_PROTOCOL*>(
      LocateProbeProtocol(EFI_UNICODE_COLLATION_PROTOCOL2_GUID));
  Fact(AREA, u"protocol2", u"%s", YesNo(collation != nullptr));
  Fact(AREA, u"protocol1", u"%s",
       YesNo(LocateProbeProtocol(EFI_UNICODE_COLLATION_PROTOCOL_GUID) != nullptr));
  if (collation == nullptr) return;
  CHAR16 quoted[64];
  Fact(AREA, u"languages", u"%s",
       QuoteAscii(collation->SupportedLanguages, quoted, sizeof(quoted)));
  ProbeCompare(collation);
  ProbeMatch(collation);
  ProbeCase(collation);
  ProbeFat(collation);
}

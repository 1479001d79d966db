// The probe's entry: the table of areas and the choice among them.
//
//   probe.efi                  every area, in the table's order
//   probe.efi variables files  only those areas, still in the table's order
//   probe.efi none             nothing at all (the images area starts a copy of the probe so)
//
// Words that name no area are passed over: U-Boot hands its kernel command line ("bootargs") to
// the image it boots as load options.
//
// Every run that does something ends with "probe: done", so a comparison can tell a probe that
// stopped half-way from one that saw fewer facts.
#include "kit/image/image_entry.h"
#include "kit/platform_globals.h"
#include "kit/print/console_print.h"
#include "kit/string/wide_string.h"
#include "tests/images/probe/probe.h"

const IMAGE_LIBRARY ImageLibraries[] = {
    {"probe", nullptr, nullptr},
};
const UINTN ImageLibraryCount = sizeof(ImageLibraries) / sizeof(ImageLibraries[0]);

namespace {

struct PROBE_AREA {
  const CHAR16* Name;
  VOID (*Run)();
};

constexpr PROBE_AREA ProbeAreas[] = {
    {u"console", ProbeConsole},     {u"keys", ProbeKeys},   {u"variables", ProbeVariables},
    {u"time", ProbeTime},           {u"files", ProbeFiles}, {u"devpath", ProbeDevicePaths},
    {u"collation", ProbeCollation}, {u"hii", ProbeHii},     {u"arith", ProbeArithmetic},
    {u"images", ProbeImages},
};
constexpr UINTN AREA_COUNT = sizeof(ProbeAreas) / sizeof(ProbeAreas[0]);
constexpr UINTN MAX_WORDS = 16;

// The words of the load options after the image's own name. Quoting is not needed: area names
// hold no blanks.
struct OPTION_WORDS {
  CHAR16 Text[256];
  const CHAR16* Word[MAX_WORDS];
  UINTN Count;
};

VOID SplitLoadOptions(const EFI_LOADED_IMAGE_PROTOCOL* Loaded, OPTION_WORDS* Words) {
  Words->Count = 0;
  const auto* options = static_cast<const CHAR16*>(Loaded ? Loaded->LoadOptions : nullptr);
  const UINTN units = options ? Loaded->LoadOptionsSize / sizeof(CHAR16) : 0;
  const UINTN limit = sizeof(Words->Text) / sizeof(CHAR16) - 1;
  UINTN length = 0;
  for (; length < units && length < limit && options[length]; ++length)
    Words->Text[length] = options[length];
  Words->Text[length] = 0;
  bool in_word = false;
  UINTN seen = 0;
  for (UINTN i = 0; i < length; ++i) {
    if (Words->Text[i] == u' ') {
      Words->Text[i] = 0;
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      if (seen++ > 0 && Words->Count < MAX_WORDS) Words->Word[Words->Count++] = &Words->Text[i];
    }
  }
}

bool KnownWord(const CHAR16* Word) {
  for (const PROBE_AREA& area : ProbeAreas)
    if (WideCompare(Word, area.Name) == 0) return true;
  return false;
}

// With no area named, all of them.
bool AreaChosen(const OPTION_WORDS& Words, const CHAR16* Name) {
  bool any_named = false;
  for (UINTN i = 0; i < Words.Count; ++i) {
    if (WideCompare(Words.Word[i], Name) == 0) return true;
    any_named = any_named || KnownWord(Words.Word[i]);
  }
  return !any_named;
}

}  // namespace

EFI_STATUS ImageMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  OPTION_WORDS words;
  SplitLoadOptions(ProbeLoadedImage(), &words);
  if (words.Count == 1 && WideCompare(words.Word[0], u"none") == 0) return EFI_SUCCESS;
  PrintToConsole(u"probe: start\n");
  for (UINTN i = 0; i < AREA_COUNT; ++i)
    if (AreaChosen(words, ProbeAreas[i].Name)) ProbeAreas[i].Run();
  PrintToConsole(u"probe: done\n");
  return EFI_SUCCESS;
}

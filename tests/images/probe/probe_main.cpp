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
#include "tests/images/load_option_words.h"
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

// The probe: an EFI application that calls the platform services the shell relies on and prints
// what it sees, one fact a line ("fact <area>.<name>: <value>"), so that the host firmware can be
// compared with real firmware. Each area is a self-test in its own probe_<area>.cpp; the table in
// probe_main.cpp fixes their order. A fact never holds an address, a time or a size that varies
// from run to run.
#pragma once
#include "kit/print/format.h"
#include "uefi/uefi.h"

// Prints one fact line. While facts are held (see HoldFacts) the line is kept and printed later.
VOID PrintFactV(const CHAR16* Area, const CHAR16* Name, const CHAR16* Format,
                const FORMAT_ARG* Args, UINTN ArgCount);

template <typename... ARGS>
VOID Fact(const CHAR16* Area, const CHAR16* Name, WIDE_FORMAT<ARGS...> Format,
          const ARGS&... Args) {
  const auto list = MakeFormatArgs(Args...);
  PrintFactV(Area, Name, Format.Text, list.Args, list.Count);
}

// The console area moves the cursor under test, so its facts wait until it is done.
VOID HoldFacts();
VOID ReleaseHeldFacts();

inline const CHAR16* YesNo(bool Value) { return Value ? u"yes" : u"no"; }

// Text from the firmware made safe for a fact: in double quotes, with characters outside
// printable ASCII written as \uXXXX, cut to fit OutSize bytes. Returns Out.
const CHAR16* QuoteText(const CHAR16* Text, CHAR16* Out, UINTN OutSize);
const CHAR16* QuoteAscii(const CHAR8* Text, CHAR16* Out, UINTN OutSize);

// A text made of pieces, for facts that list what a walk saw ("Alpha.txt,beta.TXT").
struct TEXT_LIST {
  CHAR16 Text[512];
  UINTN Length;
};
VOID ClearList(TEXT_LIST* List);
VOID AppendToList(TEXT_LIST* List, const CHAR16* Piece);

// What the areas share: the image's own loaded-image protocol and the protocols they look up.
EFI_LOADED_IMAGE_PROTOCOL* ProbeLoadedImage();
VOID* LocateProbeProtocol(const EFI_GUID& Guid);

// The areas, in their fixed order (probe_main.cpp).
VOID ProbeConsole();
VOID ProbeKeys();
VOID ProbeVariables();
VOID ProbeTime();
VOID ProbeFiles();
VOID ProbeDevicePaths();
VOID ProbeCollation();
VOID ProbeHii();
VOID ProbeArithmetic();
VOID ProbeImages();

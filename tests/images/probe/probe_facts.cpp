// Fact lines and the small text helpers the areas share.
#include "kit/platform_globals.h"
#include "kit/print/console_print.h"
#include "kit/string/wide_string.h"
#include "tests/images/probe/probe.h"

namespace {

// Room for the console area's facts, printed once it has finished with the cursor.
CHAR16 HeldText[4096];
// Counts characters, not bytes, and leaves out the terminating zero, so HeldText + HeldLength is
// where the next fact line goes.
UINTN HeldLength = 0;
bool Holding = false;

}  // namespace

VOID PrintFactV(const CHAR16* Area, const CHAR16* Name, const CHAR16* Format,
                const FORMAT_ARG* Args, UINTN ArgCount) {
  CHAR16 value[1024];
  FormatWideV(value, sizeof(value), Format, Args, ArgCount);
  CHAR16 line[1200];
  const UINTN length = FormatWide(line, sizeof(line), u"fact %s.%s: %s\n", Area, Name, value);
  if (!Holding) {
    PrintToConsole(u"%s", line);
    return;
  }
  // Counted in characters with one kept for the terminating zero: with 4000 held, 4096 - 1 - 4000
  // leaves 95. A line that is too long is left out whole, so the held text never ends in half a
  // fact.
  const UINTN room = sizeof(HeldText) / sizeof(CHAR16) - 1 - HeldLength;
  if (length > room) return;  // a lost fact shows as missing in the comparison
  WideCopy(HeldText + HeldLength, line);
  HeldLength += length;
}

VOID HoldFacts() {
  Holding = true;
  HeldLength = 0;
  HeldText[0] = 0;
}

VOID ReleaseHeldFacts() {
  Holding = false;
  if (HeldLength > 0) PrintToConsole(u"%s", HeldText);
  // Without this reset a second release would print the same facts again.
  HeldLength = 0;
}

namespace {

template <typename CHAR>
const CHAR16* Quote(const CHAR* Text, CHAR16* Out, UINTN OutSize) {
  const UINTN room = OutSize / sizeof(CHAR16);
  // Three characters are the least that hold two quotes and the terminating zero.
  if (room < 3) {
    if (room > 0) Out[0] = 0;
    return Out;
  }
  if (Text == nullptr) {
    FormatWide(Out, OutSize, u"(null)");
    return Out;
  }
  UINTN at = 0;
  Out[at++] = u'"';
  for (; *Text; ++Text) {
    const UINT16 c = static_cast<UINT16>(*Text);
    CHAR16 piece[8];
    UINTN length = 1;
    if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\')
      piece[0] = c;
    else
      length = FormatWide(piece, sizeof(piece), u"\\u%04X", UINT32(c));
    // The 2 keeps space for the closing quote and the zero. With room for 8, five plain letters
    // fit, and an escape is never cut in half.
    if (at + length + 2 > room) break;
    for (UINTN i = 0; i < length; ++i) Out[at++] = piece[i];
  }
  Out[at++] = u'"';
  Out[at] = 0;
  return Out;
}

}  // namespace

const CHAR16* QuoteText(const CHAR16* Text, CHAR16* Out, UINTN OutSize) {
  return Quote(Text, Out, OutSize);
}

const CHAR16* QuoteAscii(const CHAR8* Text, CHAR16* Out, UINTN OutSize) {
  return Quote(reinterpret_cast<const UINT8*>(Text), Out, OutSize);
}

VOID ClearList(TEXT_LIST* List) {
  List->Length = 0;
  List->Text[0] = 0;
}

VOID AppendToList(TEXT_LIST* List, const CHAR16* Piece) {
  const UINTN capacity = sizeof(List->Text) / sizeof(CHAR16) - 1;
  const UINTN comma = List->Length > 0 ? 1 : 0;
  const UINTN length = WideLength(Piece);
  // A piece that doesn't fit together with its comma is dropped whole, and a shorter one may still
  // be added later.
  if (List->Length + comma + length > capacity) return;
  if (comma) List->Text[List->Length++] = u',';
  WideCopy(List->Text + List->Length, Piece);
  List->Length += length;
}

EFI_LOADED_IMAGE_PROTOCOL* ProbeLoadedImage() {
  VOID* loaded = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(gImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &loaded)))
    return nullptr;
  return static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(loaded);
}

VOID* LocateProbeProtocol(const EFI_GUID& Guid) {
  VOID* protocol = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&Guid, nullptr, &protocol))) return nullptr;
  return protocol;
}

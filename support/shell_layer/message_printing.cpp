#include "support/shell_layer/message_printing.h"

#include "kit/hii/hii_strings.h"
#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/print/format_syntax.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/build_settings.h"
#include "support/shell_layer/standard_output.h"
#include "uefi/protocol/simple_text_output.h"

namespace {

constexpr CHAR16 BLANK = u' ';
constexpr CHAR16 QUOTE = u'"';
constexpr CHAR16 CARET = u'^';
constexpr CHAR16 PERCENT = u'%';

struct COLOR_MARKER {
  CHAR16 Letter;
  BOOLEAN RestoresSaved;  // "%N": the saved attribute as it was
  UINT8 Foreground;       // the others: this colour over the saved background
};

constexpr COLOR_MARKER COLOR_MARKERS[] = {
    {u'N', TRUE, 0},
    {u'E', FALSE, static_cast<UINT8>(EFI_YELLOW)},
    {u'H', FALSE, static_cast<UINT8>(EFI_WHITE)},
    {u'B', FALSE, static_cast<UINT8>(EFI_BLUE)},
    {u'V', FALSE, static_cast<UINT8>(EFI_GREEN)},
};

// Bits 4 to 6; bit 7 and the old foreground do not carry into a coloured piece.
constexpr UINT32 BACKGROUND_BITS = 0x70;

const COLOR_MARKER* FindColorMarker(CHAR16 Letter) {
  for (const COLOR_MARKER& marker : COLOR_MARKERS)
    if (marker.Letter == Letter) return &marker;
  return nullptr;
}

UINT32 MarkerAttribute(const COLOR_MARKER& Marker, UINT32 Saved) {
  return Marker.RestoresSaved ? Saved : (Saved & BACKGROUND_BITS) | Marker.Foreground;
}

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConsoleOutput() { return gST != nullptr ? gST->ConOut : nullptr; }

UINT32 ReadConsoleAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Console) {
  if (Console == nullptr || Console->Mode == nullptr) return EFI_LIGHTGRAY;
  return static_cast<UINT32>(Console->Mode->Attribute);
}

// Colour is cosmetic: a console that refuses an attribute does not stop the text.
VOID SetConsoleAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Console, UINT32 Attribute) {
  if (Console != nullptr) Console->SetAttribute(Console, Attribute);
}

// A destination that is never written past its last character, which stays the terminator.
class BOUNDED_TEXT {
 public:
  BOUNDED_TEXT(CHAR16* Destination, UINTN SizeInBytes)
      : Buffer(Destination), Capacity(SizeInBytes / sizeof(CHAR16)) {}
  bool Append(const CHAR16* Text, UINTN Count) {
    if (Length + Count + 1 > Capacity) return false;
    CopyBytes(Buffer + Length, Text, Count * sizeof(CHAR16));
    Length += Count;
    return true;
  }

 private:
  CHAR16* Buffer;
  UINTN Capacity;  // characters, the terminator's included
  UINTN Length = 0;
};

bool HoldsBlank(const CHAR16* Text) {
  for (; *Text != 0; ++Text)
    if (*Text == BLANK) return true;
  return false;
}

// Replacement in double quotes, every quote inside it escaped, so that a value holding a quote
// and a blank cannot close the quoting and smuggle a redirection or a pipe into the line.
CHAR16* QuoteReplacement(const CHAR16* Replacement) {
  UINTN length = 2;
  for (const CHAR16* at = Replacement; *at != 0; ++at) length += *at == QUOTE ? 2 : 1;
  auto* quoted = static_cast<CHAR16*>(PoolAllocate((length + 1) * sizeof(CHAR16)));
  if (quoted == nullptr) return nullptr;
  CHAR16* out = quoted;
  *out++ = QUOTE;
  for (const CHAR16* at = Replacement; *at != 0; ++at) {
    if (*at == QUOTE) *out++ = CARET;
    *out++ = *at;
  }
  *out++ = QUOTE;
  *out = 0;
  return quoted;
}

// Doubles every marker's "%" so that the formatter hands the marker back instead of taking it
// for a conversion. The passes alternate between the buffers and the last leaves the protected
// format in First. Returns the status of the last pass.
EFI_STATUS ProtectColorMarkers(const CHAR16* Format, CHAR16* First, CHAR16* Second, UINTN Size) {
  static_assert(sizeof(COLOR_MARKERS) / sizeof(COLOR_MARKERS[0]) % 2 == 1,
                "an odd number of passes leaves the result in First");
  EFI_STATUS status = EFI_SUCCESS;
  const CHAR16* source = Format;
  CHAR16* destination = First;
  for (const COLOR_MARKER& marker : COLOR_MARKERS) {
    const CHAR16 search[] = {PERCENT, marker.Letter, 0};
    const CHAR16 replacement[] = {PERCENT, PERCENT, marker.Letter, 0};
    destination[0] = 0;  // a refused pass leaves no text of an earlier one behind
    status = ReplaceAllOccurrences(source, destination, Size, search, replacement, FALSE, FALSE);
    source = destination;
    destination = destination == First ? Second : First;
  }
  return status;
}

EFI_STATUS WritePiece(CHAR16* Start, CHAR16* End) {
  const CHAR16 kept = *End;
  *End = 0;
  const EFI_STATUS status = WriteToStandardOutput(Start);
  *End = kept;
  return status;
}

// The status so far of one print: each write replaces it, and a failed write ends the print.
struct PRINT_STATUS {
  EFI_STATUS Status;
  BOOLEAN Failed;
  VOID Wrote(EFI_STATUS Written) {
    Status = Written;
    Failed = EFI_ERROR(Written);
  }
};

// Writes a formatted piece of the format's own text, acting on the markers in it.
VOID WriteMarkedText(CHAR16* Text, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Console, UINT32 Saved,
                     PRINT_STATUS* Print) {
  for (CHAR16* at = Text; *at != 0;) {
    CHAR16* percent = at;
    while (*percent != 0 && *percent != PERCENT) ++percent;
    if (percent != at) {
      Print->Wrote(WritePiece(at, percent));
      if (Print->Failed) return;
    }
    if (*percent == 0) break;
    // "^%" escapes the marker; the caret itself has gone out with the piece before.
    const bool escaped = percent != Text && percent[-1] == CARET;
    const COLOR_MARKER* marker = escaped ? nullptr : FindColorMarker(percent[1]);
    if (marker != nullptr) {
      SetConsoleAttribute(Console, MarkerAttribute(*marker, Saved));
      at = percent + 2;
      continue;
    }
    Print->Wrote(WriteToStandardOutput(u"%"));
    if (Print->Failed) return;
    at = percent + 1;
  }
}

// Where the conversion after a "%" (At points just past it) ends, and whether it prints one of
// the caller's arguments; *Taken receives how many of the Available arguments it uses up, as
// the formatter counts them ("*" widths included).
BOOLEAN ReadConversion(const CHAR16* At, UINTN Available, CHAR16** End, UINTN* Taken) {
  UINTN taken = 0;
  BOOLEAN counted = FALSE;
  FORMAT_SPEC spec;
  *End = const_cast<CHAR16*>(ParseFormatSpec(At, spec, [&]() -> UINTN {
    counted = TRUE;
    if (taken < Available) ++taken;
    return 0;
  }));
  const BOOLEAN converts = spec.Letter != 0 && spec.Row != FORMAT_NO_ROW;
  if (converts && taken < Available) ++taken;
  *Taken = taken;
  return converts || counted;
}

// Formats the part [Start, End) of the format into Output (Size bytes) with the arguments
// given, and returns the characters written.
UINTN FormatPart(CHAR16* Start, CHAR16* End, CHAR16* Output, UINTN Size, const FORMAT_ARG* Args,
                 UINTN ArgCount) {
  const CHAR16 kept = *End;
  *End = 0;
  const UINTN written = FormatWideV(Output, Size, Start, Args, ArgCount);
  *End = kept;
  return written;
}

// Formats the protected format and writes it, part by part. Markers act only where the format's
// own text stands: an argument's text (a typed word holding "%H", or ending in a caret before
// the format's "%N") is written as it is, so the parts between conversions are scanned for
// markers one at a time and each conversion's output goes out unscanned. Output (Size bytes) is
// the scratch buffer the whole formatted text is cut to.
VOID FormatAndWrite(CHAR16* Format, const FORMAT_ARG* Args, UINTN ArgCount, CHAR16* Output,
                    UINTN Size, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Console, UINT32 Saved,
                    PRINT_STATUS* Print) {
  if (Args == nullptr) ArgCount = 0;
  UINTN next = 0;         // the first argument not yet used
  UINTN used = 0;         // characters of Output written so far
  CHAR16* text = Format;  // where the format's own text not yet written begins
  for (CHAR16* at = Format;;) {
    while (*at != 0 && *at != PERCENT) ++at;
    CHAR16* end = at;
    UINTN taken = 0;
    if (*at != 0 && !ReadConversion(at + 1, ArgCount - next, &end, &taken)) {
      at = end;  // "%%", a marker or a letter that prints itself: still the format's own text
      continue;
    }
    CHAR16* piece = Output + used;
    used += FormatPart(text, at, piece, Size - used * sizeof(CHAR16), nullptr, 0);
    WriteMarkedText(piece, Console, Saved, Print);
    if (Print->Failed || *at == 0) return;

    piece = Output + used;
    used += FormatPart(at, end, piece, Size - used * sizeof(CHAR16), Args + next, taken);
    next += taken;
    if (piece[0] != 0) {
      Print->Wrote(WriteToStandardOutput(piece));
      if (Print->Failed) return;
    }
    text = at = end;
  }
}

}  // namespace

EFI_STATUS ReplaceAllOccurrences(const CHAR16* Source, CHAR16* Destination, UINTN DestinationSize,
                                 const CHAR16* Search, const CHAR16* Replacement,
                                 BOOLEAN SkipEscaped, BOOLEAN QuoteIfBlank) {
  if (Source == nullptr || Destination == nullptr || Search == nullptr || Replacement == nullptr ||
      Source[0] == 0 || Search[0] == 0)
    return EFI_INVALID_PARAMETER;

  PoolHolder<CHAR16> quoted;
  const CHAR16* insert = Replacement;
  if (QuoteIfBlank && HoldsBlank(Replacement)) {
    quoted.Reset(QuoteReplacement(Replacement));
    if (!quoted) return EFI_OUT_OF_RESOURCES;
    insert = quoted.Get();
  }
  const UINTN insert_length = WideLength(insert);
  const UINTN search_length = WideLength(Search);

  ZeroBytes(Destination, DestinationSize);
  BOUNDED_TEXT result(Destination, DestinationSize);
  for (const CHAR16* at = Source; *at != 0;) {
    const bool escaped = SkipEscaped && at != Source && at[-1] == CARET;
    if (!escaped && *at == *Search && WideCompareN(at, Search, search_length) == 0) {
      if (!result.Append(insert, insert_length)) return EFI_BUFFER_TOO_SMALL;
      at += search_length;
      continue;
    }
    if (!result.Append(at, 1)) return EFI_BUFFER_TOO_SMALL;
    ++at;
  }
  return EFI_SUCCESS;
}

EFI_STATUS PrintWithColorCodes(INT32 Column, INT32 Row, const CHAR16* Format,
                               const FORMAT_ARG* Args, UINTN ArgCount) {
  constexpr UINTN SCRATCH_BYTES = SHELL_BUILD_SETTINGS::SCRATCH_BUFFER_BYTES;
  PoolHolder<CHAR16> protected_format(static_cast<CHAR16*>(PoolAllocateZeroed(SCRATCH_BYTES)));
  PoolHolder<CHAR16> formatted(static_cast<CHAR16*>(PoolAllocateZeroed(SCRATCH_BYTES)));
  if (!protected_format || !formatted) return EFI_OUT_OF_RESOURCES;

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* console = ConsoleOutput();
  const UINT32 saved = ReadConsoleAttribute(console);

  PRINT_STATUS print = {
      ProtectColorMarkers(Format, protected_format.Get(), formatted.Get(), SCRATCH_BYTES), FALSE};

  // A refused position is reported, but the text still goes out at the cursor.
  if (Column != -1 && Row != -1 && console != nullptr)
    print.Status =
        console->SetCursorPosition(console, static_cast<UINTN>(static_cast<INTN>(Column)),
                                   static_cast<UINTN>(static_cast<INTN>(Row)));

  FormatAndWrite(protected_format.Get(), Args, ArgCount, formatted.Get(), SCRATCH_BYTES, console,
                 saved, &print);
  SetConsoleAttribute(console, saved);
  return print.Status;
}

EFI_STATUS PrintMarkedText(INT32 Column, INT32 Row, const CHAR16* Text) {
  if (Text == nullptr) return EFI_INVALID_PARAMETER;
  // The text becomes a format with no conversions: a percent sign that starts no marker is
  // doubled, so it prints as itself whatever letter follows it.
  const UINTN length = WideLength(Text);
  PoolHolder<CHAR16> format(
      static_cast<CHAR16*>(PoolAllocateZeroed((2 * length + 1) * sizeof(CHAR16))));
  if (!format) return EFI_OUT_OF_RESOURCES;
  CHAR16* out = format.Get();
  for (const CHAR16* at = Text; *at != 0; ++at) {
    *out++ = *at;
    if (*at == PERCENT && FindColorMarker(at[1]) == nullptr) *out++ = PERCENT;
  }
  if (length == 0) return EFI_SUCCESS;
  return PrintWithColorCodes(Column, Row, format.Get(), nullptr, 0);
}

EFI_STATUS PrintFormatAtV(INT32 Column, INT32 Row, const CHAR16* Format, const FORMAT_ARG* Args,
                          UINTN ArgCount) {
  if (Format == nullptr) return EFI_INVALID_PARAMETER;
  return PrintWithColorCodes(Column, Row, Format, Args, ArgCount);
}

EFI_STATUS PrintHiiMessageV(INT32 Column, INT32 Row, const CHAR8* Language, EFI_STRING_ID StringId,
                            EFI_HII_HANDLE HiiHandle, const FORMAT_ARG* Args, UINTN ArgCount) {
  PoolHolder<CHAR16> format(FetchHiiString(HiiHandle, StringId, Language));
  return PrintWithColorCodes(Column, Row, format.Get(), Args, ArgCount);
}

// The fixed forms of the client's result lines.
#include "kit/list/list.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "kit/print/console_print.h"
#include "kit/string/wide_string.h"
#include "tests/images/shell_client/client.h"

// The text goes through %s and not in as the format, so percent signs in names or file content are
// printed as they are.
VOID PrintText(const CHAR16* Text) { PrintToConsole(u"%s", Text ? Text : u"<null>"); }

VOID PrintLine(const CHAR16* Text) { PrintToConsole(u"%s\n", Text ? Text : u"<null>"); }

VOID PrintStatus(EFI_STATUS Status) { PrintToConsole(u"%r", Status); }

VOID PrintNumber(UINT64 Value) { PrintToConsole(u"%Ld", Value); }

// Leaves the line open: the caller adds the result and the line end.
VOID PrintCallHead(const CLIENT_CALL& Call) {
  PrintText(Call.Name);
  for (UINTN i = 0; i < Call.Count; ++i) PrintToConsole(u" %s", Call.Words[i]);
}

VOID PrintCallStatus(const CLIENT_CALL& Call, EFI_STATUS Status) {
  PrintCallHead(Call);
  PrintToConsole(u" -> %r\n", Status);
}

// Text stays the caller's to free, and NULL shows as <null>.
VOID PrintCallText(const CLIENT_CALL& Call, const CHAR16* Text) {
  PrintCallHead(Call);
  PrintText(u" = ");
  PrintLine(Text);
}

// Prints no line end, and puts a text in angle brackets where no path can be shown, so the
// caller's line keeps its form.
VOID PrintDevicePath(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  if (Path == nullptr) {
    PrintText(nullptr);
    return;
  }
  VOID* found = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, nullptr, &found))) {
    PrintText(u"<no device-path text>");
    return;
  }
  auto* toText = static_cast<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL*>(found);
  // Both flags FALSE ask for the full form, without display-only shortening or shortcut nodes. The
  // returned text is the caller's and is freed below.
  CHAR16* text = toText->ConvertDevicePathToText(Path, FALSE, FALSE);
  PrintText(text ? text : u"<no text>");
  PoolFree(text);
}

// Takes texts laid end to end: "A", "BC" and then an empty text print two indented lines.
VOID PrintTextList(const CHAR16* List) {
  if (List == nullptr) return;
  // The list ends with an empty text; a bound keeps a list without one from running away.
  for (UINTN entries = 0; *List && entries < 4096; ++entries) {
    PrintToConsole(u"  %s\n", List);
    while (*List) ++List;
    // Steps over the terminator to the next text's first character.
    ++List;
  }
}

VOID PrintFileList(EFI_SHELL_FILE_INFO* List, BOOLEAN WithStatus) {
  if (List == nullptr) return;
  // The head only anchors the ring and is not printed as an entry, so a list with nothing but its
  // head prints nothing.
  const LIST_ENTRY* head = &List->Link;
  for (const LIST_ENTRY* node = GetFirstNode(head); !IsListHead(head, node);
       node = GetNextNode(head, node)) {
    // Link is the entry's first field.
    const auto* entry = reinterpret_cast<const EFI_SHELL_FILE_INFO*>(node);
    PrintText(u"  ");
    PrintText(entry->FullName);
    // An entry may come without Info; it is then printed without the directory mark.
    if (entry->Info != nullptr && (entry->Info->Attribute & EFI_FILE_DIRECTORY)) {
      PrintText(u" (dir)");
    }
    if (WithStatus) PrintToConsole(u" [%r]", entry->Status);
    PrintText(u"\n");
  }
}

namespace {

// Control characters, a tab among them, show as dots and can't disturb the console's layout.
BOOLEAN Printable(CHAR16 Character) { return Character >= 0x20 && Character != 0x7F; }

// One line of text from the content (its CR LF or LF not included).
VOID PrintContentLine(const CHAR16* Line, UINTN Length) {
  // Room for the 160 characters PrintLinesOf keeps, plus the terminator; the loop's at + 1 test
  // reserves that last place.
  CHAR16 text[161];
  UINTN at = 0;
  for (UINTN i = 0; i < Length && at + 1 < sizeof(text) / sizeof(text[0]); ++i) {
    text[at++] = Printable(Line[i]) ? Line[i] : u'.';
  }
  text[at] = 0;
  PrintToConsole(u"  | %s\n", text);
}

// Splits characters Character(0) .. Character(Count - 1) into lines at LF (CR dropped).
template <typename CHARACTER_AT>
VOID PrintLinesOf(UINTN Count, CHARACTER_AT Character) {
  CHAR16 line[160];
  UINTN length = 0;
  // Marks a last line that has no LF: "a\nb" prints two lines, while "a\n" prints one and no empty
  // line after it.
  BOOLEAN pending = FALSE;
  for (UINTN i = 0; i < Count; ++i) {
    const CHAR16 character = Character(i);
    // Each CR is dropped, also one inside a line: "a\rb" prints as "ab".
    if (character == u'\r') continue;
    if (character == u'\n') {
      PrintContentLine(line, length);
      length = 0;
      pending = FALSE;
      continue;
    }
    // Characters past 160 are dropped and not wrapped, so a line of 200 prints its first 160.
    if (length < sizeof(line) / sizeof(line[0])) line[length++] = character;
    pending = TRUE;
  }
  if (pending) PrintContentLine(line, length);
}

}  // namespace

VOID PrintContent(const UINT8* Bytes, UINTN Size) {
  // UCS-2 with its byte-order mark, or one byte per character.
  if (Size >= 2 && Bytes[0] == 0xFF && Bytes[1] == 0xFE) {
    // The mark's two bytes don't count, and an odd last byte is ignored: Size 7 gives (7 - 2) / 2
    // = 2 characters, each put together low byte first.
    PrintLinesOf((Size - 2) / 2,
                 [&](UINTN i) { return CHAR16(Bytes[2 + 2 * i] | (Bytes[3 + 2 * i] << 8)); });
  } else {
    PrintLinesOf(Size, [&](UINTN i) { return CHAR16(Bytes[i]); });
  }
}

VOID PrintTextLines(const CHAR16* Text) {
  // Unlike PrintText, NULL prints nothing here.
  if (Text == nullptr) return;
  PrintLinesOf(WideLength(Text), [&](UINTN i) { return Text[i]; });
}

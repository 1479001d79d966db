// Fuzz target: the line editor (Application/Shell/console/line_editor.cpp, with the history of
// command_history.cpp and the completion of line_completion.cpp) fed keys on a small screen
// with a small buffer, one line after another until the keys run out.
//
// The console is a grid that wraps and scrolls as a firmware console does. Before every key the
// editor reads, the screen must show the line the buffer holds, from the cell where the line
// started (followed through every scroll), with nothing but blanks after it, and the cursor on
// the line; the cursor is never put off the screen; the buffer is never touched past its size
// (it is a block of exactly that size); the line is always terminated within it and never holds
// more than the screen and the buffer allow; and a letter typed with Ctrl never becomes text.
// Where the screen is too small for the line (a one-row screen, say) the line may scroll off and
// only the bounds are checked.
//
// The input: a header of 8 bytes (screen columns and rows, the prompt's length, buffer size,
// flags, the history, the completion candidates, the failing allocation), then one key a byte
// (see KeyOf); 0xF0 followed by a byte changes the console's mode.
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Application/Shell/console/command_history.h"
#include "Application/Shell/console/line_editor.h"
#include "Application/Shell/console/scrollback_console.h"
#include "Application/Shell/files/file_info_entries.h"
#include "Application/Shell/files/file_lists.h"
#include "Application/Shell/mappings/mappings.h"
#include "Application/Shell/session/shell_app_state.h"
#include "kit/memory/pool.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/path_services.h"
#include "support/shell_layer/prompts.h"
#include "tests/fuzz/shell_fuzz_firmware.h"
#include "uefi/protocol/simple_text_input_ex.h"
#include "uefi/protocol/simple_text_output.h"

namespace {

using shell_fuzz::Finding;

// Never typed as text, never in a name or a history line: it may only come from Ctrl+C.
constexpr char16_t CTRL_LETTER = u'c';
constexpr uint8_t MODE_CHANGE = 0xF0;
constexpr size_t HEADER_BYTES = 8;

// ---- The console ------------------------------------------------------------------------------

struct SCREEN {
  size_t columns = 80, rows = 25;
  std::vector<char16_t> cells;
  size_t column = 0, row = 0;
  // The cell the current line starts on, counted from the top left; negative once the line's
  // start has scrolled off the top.
  long line_start = 0;
  // A console without a screen (a file under a redirection): no geometry, no cursor.
  bool headless = false;

  void Clear() {
    cells.assign(columns * rows, u' ');
    column = row = 0;
  }
  void Scroll() {
    cells.erase(cells.begin(), cells.begin() + static_cast<long>(columns));
    cells.insert(cells.end(), columns, u' ');
    line_start -= static_cast<long>(columns);
  }
  void NextRow() {
    if (row + 1 < rows) {
      ++row;
    } else {
      Scroll();
    }
  }
  void Put(char16_t c) {
    if (c == u'\r') {
      column = 0;
    } else if (c == u'\n') {
      NextRow();
    } else if (c >= u' ') {
      cells[row * columns + column] = c;
      if (++column == columns) {
        column = 0;
        NextRow();
      }
    }
  }
  long CursorCell() const { return static_cast<long>(row * columns + column); }
};

SCREEN Screen;
// The buffer of the call running now, for the checks between keys.
CHAR16* Buffer = nullptr;
// Paged back through the scroll-back: nothing of the line may be drawn over that view.
bool ScrolledBack = false;
SIMPLE_TEXT_OUTPUT_MODE OutMode{};
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Out{};

void PublishCursor() {
  OutMode.CursorColumn = static_cast<INT32>(Screen.column);
  OutMode.CursorRow = static_cast<INT32>(Screen.row);
}

void ChangeModeIfDue(bool DuringOutput);

// Like a firmware console, it looks for a display change after writing.
EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16* Text) {
  if (ScrolledBack && Buffer != nullptr) Finding("the line drawn over the scroll-back view");
  if (!Screen.headless) {
    for (const CHAR16* c = Text; *c != 0; ++c) Screen.Put(*c);
    PublishCursor();
  }
  ChangeModeIfDue(true);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN Mode, UINTN* Columns,
                            UINTN* Rows) {
  if (Screen.headless || Mode != static_cast<UINTN>(OutMode.Mode)) return EFI_UNSUPPORTED;
  *Columns = Screen.columns;
  *Rows = Screen.rows;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN Column, UINTN Row) {
  if (ScrolledBack) Finding("the cursor moved over the scroll-back view");
  if (Screen.headless) return EFI_UNSUPPORTED;
  if (Column >= Screen.columns || Row >= Screen.rows) Finding("the cursor put off the screen");
  Screen.column = Column;
  Screen.row = Row;
  PublishCursor();
  return EFI_SUCCESS;
}

void ChangeMode(size_t Columns, size_t Rows) {
  Screen.columns = Columns;
  Screen.rows = Rows;
  Screen.Clear();
  Screen.line_start = 0;
  ++OutMode.Mode;
  PublishCursor();
}

// ---- The keys ---------------------------------------------------------------------------------

struct EVENT {
  enum { KEY, FAILING_READ, NEW_MODE } kind;
  EFI_INPUT_KEY key;
  UINT32 shift;
  size_t columns, rows;
  bool during_output;  // the change comes while the editor draws, not while it waits
};

std::deque<EVENT> Events;
// One change between two keys: the editor follows it before it reads the next key.
bool ModeChangedSinceKey = false;
EFI_SIMPLE_TEXT_INPUT_PROTOCOL In{};
EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL InEx{};
bool OfferExtendedInput = false;
size_t BufferChars = 0;
EFI_INPUT_KEY LastKey{};

constexpr UINT32 VALID = EFI_SHIFT_STATE_VALID;
constexpr UINT32 CTRL = EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED;

// The line's limit as the editor must work it out, for the screen it started on.
size_t StartColumn = 0;
size_t ExpectedLimit() {
  const size_t cells = Screen.columns * (Screen.rows - 1);
  const size_t room = Screen.headless || cells < 80 ? BufferChars : cells - StartColumn;
  return room < BufferChars ? room : BufferChars;
}
// Whether the line and the cell after it always fit on the screen below its start.
bool LineFitsTheScreen() {
  const size_t cells = Screen.columns * (Screen.rows - 1);
  return !Screen.headless && ExpectedLimit() + StartColumn <= cells;
}

// The line in the buffer: terminated within the limit, no Ctrl letter in it.
std::u16string LineInBuffer() {
  const size_t limit = ExpectedLimit();
  size_t length = 0;
  while (length < limit && Buffer[length] != 0) ++length;
  if (length == limit) Finding("the line fills its whole limit, leaving no room for its end");
  for (size_t i = 0; i < length; ++i)
    if (Buffer[i] == CTRL_LETTER) Finding("a letter typed with Ctrl became text");
  return std::u16string(Buffer, length);
}

// The screen shows the line from its start, blanks after it, and the cursor on it.
void CheckScreen(const std::u16string& Line, bool CursorOnLine) {
  if (!LineFitsTheScreen()) return;
  const long start = Screen.line_start;
  const long cells = static_cast<long>(Screen.cells.size());
  if (start < 0) Finding("the start of a line that fits scrolled off the screen");
  if (start + static_cast<long>(Line.size()) >= cells)
    Finding("a line that fits ran off the screen");
  for (size_t i = 0; i < Line.size(); ++i)
    if (Screen.cells[static_cast<size_t>(start) + i] != Line[i])
      Finding("the screen shows another line than the buffer holds");
  for (long i = start + static_cast<long>(Line.size()); i < cells; ++i)
    if (Screen.cells[static_cast<size_t>(i)] != u' ')
      Finding("text left on the screen after the line's end");
  const long cursor = Screen.CursorCell();
  if (CursorOnLine && (cursor < start || cursor > start + static_cast<long>(Line.size())))
    Finding("the cursor is off the line");
}

void ChangeModeIfDue(bool DuringOutput) {
  if (ModeChangedSinceKey || Buffer == nullptr || Events.empty() ||
      Events.front().kind != EVENT::NEW_MODE || Events.front().during_output != DuringOutput)
    return;
  ChangeMode(Events.front().columns, Events.front().rows);
  StartColumn = 0;
  ModeChangedSinceKey = true;
  Events.pop_front();
}

EFI_STATUS EFIAPI WaitForEvent(UINTN, EFI_EVENT*, UINTN* Index) {
  *Index = 0;
  ChangeModeIfDue(false);
  // A change meant for output that never came happens now.
  ChangeModeIfDue(true);
  return Events.empty() ? EFI_NOT_READY : EFI_SUCCESS;
}

// Takes the next key, after checking what the editor made of the keys before.
EFI_STATUS NextKey(EFI_KEY_DATA* Key) {
  CheckScreen(LineInBuffer(), true);
  ModeChangedSinceKey = false;
  // A change that could not come before this key (one came already) is dropped.
  while (!Events.empty() && Events.front().kind == EVENT::NEW_MODE) Events.pop_front();
  if (Events.empty()) return EFI_NOT_READY;
  const EVENT event = Events.front();
  Events.pop_front();
  if (event.kind == EVENT::FAILING_READ) return EFI_DEVICE_ERROR;
  Key->Key = event.key;
  Key->KeyState.KeyShiftState = event.shift;
  Key->KeyState.KeyToggleState = 0;
  LastKey = event.key;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL*, EFI_INPUT_KEY* Key) {
  EFI_KEY_DATA data{};
  const EFI_STATUS status = NextKey(&data);
  if (EFI_ERROR(status)) return status;
  *Key = data.Key;
  // The plain input gives a letter typed with Ctrl as its control character.
  if (data.KeyState.KeyShiftState == CTRL) Key->UnicodeChar &= 0x1F;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ReadKeyStrokeEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*, EFI_KEY_DATA* Key) {
  return NextKey(Key);
}

EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE, const EFI_GUID* Protocol, VOID** Interface, EFI_HANDLE,
                               EFI_HANDLE, UINT32) {
  if (*Protocol == EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID) {
    *Interface = &In;
  } else if (*Protocol == EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID && OfferExtendedInput) {
    *Interface = &InEx;
  } else {
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

// One byte, one key. Plain characters skip the Ctrl letter.
EVENT KeyOf(uint8_t Byte) {
  constexpr UINT16 SCANS[] = {SCAN_UP,      SCAN_DOWN,      SCAN_RIGHT,  SCAN_LEFT,
                              SCAN_HOME,    SCAN_END,       SCAN_INSERT, SCAN_DELETE,
                              SCAN_PAGE_UP, SCAN_PAGE_DOWN, SCAN_ESC,    SCAN_F1};
  constexpr char16_t CONTROLS[] = {u'\b', u'\t', u'\t', u'\b', u'\n', 0x03, 0x1B, u'\r'};
  EVENT event{EVENT::KEY, {SCAN_NULL, 0}, VALID, 0, 0, false};
  if (Byte < 0x60) {
    char16_t c = static_cast<char16_t>(u' ' + Byte);
    if (c == CTRL_LETTER) c = u'C';
    event.key.UnicodeChar = c;
  } else if (Byte < 0x60 + sizeof(SCANS) / sizeof(SCANS[0])) {
    event.key.ScanCode = SCANS[Byte - 0x60];
  } else if (Byte >= 0x70 && Byte < 0x70 + sizeof(CONTROLS) / sizeof(CONTROLS[0])) {
    event.key.UnicodeChar = CONTROLS[Byte - 0x70];
  } else if (Byte == 0x78) {
    event.key.UnicodeChar = CTRL_LETTER;
    event.shift = CTRL;
  } else if (Byte == 0x79) {
    event.key.ScanCode = SCAN_F7;
  } else if (Byte == 0x7A) {
    event.kind = EVENT::FAILING_READ;
  } else if (Byte == 0x7B) {
    event.key.UnicodeChar = 0x4E2D;  // a character beyond ASCII
  } else {
    event.key.UnicodeChar = static_cast<char16_t>(u'a' + Byte % 2);  // 'a' or 'b'
  }
  return event;
}

// ---- The shell services the editor calls ------------------------------------------------------

struct CANDIDATE {
  std::u16string name;
  bool directory;
};
std::vector<CANDIDATE> Candidates;
std::u16string CurrentDirectory;
bool HaveCurrentDirectory = false;
bool FindFilesFails = false;

}  // namespace

const CHAR16* EFIAPI GetCurDir(const CHAR16*) {
  return HaveCurrentDirectory ? CurrentDirectory.c_str() : nullptr;
}

EFI_STATUS EFIAPI FindFiles(const CHAR16* FilePattern, EFI_SHELL_FILE_INFO** FileList) {
  const UINTN length = WideLength(FilePattern);
  if (length == 0 || FilePattern[length - 1] != u'*') Finding("a completion pattern without *");
  for (UINTN i = 0; i < length; ++i)
    if (FilePattern[i] == u'"') Finding("a quote in a completion pattern");
  *FileList = nullptr;
  if (FindFilesFails) return EFI_NOT_FOUND;
  if (Candidates.empty()) return EFI_SUCCESS;
  auto* head = static_cast<EFI_SHELL_FILE_INFO*>(PoolAllocateZeroed(sizeof(EFI_SHELL_FILE_INFO)));
  if (head == nullptr) return EFI_OUT_OF_RESOURCES;
  InitializeListHead(&head->Link);
  for (const CANDIDATE& candidate : Candidates) {
    auto* entry =
        static_cast<EFI_SHELL_FILE_INFO*>(PoolAllocateZeroed(sizeof(EFI_SHELL_FILE_INFO)));
    CHAR16* name = WideDuplicate(candidate.name.c_str());
    CHAR16* full = WideDuplicate(candidate.name.c_str());
    if (entry == nullptr || name == nullptr || full == nullptr) {
      PoolFree(entry);
      PoolFree(name);
      PoolFree(full);
      continue;
    }
    entry->FileName = name;
    entry->FullName = full;
    InsertTailList(&head->Link, &entry->Link);
  }
  *FileList = head;
  return EFI_SUCCESS;
}

VOID FreeFileInfoEntry(EFI_SHELL_FILE_INFO* Entry) {
  if (Entry == nullptr) return;
  PoolFree(const_cast<CHAR16*>(Entry->FileName));
  PoolFree(const_cast<CHAR16*>(Entry->FullName));
  PoolFree(Entry);
}

EFI_STATUS EFIAPI FreeFileList(EFI_SHELL_FILE_INFO** FileList) {
  EFI_SHELL_FILE_INFO* head = *FileList;
  if (head == nullptr) return EFI_INVALID_PARAMETER;
  while (!IsListEmpty(&head->Link)) {
    EFI_LIST_ENTRY* first = GetFirstNode(&head->Link);
    RemoveEntryList(first);
    FreeFileInfoEntry(reinterpret_cast<EFI_SHELL_FILE_INFO*>(first));
  }
  PoolFree(head);
  *FileList = nullptr;
  return EFI_SUCCESS;
}

EFI_STATUS CheckPathIsDirectory(const CHAR16* Path) {
  for (const CANDIDATE& candidate : Candidates)
    if (candidate.name == Path) return candidate.directory ? EFI_SUCCESS : EFI_NOT_FOUND;
  return EFI_NOT_FOUND;
}

EFI_STATUS ScrollbackPage(BOOLEAN, UINTN, SCROLLBACK_CONSOLE*) {
  ScrolledBack = true;
  return EFI_SUCCESS;
}

EFI_STATUS ScrollbackToLive(SCROLLBACK_CONSOLE*) {
  ScrolledBack = false;
  return EFI_SUCCESS;
}

EFI_STATUS AskUserHii(ASK_KIND, EFI_STRING_ID, EFI_HII_HANDLE, VOID** Response) {
  if (Response != nullptr) *Response = nullptr;
  return EFI_SUCCESS;
}

namespace {

// Text of Length characters from the letters "ab d" (a blank among them when Blank), never the
// Ctrl letter.
std::u16string TextOf(size_t Length, bool Blank, char16_t First) {
  std::u16string text(Length, First);
  for (size_t i = 1; i < Length; ++i) text[i] = static_cast<char16_t>(u'd' + i % 7);
  if (Blank && Length > 2) text[Length / 2] = u' ';
  return text;
}

void SetUp(const uint8_t* Data) {
  shell_fuzz::Start();
  shell_fuzz::BootServices.WaitForEvent = WaitForEvent;
  shell_fuzz::BootServices.OpenProtocol = OpenProtocol;
  OutMode = {};
  OutMode.MaxMode = 1;
  Out = {};
  Out.OutputString = OutputString;
  Out.QueryMode = QueryMode;
  Out.SetCursorPosition = SetCursorPosition;
  Out.Mode = &OutMode;
  In = {};
  In.ReadKeyStroke = ReadKeyStroke;
  In.WaitForKey = &Events;
  InEx = {};
  InEx.ReadKeyStrokeEx = ReadKeyStrokeEx;
  shell_fuzz::SystemTable.ConOut = &Out;
  shell_fuzz::SystemTable.ConIn = &In;
  shell_fuzz::SystemTable.ConsoleInHandle = &In;

  Screen.columns = 1 + Data[0] % 40;
  Screen.rows = 1 + Data[1] % 12;
  Screen.headless = (Data[4] & 0x01) != 0 && (Data[4] & 0x02) != 0;
  Screen.Clear();
  Screen.line_start = 0;
  PublishCursor();
  ModeChangedSinceKey = false;
  ScrolledBack = false;
  OfferExtendedInput = (Data[4] & 0x04) != 0;
  ShellAppState = {};
  ShellAppState.InsertOn = (Data[4] & 0x08) == 0;
  InitializeListHead(&ShellAppState.History);
  for (uint8_t i = 0; i < Data[5] % 4; ++i)
    RememberHistoryLine(TextOf(1 + (Data[5] >> 2) * (i + 1) % 200, i == 1, u'h').c_str());

  Candidates.clear();
  const uint8_t names = Data[6];
  for (uint8_t i = 0; i < names % 5; ++i)
    Candidates.push_back({TextOf(1 + (names >> 3) * (i + 3) % 90, i == 2, u'f'), i % 2 == 0});
  if ((names & 0x80) != 0) Candidates.push_back({u".", true});
  if ((names & 0x40) != 0) Candidates.push_back({u"..", true});
  HaveCurrentDirectory = (Data[4] & 0x10) != 0;
  CurrentDirectory = u"FS0:\\" + TextOf(Data[4] >> 5 << 5, false, u'w') + u"\\";
  FindFilesFails = (Data[4] & 0x20) != 0 && (Data[4] & 0x40) != 0;
  shell_fuzz::AllocationsLeft = Data[7] == 0 ? -1 : Data[7] % 64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < HEADER_BYTES) return 0;
  SetUp(Data);
  const size_t prompt_length = Data[2] % 90;
  const size_t buffer_bytes = 4 + Data[3] % 120;
  Events.clear();
  for (size_t i = HEADER_BYTES; i < Size; ++i) {
    if (Data[i] == MODE_CHANGE && i + 1 < Size) {
      const uint8_t geometry = Data[++i];
      Events.push_back({EVENT::NEW_MODE,
                        {},
                        0,
                        static_cast<size_t>(1 + geometry % 40),
                        static_cast<size_t>(1 + (geometry >> 3) % 12),
                        (geometry & 0x80) != 0});
    } else {
      Events.push_back(KeyOf(Data[i]));
    }
  }

  // Lines one after another, each after a prompt, until the keys run out.
  while (!Events.empty()) {
    std::u16string prompt(prompt_length, u'>');
    OutputString(&Out, prompt.c_str());
    Screen.line_start = Screen.CursorCell();
    StartColumn = Screen.column;
    const size_t history_before = ListCount(HistoryHead());
    Buffer = static_cast<CHAR16*>(std::malloc(buffer_bytes));
    BufferChars = buffer_bytes / 2;
    UINTN size = buffer_bytes;
    LastKey = {};
    const EFI_STATUS status = ReadEditedLine(nullptr, &size, Buffer);
    if (!EFI_ERROR(status)) {
      const std::u16string line = LineInBuffer();
      if (size != line.size() * sizeof(CHAR16)) Finding("the size returned is not the line's");
      const bool f7 = LastKey.UnicodeChar == 0 && LastKey.ScanCode == SCAN_F7;
      if (f7 && !line.empty()) Finding("F7 returned a line");
      // A change of mode after the last key clears what ENTER left, and no key follows it.
      if (!f7 && !ModeChangedSinceKey) CheckScreen(line, false);
      const size_t remembered = ListCount(HistoryHead()) - history_before;
      if (remembered > 1 || (remembered == 1 && line.empty()))
        Finding("the history took what it should not");
      if (remembered == 1 && std::u16string(HistoryLineOf(GetLastNode(HistoryHead()))) != line)
        Finding("the history holds another line than the one returned");
    }
    std::free(Buffer);
    Buffer = nullptr;
    if (EFI_ERROR(status)) break;
  }
  FreeHistory();
  shell_fuzz::AllocationsLeft = -1;
  return 0;
}

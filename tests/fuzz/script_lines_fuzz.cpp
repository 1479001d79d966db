// Fuzz target: a script file read into lines and searched as the flow statements search it
// (Application/Shell/scripts/script_file_lines.cpp, script_line_text.cpp and
// commands/level1/line_matching.cpp).
//
// The input is the file. Its lines must come back as a plain reading of the bytes says: UCS-2
// after a byte-order mark, else one byte a character; split at line feeds; carriage returns
// and NULs dropped from a line's end; empty lines left out but counted; a line holding a
// control character a text cannot hold refuses the file with its number. Each line's text then
// loses its comment and gets "%0" to "%9" filled in, into a large and a small buffer, which must
// agree. From every line the three searches of the flow statements (a `goto` label with wrap,
// an `if` block's end, a `for` of an `endfor` backwards) must find what a plain walk finds.
//
// An input that begins with 0xFD makes the allocation that its second byte counts fail; one that
// begins with 0xFC makes the file read that its second byte counts fail. Nothing may then leak
// or be half kept.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Application/Shell/scripts/script_file_lines.h"
#include "Application/Shell/scripts/script_line_text.h"
#include "commands/level1/line_matching.h"
#include "kit/memory/pool.h"
#include "support/shell_layer/bound_protocols.h"
#include "tests/fuzz/memory_file.h"
#include "tests/fuzz/shell_fuzz_firmware.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

using shell_fuzz::File;
using shell_fuzz::FILE_HANDLE;
using shell_fuzz::Finding;

constexpr uint8_t FAIL_ALLOCATION = 0xFD;
constexpr uint8_t FAIL_READ = 0xFC;
// The searches run from this many lines at most, so that one input stays quick.
constexpr size_t SEARCH_STARTS = 64;
constexpr UINTN SMALL_BUFFER_CHARS = 24;

// ---- The file, behind a shell protocol of its own ----------------------------------------------

EFI_SHELL_PROTOCOL Shell{};

// ---- What the file says, read plainly -----------------------------------------------------------

struct EXPECTED {
  std::vector<std::u16string> texts;  // the kept lines, as C strings
  std::vector<uint64_t> numbers;
  uint64_t bad_line = 0;  // the first line that is no text, or 0
};

bool IsTextCharacter(char16_t Character) {
  return Character >= 0x20 || Character == u'\t' || Character == u'\v' || Character == u'\f' ||
         Character == u'\r' || Character == 0x1B;
}

EXPECTED ReadPlainly(const uint8_t* Data, size_t Size) {
  EXPECTED expected;
  std::vector<std::u16string> pieces =
      shell_fuzz::SplitAtLineFeeds(shell_fuzz::CharactersOf(Data, Size));
  if (pieces.back().empty()) pieces.pop_back();
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::u16string& piece = pieces[i];
    while (!piece.empty() && piece.back() == u'\r') piece.pop_back();
    while (!piece.empty() && piece.back() == 0) piece.pop_back();
    for (char16_t c : piece) {
      if (!IsTextCharacter(c)) {
        expected.bad_line = i + 1;
        return expected;
      }
    }
    if (piece.empty()) continue;
    expected.texts.push_back(piece);
    expected.numbers.push_back(i + 1);
  }
  return expected;
}

// ---- The searches, walked plainly ---------------------------------------------------------------

char16_t Folded(char16_t Character) {
  return Character >= u'a' && Character <= u'z' ? Character - u'a' + u'A' : Character;
}

bool SameName(const std::u16string& First, const std::u16string& Second) {
  if (First.size() != Second.size()) return false;
  for (size_t i = 0; i < First.size(); ++i)
    if (Folded(First[i]) != Folded(Second[i])) return false;
  return true;
}

// What stands between a line's leading blanks or tabs and the next blank, trailing tabs off.
std::u16string StatementWord(const std::u16string& Text) {
  size_t start = 0;
  while (start < Text.size() && (Text[start] == u' ' || Text[start] == u'\t')) ++start;
  size_t end = Text.find(u' ', start);
  std::u16string word = Text.substr(start, end == std::u16string::npos ? end : end - start);
  while (!word.empty() && word.back() == u'\t') word.pop_back();
  return word;
}

struct SEARCH {
  bool forward;
  const char16_t* end_word;
  const char16_t* start_word;
  std::u16string label;  // empty: a block's end
  bool wrap;
};

// The index of the line the search from line From finds, or -1.
long WalkPlainly(const std::vector<std::u16string>& Words, size_t From, const SEARCH& Search) {
  const long count = static_cast<long>(Words.size());
  const long step = Search.forward ? 1 : -1;
  uint64_t depth = Search.label.empty() ? 1 : 0;
  auto visit = [&](long i) {
    if (SameName(Words[i], Search.start_word))
      ++depth;
    else if (SameName(Words[i], Search.end_word) && depth != 0)
      --depth;
    return depth == 0 && (Search.label.empty() || SameName(Words[i], Search.label));
  };
  for (long i = static_cast<long>(From) + step; i >= 0 && i < count; i += step)
    if (visit(i)) return i;
  if (!Search.wrap) return -1;
  for (long i = Search.forward ? 0 : count - 1; i != static_cast<long>(From); i += step)
    if (visit(i)) return i;
  return -1;
}

// ---- The checks ---------------------------------------------------------------------------------

std::vector<SCRIPT_LINE*> LinesOf(SCRIPT_RECORD* Script) {
  std::vector<SCRIPT_LINE*> lines;
  for (LIST_ENTRY* link = GetFirstNode(&Script->Lines); link != &Script->Lines;
       link = GetNextNode(&Script->Lines, link))
    lines.push_back(RecordFromLink<SCRIPT_LINE, &SCRIPT_LINE::Link>(link));
  return lines;
}

// Failing tells what was made to fail: nothing, an allocation, or a read (of which the one that
// decides the encoding can make a wide file read as bytes, which then needs no agreement).
enum FAILING { NOTHING_FAILS, AN_ALLOCATION_FAILS, A_READ_FAILS };

void CheckReading(EFI_STATUS Status, UINT64 BadLine, const EXPECTED& Expected,
                  const std::vector<SCRIPT_LINE*>& Lines, FAILING Failing, bool Wide) {
  for (SCRIPT_LINE* line : Lines)
    if (line->Text == nullptr || line->Text[0] == 0) Finding("an empty line kept");
  if (Failing == A_READ_FAILS && Wide) return;
  if (Status == EFI_LOAD_ERROR) {
    if (BadLine != Expected.bad_line)
      Finding("a file refused at another line than its first bad one");
    return;
  }
  const bool cut = (Status == EFI_OUT_OF_RESOURCES && Failing == AN_ALLOCATION_FAILS) ||
                   (Status == EFI_DEVICE_ERROR && Failing == A_READ_FAILS);
  if (!cut && Status != EFI_SUCCESS) Finding("a file failed to read with nothing failing so");
  if (!cut && Expected.bad_line != 0) Finding("a file with a control character read as text");
  if (cut ? Lines.size() > Expected.texts.size() : Lines.size() != Expected.texts.size())
    Finding("lines lost or made up");
  if (Status == EFI_DEVICE_ERROR &&
      (BadLine == 0 || (!Lines.empty() && BadLine <= Lines.back()->LineNumber)))
    Finding("a failed read refused at a line already read");
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (Lines[i]->Text != Expected.texts[i]) Finding("a line read differently from the file");
    if (Lines[i]->LineNumber != Expected.numbers[i]) Finding("a line with the wrong number");
    if (Lines[i]->FlowData != nullptr) Finding("a line read with flow data");
  }
}

void CheckLineText(const CHAR16* Text) {
  static CHAR16 work[SCRIPT_LINE_CHARS];
  static CHAR16 large[SCRIPT_LINE_CHARS];
  const UINTN length = std::char_traits<char16_t>::length(Text);
  if (length >= SCRIPT_LINE_CHARS) return;  // refused before any of this
  std::memcpy(work, Text, (length + 1) * sizeof(CHAR16));
  StripScriptComment(work);
  const UINTN stripped = std::char_traits<char16_t>::length(work);
  if (stripped > length) Finding("a comment's removal made the line longer");
  if (SkipLineIndent(work) < work || SkipLineIndent(work) > work + stripped)
    Finding("the indent skipped past the line");

  static CHAR16 first[] = u"script.nsh", second[] = u"two words", third[] = u"q\"uote %1";
  CHAR16* const argv[] = {first, second, nullptr, third};
  const UINTN argc = sizeof(argv) / sizeof(argv[0]);
  const EFI_STATUS whole = FillPositionalArguments(work, argv, argc, large, SCRIPT_LINE_CHARS);
  CHAR16 small[SMALL_BUFFER_CHARS];
  const EFI_STATUS cut = FillPositionalArguments(work, argv, argc, small, SMALL_BUFFER_CHARS);
  const std::u16string small_text(small, std::char_traits<char16_t>::length(small));
  if (small_text.size() >= SMALL_BUFFER_CHARS) Finding("a filled line past its buffer");
  if (whole != EFI_SUCCESS && whole != EFI_BUFFER_TOO_SMALL)
    Finding("filling a line answered neither yes nor too small");
  if (whole != EFI_SUCCESS) return;
  const std::u16string large_text(large);
  const bool fits = large_text.size() < SMALL_BUFFER_CHARS;
  if (fits != (cut == EFI_SUCCESS)) Finding("the small buffer's answer disagrees with the size");
  if (large_text.compare(0, small_text.size(), small_text) != 0)
    Finding("the small buffer holds another text than the start of the large one");
  if (fits && small_text != large_text) Finding("a line that fits came out differently");
}

void CheckSearches(SCRIPT_RECORD* Script, const std::vector<SCRIPT_LINE*>& Lines, bool Failing) {
  std::vector<std::u16string> words;
  for (SCRIPT_LINE* line : Lines) words.push_back(StatementWord(line->Text));
  const size_t starts = Lines.size() < SEARCH_STARTS ? Lines.size() : SEARCH_STARTS;
  for (size_t from = 0; from < starts; ++from) {
    // A label that some line of the file holds, when one does.
    std::u16string label = u":none";
    const std::u16string& candidate = words[(from * 7 + 3) % words.size()];
    if (!candidate.empty() && candidate[0] == u':') label = candidate;
    const SEARCH searches[] = {
        {true, u"endfor", u"for", label, true},
        {true, u"endif", u"if", u"", false},
        {false, u"for", u"endfor", u"", false},
    };
    for (const SEARCH& search : searches) {
      LIST_ENTRY* const calling = &Lines[from]->Link;
      Script->CurrentLine = calling;
      const BOOLEAN move_after = search.label.empty() && search.forward;
      const BOOLEAN check_only = !search.forward;
      const BOOLEAN found =
          SeekMatchingLine(search.forward ? ListNext : ListPrevious, search.end_word,
                           search.start_word, search.label.empty() ? nullptr : search.label.c_str(),
                           Script, move_after, check_only, search.wrap);
      if ((!found || check_only) && Script->CurrentLine != calling)
        Finding("a search moved the line it was not to move");
      if (Failing) continue;
      const long expected = WalkPlainly(words, from, search);
      if ((expected >= 0) != (found != FALSE)) Finding("a search found what a walk does not");
      if (!found || check_only) continue;
      LIST_ENTRY* const want =
          move_after ? GetNextNode(&Script->Lines, &Lines[expected]->Link) : &Lines[expected]->Link;
      if (Script->CurrentLine != want) Finding("a search stopped at another line than the walk");
    }
  }
}

}  // namespace

// A script file from bytes; the entry point of the target.
int FuzzScriptLines(const uint8_t* Data, size_t Size) {
  shell_fuzz::Start();
  shell_fuzz::ServeMemoryFile(&Shell);
  BoundShell = &Shell;

  const long fail_allocation = shell_fuzz::TakeFailurePrefix(&Data, &Size, FAIL_ALLOCATION);
  const long fail_read =
      fail_allocation < 0 ? shell_fuzz::TakeFailurePrefix(&Data, &Size, FAIL_READ) : -1;
  shell_fuzz::OpenMemoryFile(Data, Size);
  File.reads_left = fail_read;

  SCRIPT_RECORD script{};
  InitializeListHead(&script.Lines);
  InitializeListHead(&script.Variables);
  script.CurrentLine = &script.Lines;
  UINT64 bad_line = 0;
  shell_fuzz::AllocationsLeft = fail_allocation;
  const EFI_STATUS status = ReadScriptLines(FILE_HANDLE, &script, &bad_line);
  const std::vector<SCRIPT_LINE*> lines = LinesOf(&script);
  const FAILING failing = fail_allocation >= 0 ? AN_ALLOCATION_FAILS
                          : fail_read >= 0     ? A_READ_FAILS
                                               : NOTHING_FAILS;
  const bool wide = Size >= 2 && Data[0] == 0xFF && Data[1] == 0xFE;
  CheckReading(status, bad_line, ReadPlainly(Data, Size), lines, failing, wide);

  for (SCRIPT_LINE* line : lines) CheckLineText(line->Text);
  if (!lines.empty()) CheckSearches(&script, lines, fail_allocation >= 0);
  shell_fuzz::AllocationsLeft = -1;

  for (SCRIPT_LINE* line : lines) {
    PoolFree(line->Text);
    PoolFree(line);
  }
  BoundShell = nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return FuzzScriptLines(Data, Size);
}

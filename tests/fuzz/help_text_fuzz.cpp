// Fuzz target: manual pages as the help-text reader reads them
// (Application/Shell/help/manual_pages.cpp), from a ".man" file and from a page held in memory.
//
// The input's first line is the command, its second the section request ("*" alone: every
// section), and the rest the file. The file's title and sections must come back as a plain
// reading of the bytes says: UCS-2 after a byte-order mark, else one byte a character; lines
// split at line feeds, carriage returns dropped from a line's end, a line over 511 characters
// cut to 511; the first line beginning ".TH " and the command is the title; after it comments
// are skipped, a ".TH" line ends the page, a ".SH" line names a section by the rest of the line
// after its blanks, and the lines of the sections requested are taken with CR LF each. The same
// must hold when the file's size cannot be learned (the reader must still come to its end). The
// rest, read as a page in memory, must give lines that each end in CR LF, never a comment, and
// for any request a part of what the whole page gives, in its order.
//
// An input that begins with 0xFD makes the allocation that its second byte counts fail; one that
// begins with 0xFC makes the file read that its second byte counts fail. Nothing may then leak,
// and a failure gives no text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Application/Shell/help/manual_pages.h"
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
constexpr size_t LINE_CHARS = 511;

// ---- The file, behind a shell protocol of its own ----------------------------------------------

EFI_SHELL_PROTOCOL Shell{};

// ---- The page, read plainly ---------------------------------------------------------------------

std::u16string UpToNul(const std::u16string& Text) { return Text.substr(0, Text.find(u'\0')); }

bool Begins(const std::u16string& Text, const std::u16string& Start) {
  return Text.compare(0, Start.size(), Start) == 0;
}

bool Requested(const std::u16string& Name, const char16_t* Sections) {
  if (Sections == nullptr) return true;
  const std::u16string request = Sections;
  const size_t at = request.find(Name);
  return at != std::u16string::npos &&
         (at + Name.size() == request.size() || request[at + Name.size()] == u',');
}

std::vector<std::u16string> FileLines(const uint8_t* Data, size_t Size) {
  const bool half_character = Size >= 2 && Data[0] == 0xFF && Data[1] == 0xFE && Size % 2 != 0;
  std::vector<std::u16string> lines =
      shell_fuzz::SplitAtLineFeeds(shell_fuzz::CharactersOf(Data, Size));
  // After the last line end nothing is left to read, unless half a character is.
  if (lines.back().empty() && !half_character) lines.pop_back();
  for (std::u16string& line : lines) {
    if (line.size() > LINE_CHARS) {
      line.resize(LINE_CHARS);
    } else {
      while (!line.empty() && line.back() == u'\r') line.pop_back();
    }
    line = UpToNul(line);
  }
  return lines;
}

struct PLAIN_PAGE {
  EFI_STATUS status;
  std::u16string help;
};

PLAIN_PAGE ReadFilePlainly(const std::vector<std::u16string>& Lines, const std::u16string& Command,
                           const char16_t* Sections) {
  size_t at = 0;
  while (at < Lines.size() && !Begins(Lines[at], u".TH " + Command)) ++at;
  if (at == Lines.size()) return {EFI_NOT_FOUND, u""};
  PLAIN_PAGE page{EFI_NOT_FOUND, u""};
  bool taking = false;
  for (++at; at < Lines.size(); ++at) {
    const std::u16string& line = Lines[at];
    if (Begins(line, u"#")) continue;
    if (Begins(line, u".TH")) break;
    if (Begins(line, u".SH")) {
      size_t name = 3;
      while (name < line.size() && line[name] == u' ') ++name;
      taking = Requested(line.substr(name), Sections);
      continue;
    }
    if (!taking) continue;
    page.help += line + u"\r\n";
    page.status = EFI_SUCCESS;
  }
  return page;
}

std::vector<std::u16string> SplitLines(const std::u16string& Help) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (size_t end; (end = Help.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
    lines.push_back(Help.substr(start, end - start));
  if (start != Help.size()) Finding("a taken line without its CR LF");
  return lines;
}

// ---- The checks ---------------------------------------------------------------------------------

struct READ_RESULT {
  EFI_STATUS status;
  std::u16string help;
  bool has_text;
};

READ_RESULT ReadManualFile(const std::u16string& Command, const char16_t* Sections) {
  File.position = 0;
  LINE_ENCODING encoding = LINE_ASCII;
  EFI_STATUS status = FindTitleInFile(FILE_HANDLE, Command.c_str(), nullptr, &encoding);
  CHAR16* help = nullptr;
  UINTN size = 0;
  if (!EFI_ERROR(status))
    status = TakeSectionsFromFile(FILE_HANDLE, Sections, &help, &size, &encoding);
  READ_RESULT result{status, help != nullptr ? std::u16string(help) : u"", help != nullptr};
  if (EFI_ERROR(status) && help != nullptr) Finding("a failed read of a file left a text");
  if (!EFI_ERROR(status) && help == nullptr) Finding("a page read without its text");
  PoolFree(help);
  return result;
}

READ_RESULT ReadPage(const std::u16string& Page, const std::u16string& Command,
                     const char16_t* Sections) {
  const CHAR16* position = Page.c_str();
  EFI_STATUS status = FindTitleInText(&position, Command.c_str(), nullptr);
  if (position < Page.c_str() || position > Page.c_str() + Page.size())
    Finding("the position left the page");
  CHAR16* help = nullptr;
  UINTN size = 0;
  if (!EFI_ERROR(status)) status = TakeSectionsFromText(position, Sections, &help, &size);
  READ_RESULT result{status, help != nullptr ? std::u16string(help) : u"", help != nullptr};
  if (EFI_ERROR(status) && help != nullptr) Finding("a failed read of a page left a text");
  if (!EFI_ERROR(status) && help == nullptr) Finding("a page read without its text");
  PoolFree(help);
  return result;
}

// Whether every line of Part stands in Whole, in the same order.
bool IsPartOf(const std::vector<std::u16string>& Part, const std::vector<std::u16string>& Whole) {
  size_t at = 0;
  for (const std::u16string& line : Part) {
    while (at < Whole.size() && Whole[at] != line) ++at;
    if (at == Whole.size()) return false;
    ++at;
  }
  return true;
}

void CheckText(const std::u16string& Page, const std::u16string& Command,
               const char16_t* Sections) {
  const READ_RESULT asked = ReadPage(Page, Command, Sections);
  const READ_RESULT whole = ReadPage(Page, Command, nullptr);
  if (asked.status == EFI_SUCCESS) {
    if (whole.status != EFI_SUCCESS) Finding("a section found on a page that has none");
    const std::vector<std::u16string> lines = SplitLines(asked.help);
    for (const std::u16string& line : lines) {
      if (line.empty()) Finding("an empty line taken from a page");
      if (line[0] == u'#') Finding("a comment taken from a page");
      if (line.find_first_of(u"\r\n") != std::u16string::npos) Finding("a line end in a line");
    }
    if (!IsPartOf(lines, SplitLines(whole.help)))
      Finding("sections asked for that the whole page does not give in that order");
  } else if (asked.status != EFI_NOT_FOUND && asked.status != EFI_DEVICE_ERROR) {
    Finding("a page in memory failed with nothing failing so");
  }
  const CHAR16* position = Page.c_str();
  CHAR16* brief = nullptr;
  const EFI_STATUS with_brief = FindTitleInText(&position, Command.c_str(), &brief);
  if ((with_brief == EFI_SUCCESS) != (brief != nullptr)) Finding("a description without a title");
  if (brief != nullptr && std::u16string(brief).find(u'"') != std::u16string::npos)
    Finding("a description holding its quote");
  PoolFree(brief);
}

std::u16string TakeLine(const uint8_t** Data, size_t* Size) {
  std::u16string line;
  while (*Size > 0) {
    const uint8_t byte = **Data;
    ++*Data;
    --*Size;
    if (byte == '\n') break;
    line += static_cast<char16_t>(byte);
  }
  return UpToNul(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  shell_fuzz::Start();
  shell_fuzz::ServeMemoryFile(&Shell);
  BoundShell = &Shell;

  const long failing_allocation = shell_fuzz::TakeFailurePrefix(&Data, &Size, FAIL_ALLOCATION);
  const long failing_read = shell_fuzz::TakeFailurePrefix(&Data, &Size, FAIL_READ);
  const std::u16string command = TakeLine(&Data, &Size);
  const std::u16string request = TakeLine(&Data, &Size);
  const char16_t* sections = request == u"*" ? nullptr : request.c_str();

  shell_fuzz::OpenMemoryFile(Data, Size);
  const std::vector<std::u16string> lines = FileLines(Data, Size);
  if (failing_allocation < 0 && failing_read < 0) {
    const PLAIN_PAGE plain = ReadFilePlainly(lines, command, sections);
    for (bool info_unreadable : {false, true}) {
      File.info_unreadable = info_unreadable;
      const READ_RESULT got = ReadManualFile(command, sections);
      if (got.status != plain.status) Finding("a file read with another result than plainly");
      if (got.help != plain.help) Finding("a file's sections read differently from plainly");
    }
    std::u16string page;
    for (size_t i = 0; i < Size; ++i) page += static_cast<char16_t>(Data[i]);
    CheckText(UpToNul(page), command, sections);
  } else {
    shell_fuzz::AllocationsLeft = failing_allocation;
    File.reads_left = failing_read;
    const READ_RESULT got = ReadManualFile(command, sections);
    if (EFI_ERROR(got.status) && got.status != EFI_NOT_FOUND &&
        got.status != (failing_read >= 0 ? EFI_DEVICE_ERROR : EFI_OUT_OF_RESOURCES))
      Finding("a failure reported as another");
    shell_fuzz::AllocationsLeft = -1;
  }
  BoundShell = nullptr;
  return 0;
}

// Fuzz target: a file of standard-format records read back as `parse` reads it
// (support/shell_layer/standard_format.cpp over support/shell_layer/line_reading.cpp).
//
// The input's first line is the query, words split at blanks: the column, the instance ("*" for
// every record), the start block and the table name (empty when left out); a number that is not
// decimal digits is 0, one too large all ones. The bytes after that line are the file: UCS-2
// after a byte-order mark, else one byte a character. The values handed over must be those of a
// plain reading: the file split at line feeds, carriage returns off each line's end and the line
// ending at a NUL; the block after the start block's header up to the next header or an empty
// line; the records whose line is the table name and then a comma or nothing, counted for the
// instance; each split into columns at the commas outside quotes, blanks before a value dropped,
// a quoted value without its quotes and with each doubled quote one. Every column of every
// record the block holds must also read as that split says.
//
// An input that begins with 0xFD makes the allocation that its second byte counts fail; one that
// begins with 0xFC makes the file read that its second byte counts fail. The reading must then
// end with that failure, the values handed over up to there those of the plain reading, and
// nothing may leak.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/memory/pool.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/standard_format.h"
#include "tests/fuzz/memory_file.h"
#include "tests/fuzz/shell_fuzz_firmware.h"

namespace {

using shell_fuzz::File;
using shell_fuzz::FILE_HANDLE;
using shell_fuzz::Finding;

constexpr uint8_t FAIL_ALLOCATION = 0xFD;
constexpr uint8_t FAIL_READ = 0xFC;
constexpr uint64_t ALL_ONES = ~static_cast<uint64_t>(0);

// ---- The file, behind a shell protocol of its own ----------------------------------------------

EFI_SHELL_PROTOCOL Shell{};

// ---- The query ----------------------------------------------------------------------------------

struct QUERY {
  uint64_t column = 0;
  uint64_t instance = 0;
  uint64_t start = 0;
  std::u16string table;
};

uint64_t NumberOf(const std::string& Word) {
  if (Word == "*") return ALL_ONES;
  uint64_t value = 0;
  for (char c : Word) {
    if (c < '0' || c > '9') return 0;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (ALL_ONES - digit) / 10) return ALL_ONES;
    value = value * 10 + digit;
  }
  return value;
}

// Takes the query line off the input.
QUERY TakeQuery(const uint8_t** Data, size_t* Size) {
  std::vector<std::string> words(1);
  size_t i = 0;
  for (; i < *Size && (*Data)[i] != '\n'; ++i) {
    if ((*Data)[i] == ' ')
      words.emplace_back();
    else
      words.back() += static_cast<char>((*Data)[i]);
  }
  if (i < *Size) ++i;
  *Data += i;
  *Size -= i;
  words.resize(4);
  QUERY query;
  query.column = NumberOf(words[0]);
  query.instance = NumberOf(words[1]);
  query.start = NumberOf(words[2]);
  for (char c : words[3]) query.table += static_cast<char16_t>(static_cast<uint8_t>(c));
  // The reader gets the name as a C text.
  query.table = query.table.substr(0, query.table.find(u'\0'));
  return query;
}

// ---- What the file says, read plainly -----------------------------------------------------------

std::vector<std::u16string> LinesOf(const uint8_t* Data, size_t Size) {
  std::vector<std::u16string> lines =
      shell_fuzz::SplitAtLineFeeds(shell_fuzz::CharactersOf(Data, Size));
  // A last piece without characters is no line; an empty one read at the end, where a UCS-2
  // file ends in half a character, would only end the block where the file ends it anyway.
  if (lines.back().empty()) lines.pop_back();
  for (std::u16string& line : lines) {
    while (!line.empty() && line.back() == u'\r') line.pop_back();
    line = line.substr(0, line.find(u'\0'));
  }
  return lines;
}

// The columns of a record: every comma outside quotes ends one.
std::vector<std::u16string> ColumnsOf(const std::u16string& Line) {
  std::vector<std::u16string> columns;
  size_t at = 0;
  for (;;) {
    std::u16string value;
    while (at < Line.size() && Line[at] == u' ') ++at;
    if (at < Line.size() && Line[at] == u'"') {
      for (++at; at < Line.size(); ++at) {
        if (Line[at] == u'"') {
          if (at + 1 >= Line.size() || Line[at + 1] != u'"') {
            ++at;
            break;
          }
          ++at;
        }
        value += Line[at];
      }
    }
    while (at < Line.size() && Line[at] != u',') value += Line[at++];
    columns.push_back(value);
    if (at >= Line.size()) return columns;
    ++at;  // the comma
  }
}

bool IsHeader(const std::u16string& Line) { return Line.rfind(u"ShellCommand, \"", 0) == 0; }

bool IsRecordOf(const std::u16string& Line, const std::u16string& Table) {
  return Line.rfind(Table, 0) == 0 && (Line.size() == Table.size() || Line[Table.size()] == u',');
}

// The block's lines, as a plain walk finds them.
std::vector<std::u16string> BlockOf(const std::vector<std::u16string>& Lines, uint64_t Start) {
  std::vector<std::u16string> block;
  if (Start == 0) return block;
  uint64_t headers = 0;
  for (const std::u16string& line : Lines) {
    if (headers < Start) {
      if (IsHeader(line)) ++headers;
      continue;
    }
    if (line.empty() || IsHeader(line)) break;
    block.push_back(line);
  }
  return block;
}

std::vector<std::u16string> Expected(const std::vector<std::u16string>& Block, const QUERY& Query) {
  std::vector<std::u16string> values;
  uint64_t records = 0;
  for (const std::u16string& line : Block) {
    if (!IsRecordOf(line, Query.table)) continue;
    ++records;
    if (Query.instance != ALL_ONES && records != Query.instance) continue;
    const std::vector<std::u16string> columns = ColumnsOf(line);
    if (Query.column >= 1 && Query.column <= columns.size())
      values.push_back(columns[Query.column - 1]);
  }
  return values;
}

// ---- The checks ---------------------------------------------------------------------------------

VOID TakeValue(const CHAR16* Value, VOID* Context) {
  static_cast<std::vector<std::u16string>*>(Context)->push_back(Value);
}

// Every column of Line, and the one past the last, as CopyStandardFormatColumn reads them.
void CheckColumns(const std::u16string& Line) {
  const std::vector<std::u16string> columns = ColumnsOf(Line);
  for (uint64_t column = 0; column <= columns.size() + 1; ++column) {
    CHAR16* value = nullptr;
    const EFI_STATUS status = CopyStandardFormatColumn(Line.c_str(), column, &value);
    const bool exists = column >= 1 && column <= columns.size();
    if (!exists) {
      if (status != EFI_NOT_FOUND || value != nullptr) Finding("a column read past the record");
      continue;
    }
    if (status != EFI_SUCCESS || value == nullptr) Finding("a column of the record not read");
    if (columns[column - 1] != value) Finding("a column read differently from the record");
    PoolFree(value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  shell_fuzz::Start();
  shell_fuzz::ServeMemoryFile(&Shell);
  BoundShell = &Shell;

  const long fail_allocation = shell_fuzz::TakeFailurePrefix(&Data, &Size, FAIL_ALLOCATION);
  const long fail_read =
      fail_allocation < 0 ? shell_fuzz::TakeFailurePrefix(&Data, &Size, FAIL_READ) : -1;
  const QUERY query = TakeQuery(&Data, &Size);
  shell_fuzz::OpenMemoryFile(Data, Size);
  File.reads_left = fail_read;
  File.keep_failing = true;

  const STANDARD_FORMAT_QUERY asked = {query.table.c_str(), query.column, query.instance,
                                       query.start};
  std::vector<std::u16string> values;
  shell_fuzz::AllocationsLeft = fail_allocation;
  const EFI_STATUS status = ReadStandardFormatValues(FILE_HANDLE, &asked, TakeValue, &values);
  shell_fuzz::AllocationsLeft = -1;

  const std::vector<std::u16string> block = BlockOf(LinesOf(Data, Size), query.start);
  const std::vector<std::u16string> expected = Expected(block, query);
  const bool cut = (status == EFI_OUT_OF_RESOURCES && fail_allocation >= 0) ||
                   (status == EFI_DEVICE_ERROR && fail_read >= 0);
  if (!cut && status != EFI_SUCCESS) Finding("a reading failed with nothing failing so");
  if (cut ? values.size() > expected.size() : values.size() != expected.size())
    Finding("values lost or made up");
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] != expected[i]) Finding("a value read differently from the file");

  for (const std::u16string& line : block) CheckColumns(line);
  BoundShell = nullptr;
  return 0;
}

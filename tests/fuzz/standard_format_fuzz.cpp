// Fuzz target: the values of standard-format records (support/shell_layer/standard_format.cpp).
//
// The input is a record's fields: byte 0x01 ends a field, a field that begins with 0x02 is a
// number (the bytes after it, up to eight, little-endian) written with "%,Ld" as sizes are, byte
// 0x03 and the two after it make one UCS-2 character (any, surrogates and 0 included), and every
// other byte is the character of its value. The first byte chooses the spacing: odd ", ", even
// ",". Each text goes through QuoteStandardFormatValue and the record is formatted as commands
// format theirs, every field in quotes. A plain reader, one that honours the quotes, must then
// split the line into the table name and the values written: each text as it was, but a CR or
// LF as a blank, and each number back from its digits; the shell's own reader of a column
// (CopyStandardFormatColumn, what parse prints) must read every column as that reader does. An
// input that begins with 0xFF 0xNN makes the allocation 0xNN counts fail; a value may then be
// missing, but nothing may be half written.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/memory/pool.h"
#include "kit/print/format.h"
#include "kit/print/format_engine.h"
#include "support/shell_layer/standard_format.h"
#include "tests/fuzz/shell_fuzz_firmware.h"

namespace {

using shell_fuzz::Finding;

constexpr uint8_t FIELD_END = 0x01;
constexpr uint8_t NUMBER_FIELD = 0x02;
constexpr uint8_t WIDE_CHARACTER = 0x03;
constexpr size_t MOST_FIELDS = 64;

struct FIELD {
  bool number = false;
  uint64_t value = 0;
  std::u16string text;
};

std::vector<FIELD> FieldsOf(const uint8_t* Data, size_t Size) {
  std::vector<FIELD> fields(1);
  for (size_t i = 0; i < Size && fields.size() <= MOST_FIELDS; ++i) {
    FIELD& field = fields.back();
    const bool first = !field.number && field.text.empty();
    if (Data[i] == FIELD_END) {
      fields.emplace_back();
    } else if (first && Data[i] == NUMBER_FIELD) {
      field.number = true;
      for (size_t shift = 0; shift < 64 && i + 1 < Size && Data[i + 1] != FIELD_END; shift += 8)
        field.value |= uint64_t(Data[++i]) << shift;
    } else if (field.number) {
      // Bytes after a number's eight are not part of it.
    } else if (Data[i] == WIDE_CHARACTER && i + 2 < Size) {
      field.text += char16_t(Data[i + 1] | Data[i + 2] << 8);
      i += 2;
    } else {
      field.text += char16_t(Data[i]);
    }
  }
  return fields;
}

// A value as the reader must give it back: the text up to its first 0 (where the C text ends),
// with each line break a blank.
std::u16string Expected(const std::u16string& Text) {
  std::u16string expected = Text.substr(0, Text.find(u'\0'));
  for (char16_t& c : expected)
    if (c == u'\r' || c == u'\n') c = u' ';
  return expected;
}

// Splits Line (the record without its line end) the way a reader that honours quotes does.
std::vector<std::u16string> ReadRecord(const std::u16string& Line, const std::u16string& Table,
                                       bool Blank) {
  if (Line.compare(0, Table.size(), Table) != 0) Finding("the record lost its table name");
  std::vector<std::u16string> values;
  size_t at = Table.size();
  while (at < Line.size()) {
    if (Line[at++] != u',') Finding("a field does not start with a comma");
    if (Blank && (at >= Line.size() || Line[at++] != u' ')) Finding("a comma without its blank");
    if (at >= Line.size() || Line[at++] != u'"') Finding("a field without its opening quote");
    std::u16string value;
    for (;;) {
      if (at >= Line.size()) Finding("a field without its closing quote");
      const char16_t c = Line[at++];
      if (c != u'"') {
        value += c;
      } else if (at < Line.size() && Line[at] == u'"') {
        value += u'"';
        ++at;
      } else {
        break;
      }
    }
    values.push_back(value);
  }
  return values;
}

// "%,Ld" writes a signed number: a size past the largest INT64 reads back with a minus sign.
uint64_t NumberOf(const std::u16string& Text) {
  const bool negative = !Text.empty() && Text[0] == u'-';
  const std::u16string digits = negative ? Text.substr(1) : Text;
  if (digits.empty()) Finding("a number without digits");
  uint64_t value = 0;
  size_t since_comma = 0;
  bool grouped = false;
  for (char16_t c : digits) {
    if (c == u',') {
      if (since_comma != 3 && (grouped || since_comma == 0 || since_comma > 3))
        Finding("a misplaced thousands separator");
      grouped = true;
      since_comma = 0;
      continue;
    }
    if (c < u'0' || c > u'9') Finding("a number holds something other than digits and commas");
    value = value * 10 + uint64_t(c - u'0');
    ++since_comma;
  }
  if (grouped && since_comma != 3) Finding("a last group of other than three digits");
  return negative ? 0 - value : value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  shell_fuzz::Start();
  const long fail_at = shell_fuzz::TakeFailurePrefix(&Data, &Size);
  if (Size == 0) return 0;
  const bool blank = (Data[0] & 1) != 0;
  const std::vector<FIELD> fields = FieldsOf(Data + 1, Size - 1);

  const std::u16string table = u"Fuzz";
  std::u16string format = table;
  std::vector<CHAR16*> quoted;
  std::vector<FORMAT_ARG> args;
  size_t room = 64;
  shell_fuzz::AllocationsLeft = fail_at;
  bool lost = false;
  for (const FIELD& field : fields) {
    format += blank ? u", \"" : u",\"";
    if (field.number) {
      format += u"%,Ld\"";
      args.push_back(MakeFormatArgs(field.value).Args[0]);
      room += 32;
      continue;
    }
    std::u16string text = field.text;
    CHAR16* value = QuoteStandardFormatValue(text.c_str());
    if (value == nullptr) {
      if (fail_at < 0) Finding("no quoted value while memory lasts");
      lost = true;
      break;
    }
    quoted.push_back(value);
    format += u"%s\"";
    args.push_back(MakeFormatArgs(static_cast<const CHAR16*>(value)).Args[0]);
    room += 2 * text.size() + 8;
  }
  shell_fuzz::AllocationsLeft = -1;
  format += u"\r\n";

  if (!lost) {
    std::vector<CHAR16> buffer(room + format.size());
    const UINTN length = FormatWideV(buffer.data(), buffer.size() * sizeof(CHAR16), format.c_str(),
                                     args.data(), args.size());
    const std::u16string line(buffer.data(), length);
    if (line.size() < 2 || line.compare(line.size() - 2, 2, u"\r\n") != 0)
      Finding("a record does not end its line");
    const std::u16string body = line.substr(0, line.size() - 2);
    if (body.find_first_of(u"\r\n") != std::u16string::npos) Finding("a record spans two lines");
    const std::vector<std::u16string> values = ReadRecord(body, table, blank);
    if (values.size() != fields.size()) Finding("the reader found another number of fields");
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].number ? NumberOf(values[i]) != fields[i].value
                           : values[i] != Expected(fields[i].text))
        Finding("a value read back differs from the value written");
    }
    // The shell's own reader, as parse reads a column, must split the record the same way.
    for (size_t column = 1; column <= values.size() + 2; ++column) {
      CHAR16* read = nullptr;
      const EFI_STATUS status = CopyStandardFormatColumn(body.c_str(), column, &read);
      if (column > values.size() + 1) {
        if (status != EFI_NOT_FOUND) Finding("the shell's reader found a column past the record");
        continue;
      }
      if (status != EFI_SUCCESS) Finding("the shell's reader lost a column");
      if (read != (column == 1 ? table : values[column - 2]))
        Finding("the shell's reader read a value differently from the value written");
      PoolFree(read);
    }
  }
  for (CHAR16* value : quoted) PoolFree(value);
  return 0;
}

// Fuzz target: the words that set the clock (commands/level2/date_time_text.cpp).
//
// The input, one byte a character, is read as a date, a time and a zone word and as the values of
// "-tz" and "-d". Each reader is checked against a plain reading of the same text: the word's
// form, every field's value (or its marker when empty), the two-digit years, and a refusal of any
// number too large for its field, never a value cut to the field's width. A refused word leaves
// the record exactly as it was. An input that begins with 0xFF makes the allocation its second
// byte counts fail; the reader must then say so, or have needed no memory.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/level2/date_time_text.h"
#include "tests/fuzz/shell_fuzz_firmware.h"

namespace {

using shell_fuzz::Finding;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A piece of decimal digits; nothing for one beyond Limit (however long).
std::optional<uint64_t> PlainNumber(const std::u16string& Piece, uint64_t Limit) {
  uint64_t value = 0;
  for (char16_t c : Piece) {
    value = value * 10 + (c - u'0');
    if (value > Limit) return std::nullopt;
  }
  return value;
}

// The pieces of a word of digits and Count separators; nothing for another form.
std::optional<std::vector<std::u16string>> PlainPieces(const std::u16string& Text,
                                                       char16_t Separator, size_t Least,
                                                       size_t Most) {
  if (Text.empty() || !IsDigit(Text[0])) return std::nullopt;
  std::vector<std::u16string> pieces(1);
  for (char16_t c : Text) {
    if (c == Separator)
      pieces.emplace_back();
    else if (IsDigit(c))
      pieces.back() += c;
    else
      return std::nullopt;
  }
  if (pieces.size() - 1 < Least || pieces.size() - 1 > Most) return std::nullopt;
  return pieces;
}

EFI_TIME Record() {
  EFI_TIME time{};
  time.Year = 2025;
  time.Month = 6;
  time.Day = 15;
  time.Hour = 10;
  time.Minute = 20;
  time.Second = 30;
  time.Nanosecond = 5;
  time.TimeZone = -60;
  time.Daylight = 1;
  return time;
}

bool Same(const EFI_TIME& A, const EFI_TIME& B) {
  return A.Year == B.Year && A.Month == B.Month && A.Day == B.Day && A.Hour == B.Hour &&
         A.Minute == B.Minute && A.Second == B.Second && A.Nanosecond == B.Nanosecond &&
         A.TimeZone == B.TimeZone && A.Daylight == B.Daylight;
}

// The reader's status against the plain answer (nothing: refused), with a failing allocation
// allowed to stand for any answer.
bool Judge(EFI_STATUS Status, bool Expected, long FailAt, const char* What) {
  if (Status == EFI_OUT_OF_RESOURCES) {
    if (FailAt < 0) Finding("no memory with memory to spare");
    return false;
  }
  if ((Status == EFI_SUCCESS) != Expected) Finding(What);
  if (Status != EFI_SUCCESS && Status != EFI_INVALID_PARAMETER) Finding("an unexpected status");
  return Status == EFI_SUCCESS;
}

void CheckDate(const std::u16string& Text, long FailAt) {
  EFI_TIME expected = Record();
  bool good = false;
  if (auto pieces = PlainPieces(Text, u'/', 2, 2)) {
    auto month = PlainNumber((*pieces)[0], 0xFF);
    auto day =
        (*pieces)[1].empty() ? std::optional<uint64_t>(0xFF) : PlainNumber((*pieces)[1], 0xFF);
    auto year =
        (*pieces)[2].empty() ? std::optional<uint64_t>(0xFFFF) : PlainNumber((*pieces)[2], 0xFFFF);
    if (month && day && year) {
      good = true;
      uint64_t full_year = *year;
      if (!(*pieces)[2].empty() && full_year < 100) full_year += full_year < 98 ? 2000 : 1900;
      expected.Month = uint8_t(*month);
      expected.Day = uint8_t(*day);
      expected.Year = uint16_t(full_year);
    }
  }
  EFI_TIME time = Record();
  shell_fuzz::AllocationsLeft = FailAt;
  const EFI_STATUS status = ReadDateText(Text.c_str(), &time);
  shell_fuzz::AllocationsLeft = -1;
  if (!Judge(status, good, FailAt, "a date misjudged")) {
    if (!Same(time, Record())) Finding("a refused date changed the record");
    return;
  }
  if (!Same(time, expected)) Finding("a date read into other fields");
}

void CheckTime(const std::u16string& Text, long FailAt) {
  EFI_TIME expected = Record();
  bool good = false;
  if (auto pieces = PlainPieces(Text, u':', 1, 2)) {
    auto hour = PlainNumber((*pieces)[0], 0xFF);
    auto minute =
        (*pieces)[1].empty() ? std::optional<uint64_t>(0xFF) : PlainNumber((*pieces)[1], 0xFF);
    std::optional<uint64_t> second = expected.Second;
    if (pieces->size() == 3 && !(*pieces)[2].empty()) second = PlainNumber((*pieces)[2], 0xFF);
    if (hour && minute && second) {
      good = true;
      expected.Hour = uint8_t(*hour);
      expected.Minute = uint8_t(*minute);
      expected.Second = uint8_t(*second);
    }
  }
  EFI_TIME time = Record();
  shell_fuzz::AllocationsLeft = FailAt;
  const EFI_STATUS status = ReadTimeText(Text.c_str(), &time);
  shell_fuzz::AllocationsLeft = -1;
  if (!Judge(status, good, FailAt, "a time misjudged")) {
    if (!Same(time, Record())) Finding("a refused time changed the record");
    return;
  }
  if (!Same(time, expected)) Finding("a time read into other fields");
}

void CheckZone(const std::u16string& Text, long FailAt) {
  const bool west = !Text.empty() && Text[0] == u'-';
  std::optional<int64_t> offset;
  if (auto pieces = PlainPieces(west ? Text.substr(1) : Text, u':', 1, 1)) {
    auto hours = PlainNumber((*pieces)[0], 1440);
    auto minutes =
        (*pieces)[1].empty() ? std::optional<uint64_t>(0) : PlainNumber((*pieces)[1], 1440);
    if (hours && minutes && *hours * 60 + *minutes <= 1440)
      offset = int64_t(*hours * 60 + *minutes) * (west ? 1 : -1);
  }
  INT16 zone = 7;
  shell_fuzz::AllocationsLeft = FailAt;
  const EFI_STATUS status = ReadZoneText(Text.c_str(), &zone);
  shell_fuzz::AllocationsLeft = -1;
  if (!Judge(status, offset.has_value(), FailAt, "a zone misjudged")) {
    if (zone != 7) Finding("a refused zone was written");
    return;
  }
  if (zone != *offset) Finding("a zone of another offset");
}

void CheckOptions(const std::u16string& Text) {
  INT16 zone = 7;
  if (ReadZoneOption(Text.c_str(), &zone) == EFI_SUCCESS) {
    if (zone != EFI_UNSPECIFIED_TIMEZONE && (zone < -1440 || zone > 1440))
      Finding("a zone option out of range");
    // Only a text that is a number after its sign gives a zone: never a word of letters.
    const std::u16string digits = !Text.empty() && Text[0] == u'-' ? Text.substr(1) : Text;
    if (digits.empty() || digits[0] == u'-') Finding("a zone option without a number");
  } else if (zone != 7) {
    Finding("a refused zone option was written");
  }
  UINT8 daylight = 9;
  if (ReadDaylightOption(Text.c_str(), &daylight) == EFI_SUCCESS) {
    if (daylight != 0 && daylight != 1 && daylight != 3) Finding("a daylight value beyond 0, 1, 3");
  } else if (daylight != 9) {
    Finding("a refused daylight value was written");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  shell_fuzz::Start();
  const long fail_at = shell_fuzz::TakeFailurePrefix(&Data, &Size);
  std::u16string text;
  for (size_t i = 0; i < Size && Data[i] != 0; ++i) text += static_cast<char16_t>(Data[i]);
  CheckDate(text, fail_at);
  CheckTime(text, fail_at);
  CheckZone(text, fail_at);
  CheckOptions(text);
  return 0;
}

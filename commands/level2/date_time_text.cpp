#include "commands/level2/date_time_text.h"

#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/number_parsing.h"

namespace {

constexpr UINTN MOST_PIECES = 3;
constexpr UINT64 BYTE_FIELD_LIMIT = 0xFF;
constexpr UINT64 WORD_FIELD_LIMIT = 0xFFFF;
constexpr UINT16 FIRST_TWO_DIGIT_YEAR_OF_1900S = 98;
constexpr UINT16 MINUTES_PER_HOUR = 60;

// The pieces of a checked word: a copy of it cut at every Separator. Pieces[i] is NULL past the
// last piece; an empty piece is an empty text.
struct WORD_PIECES {
  PoolHolder<CHAR16> Copy;
  const CHAR16* Pieces[MOST_PIECES] = {};
};

EFI_STATUS CutIntoPieces(const CHAR16* Text, CHAR16 Separator, WORD_PIECES* Word) {
  Word->Copy.Reset(WideDuplicate(Text));
  if (Word->Copy.Get() == nullptr) return EFI_OUT_OF_RESOURCES;
  CHAR16* cursor = Word->Copy.Get();
  for (UINTN index = 0; index < MOST_PIECES && cursor != nullptr; ++index) {
    Word->Pieces[index] = cursor;
    while (*cursor != 0 && *cursor != Separator) ++cursor;
    if (*cursor == 0) {
      cursor = nullptr;
    } else {
      *cursor = 0;
      ++cursor;
    }
  }
  return EFI_SUCCESS;
}

BOOLEAN IsGiven(const CHAR16* Piece) { return Piece != nullptr && Piece[0] != 0; }

// A piece of a checked word holds decimal digits only; one too long for 64 bits reads as all ones,
// which no field takes.
BOOLEAN ReadPiece(const CHAR16* Piece, UINT64 Limit, UINT64* Value) {
  *Value = ParseNumberAuto(Piece);
  return *Value <= Limit;
}

BOOLEAN ReadByteField(const CHAR16* Piece, UINT8* Field) {
  UINT64 value = 0;
  if (!ReadPiece(Piece, BYTE_FIELD_LIMIT, &value)) return FALSE;
  *Field = static_cast<UINT8>(value);
  return TRUE;
}

// An option's number: decimal when it is one, else hexadecimal, and never a second sign. An
// option value that is no number at all is refused, not read as all ones.
BOOLEAN ReadOptionNumber(const CHAR16* Text, UINT64* Value) {
  if (Text == nullptr || Text[0] == u'-') return FALSE;
  if (!IsValidNumberText(Text, FALSE, FALSE) && !IsValidNumberText(Text, TRUE, FALSE)) return FALSE;
  *Value = ParseNumberAuto(Text);
  return TRUE;
}

}  // namespace

ZONE_PARTS SplitZone(INT16 TimeZone) {
  if (TimeZone == EFI_UNSPECIFIED_TIMEZONE) return {u" ", 0, 0};
  // West of UTC the zone is positive and the offset from UTC negative.
  const UINT32 offset = static_cast<UINT32>(TimeZone < 0 ? -TimeZone : TimeZone);
  return {TimeZone > 0 ? u"-" : u"+", offset / MINUTES_PER_HOUR, offset % MINUTES_PER_HOUR};
}

BOOLEAN CheckNumericToken(const CHAR16* Text, CHAR16 Separator, UINTN MinimumCount,
                          UINTN MaximumCount, BOOLEAN AllowMinus) {
  if (Text == nullptr) return FALSE;
  if (AllowMinus && *Text == u'-') ++Text;
  if (!IsDecimalDigitChar(*Text)) return FALSE;
  UINTN separators = 0;
  for (; *Text != 0; ++Text) {
    if (*Text == Separator) {
      if (++separators > MaximumCount) return FALSE;
    } else if (!IsDecimalDigitChar(*Text)) {
      return FALSE;
    }
  }
  return separators >= MinimumCount;
}

EFI_STATUS ReadDateText(const CHAR16* Text, EFI_TIME* Time) {
  if (!CheckNumericToken(Text, u'/', 2, 2, FALSE)) return EFI_INVALID_PARAMETER;
  WORD_PIECES word;
  const EFI_STATUS status = CutIntoPieces(Text, u'/', &word);
  if (EFI_ERROR(status)) return status;
  EFI_TIME read = *Time;
  read.Day = static_cast<UINT8>(BYTE_FIELD_LIMIT);
  read.Year = static_cast<UINT16>(WORD_FIELD_LIMIT);
  if (!ReadByteField(word.Pieces[0], &read.Month)) return EFI_INVALID_PARAMETER;
  if (IsGiven(word.Pieces[1]) && !ReadByteField(word.Pieces[1], &read.Day))
    return EFI_INVALID_PARAMETER;
  if (IsGiven(word.Pieces[2])) {
    UINT64 year = 0;
    if (!ReadPiece(word.Pieces[2], WORD_FIELD_LIMIT, &year)) return EFI_INVALID_PARAMETER;
    if (year < FIRST_TWO_DIGIT_YEAR_OF_1900S)
      year += 2000;
    else if (year < 100)
      year += 1900;
    read.Year = static_cast<UINT16>(year);
  }
  *Time = read;
  return EFI_SUCCESS;
}

EFI_STATUS ReadTimeText(const CHAR16* Text, EFI_TIME* Time) {
  if (!CheckNumericToken(Text, u':', 1, 2, FALSE)) return EFI_INVALID_PARAMETER;
  WORD_PIECES word;
  const EFI_STATUS status = CutIntoPieces(Text, u':', &word);
  if (EFI_ERROR(status)) return status;
  EFI_TIME read = *Time;
  read.Minute = static_cast<UINT8>(BYTE_FIELD_LIMIT);
  if (!ReadByteField(word.Pieces[0], &read.Hour)) return EFI_INVALID_PARAMETER;
  if (IsGiven(word.Pieces[1]) && !ReadByteField(word.Pieces[1], &read.Minute))
    return EFI_INVALID_PARAMETER;
  if (IsGiven(word.Pieces[2]) && !ReadByteField(word.Pieces[2], &read.Second))
    return EFI_INVALID_PARAMETER;
  *Time = read;
  return EFI_SUCCESS;
}

EFI_STATUS ReadZoneText(const CHAR16* Text, INT16* TimeZone) {
  if (!CheckNumericToken(Text, u':', 1, 1, TRUE)) return EFI_INVALID_PARAMETER;
  const BOOLEAN west = Text[0] == u'-';
  WORD_PIECES word;
  const EFI_STATUS status = CutIntoPieces(west ? Text + 1 : Text, u':', &word);
  if (EFI_ERROR(status)) return status;
  UINT64 hours = 0, minutes = 0;
  if (!ReadPiece(word.Pieces[0], ZONE_LIMIT_MINUTES, &hours)) return EFI_INVALID_PARAMETER;
  if (IsGiven(word.Pieces[1]) && !ReadPiece(word.Pieces[1], ZONE_LIMIT_MINUTES, &minutes))
    return EFI_INVALID_PARAMETER;
  const UINT64 offset = hours * MINUTES_PER_HOUR + minutes;
  if (offset > static_cast<UINT64>(ZONE_LIMIT_MINUTES)) return EFI_INVALID_PARAMETER;
  *TimeZone = static_cast<INT16>(west ? static_cast<INT16>(offset) : -static_cast<INT16>(offset));
  return EFI_SUCCESS;
}

EFI_STATUS ReadZoneOption(const CHAR16* Text, INT16* TimeZone) {
  if (Text == nullptr) return EFI_INVALID_PARAMETER;
  const BOOLEAN negative = Text[0] == u'-';
  UINT64 value = 0;
  if (!ReadOptionNumber(negative ? Text + 1 : Text, &value)) return EFI_INVALID_PARAMETER;
  if (value <= static_cast<UINT64>(ZONE_LIMIT_MINUTES)) {
    *TimeZone = negative ? -static_cast<INT16>(value) : static_cast<INT16>(value);
    return EFI_SUCCESS;
  }
  if (!negative && value == static_cast<UINT64>(EFI_UNSPECIFIED_TIMEZONE)) {
    *TimeZone = EFI_UNSPECIFIED_TIMEZONE;
    return EFI_SUCCESS;
  }
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS ReadDaylightOption(const CHAR16* Text, UINT8* Daylight) {
  UINT64 value = 0;
  if (!ReadOptionNumber(Text, &value)) return EFI_INVALID_PARAMETER;
  // No flag, "adjust for daylight saving", or both flags; "in daylight saving" alone is refused.
  if (value != 0 && value != EFI_TIME_ADJUST_DAYLIGHT &&
      value != (EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT))
    return EFI_INVALID_PARAMETER;
  *Daylight = static_cast<UINT8>(value);
  return EFI_SUCCESS;
}

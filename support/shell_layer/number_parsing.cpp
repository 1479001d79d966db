#include "support/shell_layer/number_parsing.h"

#include "kit/string/characters.h"

namespace {

constexpr UINT64 ALL_ONES = ~0ULL;
constexpr CHAR16 BLANK = u' ';
constexpr CHAR16 TAB = u'\t';

BOOLEAN IsHexMark(CHAR16 Char) { return Char == u'x' || Char == u'X'; }

const CHAR16* SkipBlanksAndTabs(const CHAR16* Text) {
  while (*Text == BLANK || *Text == TAB) ++Text;
  return Text;
}

}  // namespace

BOOLEAN IsHexDigitChar(CHAR16 Char) { return IsHexDigit(Char); }

BOOLEAN IsDecimalDigitChar(CHAR16 Char) { return IsDecimalDigit(Char); }

CHAR16 UpcaseAsciiLetter(CHAR16 Char) { return ToUpperAscii(Char); }

UINTN DigitValueOfHexChar(CHAR16 Char) {
  if (IsDecimalDigit(Char)) return Char - u'0';
  CHAR16 upper = ToUpperAscii(Char);
  if (upper >= u'A' && upper <= u'Z') return upper - u'A' + 10;
  return 0;
}

BOOLEAN IsWellFormedNumber(const CHAR16* Text, BOOLEAN ForceHex, BOOLEAN StopAtBlank) {
  if (Text == nullptr) return FALSE;
  BOOLEAN hex = ForceHex;
  if (*Text == u'-') ++Text;
  BOOLEAN after_zero = FALSE;
  while (*Text == u'0') {
    ++Text;
    after_zero = TRUE;
  }
  if (IsHexMark(*Text)) {
    if (!after_zero) return FALSE;
    hex = TRUE;
    ++Text;
  }
  for (; *Text != 0; ++Text) {
    if (StopAtBlank && *Text == BLANK) return TRUE;
    if (!(hex ? IsHexDigitChar(*Text) : IsDecimalDigitChar(*Text))) return FALSE;
  }
  return TRUE;
}

EFI_STATUS DecimalTextToU64(const CHAR16* Text, UINT64* Value, BOOLEAN StopAtBlank) {
  if (Text == nullptr || Value == nullptr) return EFI_INVALID_PARAMETER;
  // value * 10 + digit fits exactly when value < LIMIT, or value == LIMIT and digit <= LAST.
  constexpr UINT64 LIMIT = ALL_ONES / 10;
  constexpr UINT64 LAST = ALL_ONES % 10;
  UINT64 value = 0;
  for (const CHAR16* digit = SkipBlanksAndTabs(Text); IsDecimalDigitChar(*digit); ++digit) {
    UINT64 digit_value = DigitValueOfHexChar(*digit);
    if (value > LIMIT || (value == LIMIT && digit_value > LAST)) return EFI_DEVICE_ERROR;
    value = value * 10 + digit_value;
  }
  *Value = value;
  return EFI_SUCCESS;
}

EFI_STATUS HexTextToU64(const CHAR16* Text, UINT64* Value, BOOLEAN StopAtBlank) {
  if (Text == nullptr || Value == nullptr) return EFI_INVALID_PARAMETER;
  const CHAR16* digit = SkipBlanksAndTabs(Text);
  if (*digit == u'0') {
    while (*digit == u'0') ++digit;
    if (IsHexMark(*digit)) ++digit;
  }
  // Any value up to LIMIT takes one more digit, whatever it is.
  constexpr UINT64 LIMIT = ALL_ONES >> 4;
  UINT64 value = 0;
  for (; IsHexDigitChar(*digit); ++digit) {
    if (value > LIMIT) return EFI_DEVICE_ERROR;
    value = (value << 4) | DigitValueOfHexChar(*digit);
  }
  *Value = value;
  return EFI_SUCCESS;
}

EFI_STATUS TextToU64(const CHAR16* Text, UINT64* Value, BOOLEAN ForceHex, BOOLEAN StopAtBlank) {
  if (Text == nullptr) return EFI_INVALID_PARAMETER;
  // With StopAtBlank the caller reads the first word of a longer text; the blanks before that
  // word go first, so that " 1F" is read as "1F" is.
  const CHAR16* number = Text;
  if (StopAtBlank)
    while (*number == BLANK) ++number;
  if (*number == 0) return EFI_INVALID_PARAMETER;
  if (!IsWellFormedNumber(number, ForceHex, StopAtBlank)) {
    // "1F" is no decimal number, so it is read as hexadecimal.
    if (ForceHex || !IsWellFormedNumber(number, TRUE, StopAtBlank)) return EFI_INVALID_PARAMETER;
    ForceHex = TRUE;
  }
  // Only a leading prefix selects hexadecimal: "00x10" is well formed but reads as decimal 0.
  BOOLEAN hex = ForceHex || (number[0] == u'0' && IsHexMark(number[1]));
  UINT64 value = 0;
  EFI_STATUS status = hex ? HexTextToU64(number, &value, StopAtBlank)
                          : DecimalTextToU64(number, &value, StopAtBlank);
  if (EFI_ERROR(status)) {
    if (Value != nullptr) *Value = 0;
    return status;
  }
  if (Value == nullptr) return EFI_NOT_FOUND;
  *Value = value;
  return EFI_SUCCESS;
}

BOOLEAN IsValidNumberText(const CHAR16* Text, BOOLEAN ForceHex, BOOLEAN StopAtBlank) {
  return TextToU64(Text, nullptr, ForceHex, StopAtBlank) == EFI_NOT_FOUND;
}

UINT64 ParseNumberAuto(const CHAR16* Text) {
  BOOLEAN hex = !IsWellFormedNumber(Text, FALSE, TRUE);
  UINT64 value = 0;
  if (TextToU64(Text, &value, hex, TRUE) != EFI_SUCCESS) return ALL_ONES;
  return value;
}

// Terminal input bytes to EFI keys: control characters, UTF-8, CSI and SS3 sequences and
// operating-system commands.
#include "hostfw/console/key_decoder.h"

#include <cstdint>
#include <optional>

namespace hostfw {
namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t BEL = 0x07;
// Sequences longer than these are garbage (or a paste gone wrong): dropped, not held for ever.
constexpr size_t CSI_LIMIT = 32;
constexpr size_t COMMAND_LIMIT = 4096;

EFI_KEY_DATA MakeKey(UINT16 scan, CHAR16 ch, UINT32 shift = 0) {
  EFI_KEY_DATA key{};
  key.Key.ScanCode = scan;
  key.Key.UnicodeChar = ch;
  key.KeyState.KeyShiftState = shift;
  return key;
}

// A key with a scan code, or one typed with a modifier, has a valid shift state; a plain
// character has none (shift state 0), as on U-Boot.
EFI_KEY_DATA ScanKey(UINT16 scan, UINT32 modifiers = 0) {
  return MakeKey(scan, 0, EFI_SHIFT_STATE_VALID | modifiers);
}

EFI_KEY_DATA AltKey(CHAR16 ch) {
  return MakeKey(SCAN_NULL, ch, EFI_SHIFT_STATE_VALID | EFI_LEFT_ALT_PRESSED);
}

// A byte below 0x80 typed on its own (ESC aside). As on U-Boot, control characters keep their
// code and carry a valid shift state; those typed with Ctrl also carry left Ctrl, while BS, Tab,
// LF and CR, keys of their own, do not.
std::optional<EFI_KEY_DATA> KeyForAscii(uint8_t byte) {
  switch (byte) {
    case 0x00:
      return std::nullopt;
    case 0x08:
    case 0x7F:
      return MakeKey(SCAN_NULL, CHAR_BACKSPACE, EFI_SHIFT_STATE_VALID);
    case 0x09:
    case 0x0A:
    case 0x0D:
      return MakeKey(SCAN_NULL, byte, EFI_SHIFT_STATE_VALID);
    default:
      if (byte < 0x20)
        return MakeKey(SCAN_NULL, byte, EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED);
      return MakeKey(SCAN_NULL, byte);
  }
}

// xterm's modifier parameter: 1 + a bit set of Shift 1, Alt 2, Ctrl 4, Meta 8.
UINT32 ModifierShift(int parameter) {
  struct BIT {
    int bit;
    UINT32 shift;
  };
  static constexpr BIT BITS[] = {{1, EFI_LEFT_SHIFT_PRESSED},
                                 {2, EFI_LEFT_ALT_PRESSED},
                                 {4, EFI_LEFT_CONTROL_PRESSED},
                                 {8, EFI_LEFT_LOGO_PRESSED}};
  UINT32 shift = 0;
  if (parameter < 2) return shift;
  for (const BIT& bit : BITS)
    if ((parameter - 1) & bit.bit) shift |= bit.shift;
  return shift;
}

// Keys named by the final byte of a CSI ("ESC [ 1 ; 5 A") or SS3 ("ESC O P") sequence.
enum SEQUENCE_FORM : uint8_t { IN_CSI = 1, IN_SS3 = 2 };
struct FINAL_KEY {
  char final;
  uint8_t forms;
  UINT16 scan;
  CHAR16 ch;
  UINT32 shift;
};
constexpr FINAL_KEY FINAL_KEYS[] = {
    {'A', IN_CSI | IN_SS3, SCAN_UP, 0, 0},
    {'B', IN_CSI | IN_SS3, SCAN_DOWN, 0, 0},
    {'C', IN_CSI | IN_SS3, SCAN_RIGHT, 0, 0},
    {'D', IN_CSI | IN_SS3, SCAN_LEFT, 0, 0},
    {'H', IN_CSI | IN_SS3, SCAN_HOME, 0, 0},
    {'F', IN_CSI | IN_SS3, SCAN_END, 0, 0},
    {'P', IN_CSI | IN_SS3, SCAN_F1, 0, 0},
    {'Q', IN_CSI | IN_SS3, SCAN_F2, 0, 0},
    {'R', IN_CSI | IN_SS3, SCAN_F3, 0, 0},
    {'S', IN_CSI | IN_SS3, SCAN_F4, 0, 0},
    {'Z', IN_CSI, SCAN_NULL, CHAR_TAB, EFI_LEFT_SHIFT_PRESSED},  // Shift+Tab
    {'M', IN_SS3, SCAN_NULL, CHAR_CARRIAGE_RETURN, 0},           // keypad Enter
};

// Keys of the vt220 form "ESC [ <number> ~" (rxvt's Home and End are 7 and 8).
struct NUMBERED_KEY {
  int number;
  UINT16 scan;
};
constexpr NUMBERED_KEY NUMBERED_KEYS[] = {
    {1, SCAN_HOME},  {2, SCAN_INSERT}, {3, SCAN_DELETE}, {4, SCAN_END},  {5, SCAN_PAGE_UP},
    {6, SCAN_PAGE_DOWN}, {7, SCAN_HOME}, {8, SCAN_END},  {11, SCAN_F1},  {12, SCAN_F2},
    {13, SCAN_F3},   {14, SCAN_F4},    {15, SCAN_F5},    {17, SCAN_F6},  {18, SCAN_F7},
    {19, SCAN_F8},   {20, SCAN_F9},    {21, SCAN_F10},   {23, SCAN_F11}, {24, SCAN_F12},
};

std::optional<EFI_KEY_DATA> FinalKey(char final, uint8_t form, int modifier) {
  for (const FINAL_KEY& row : FINAL_KEYS)
    if (row.final == final && (row.forms & form))
      return MakeKey(row.scan, row.ch,
                     EFI_SHIFT_STATE_VALID | row.shift | ModifierShift(modifier));
  return std::nullopt;
}

// The numeric parameters of a CSI sequence; false for private forms ("ESC [ ? 1 h" and such).
bool ParseParameters(std::string_view text, std::vector<int>* numbers) {
  numbers->assign(1, 0);
  for (char c : text) {
    if (c == ';') {
      numbers->push_back(0);
    } else if (c >= '0' && c <= '9') {
      int& n = numbers->back();
      if (n < 10000) n = n * 10 + (c - '0');
    } else {
      return false;
    }
  }
  return true;
}

constexpr size_t NEED_MORE = 0;

class DECODE_STEP {
 public:
  DECODE_STEP(std::string_view bytes, bool at_end, std::vector<DECODED_INPUT>* out)
      : bytes(bytes), at_end(at_end), out(out) {}

  // Decodes the input at the front of the bytes; returns how many bytes it took, or NEED_MORE.
  size_t Run() {
    uint8_t first = uint8_t(bytes[0]);
    if (first == ESC) return Escape();
    if (first < 0x80) {
      Emit(KeyForAscii(first));
      return 1;
    }
    return Utf8(0, 0);
  }

 private:
  void Emit(std::optional<EFI_KEY_DATA> key, UINT32 extra_shift = 0) {
    if (!key) return;
    if (extra_shift) key->KeyState.KeyShiftState |= EFI_SHIFT_STATE_VALID | extra_shift;
    out->push_back({DECODED_INPUT::KEY, *key, {}});
  }

  // Incomplete input: wait for more, or when none will come, take `taken` bytes and give
  // `resolved` (if any).
  size_t Incomplete(size_t taken, std::optional<EFI_KEY_DATA> resolved = std::nullopt) {
    if (!at_end) return NEED_MORE;
    Emit(resolved);
    return taken;
  }

  // One UTF-8 character starting at `at`; returns the bytes taken from the front of the input.
  size_t Utf8(size_t at, UINT32 extra_shift) {
    uint8_t lead = uint8_t(bytes[at]);
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    if (length == 0) return at + 1;  // a stray continuation byte or an invalid lead: dropped
    char32_t ch = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
      if (at + i >= bytes.size()) return Incomplete(bytes.size());
      uint8_t next = uint8_t(bytes[at + i]);
      if ((next & 0xC0) != 0x80) return at + i;  // broken: drop what came before `next`
      ch = (ch << 6) | (next & 0x3F);
    }
    static constexpr char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ch < SMALLEST[length] || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF)
      return at + length;
    // Keys are UCS-2: a character beyond it arrives as '?', as on U-Boot.
    Emit(MakeKey(SCAN_NULL, ch < 0x10000 ? CHAR16(ch) : u'?'), extra_shift);
    return at + length;
  }

  size_t Escape() {
    if (bytes.size() < 2) return Incomplete(1, ScanKey(SCAN_ESC));
    uint8_t second = uint8_t(bytes[1]);
    switch (second) {
      case '[':
        return Csi();
      case 'O':
        return Ss3();
      case ']':
        return Command();
      case ESC:  // two ESC presses: the first stands alone, the second may start a sequence
        Emit(ScanKey(SCAN_ESC));
        return 1;
      default:
        if (second < 0x80) {
          Emit(KeyForAscii(second), EFI_LEFT_ALT_PRESSED);
          return 2;
        }
        return Utf8(1, EFI_LEFT_ALT_PRESSED);
    }
  }

  size_t Csi() {
    if (bytes.size() < 3) return Incomplete(2, AltKey(u'['));
    if (bytes[2] == '[') {  // the Linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E"
      if (bytes.size() < 4) return Incomplete(3);
      char final = bytes[3];
      if (final >= 'A' && final <= 'E') Emit(ScanKey(UINT16(SCAN_F1 + (final - 'A'))));
      return 4;
    }
    size_t end = 2;
    while (end < bytes.size() && uint8_t(bytes[end]) >= 0x20 && uint8_t(bytes[end]) <= 0x3F) ++end;
    if (end >= bytes.size()) return end > CSI_LIMIT ? bytes.size() : Incomplete(bytes.size());
    char final = bytes[end];
    if (uint8_t(final) < 0x40 || uint8_t(final) > 0x7E) return end;  // broken: dropped
    std::vector<int> numbers;
    if (!ParseParameters(bytes.substr(2, end - 2), &numbers)) return end + 1;
    int modifier = numbers.size() >= 2 ? numbers[1] : 0;
    if (final == '~') {
      for (const NUMBERED_KEY& row : NUMBERED_KEYS)
        if (row.number == numbers[0]) Emit(ScanKey(row.scan, ModifierShift(modifier)));
    } else {
      Emit(FinalKey(final, IN_CSI, modifier));
    }
    return end + 1;
  }

  size_t Ss3() {
    if (bytes.size() < 3) return Incomplete(2, AltKey(u'O'));
    size_t at = 2;
    int modifier = 0;
    if (bytes[at] >= '0' && bytes[at] <= '9') {  // "ESC O 5 P": Ctrl+F1 on some terminals
      modifier = bytes[at] - '0';
      if (bytes.size() < 4) return Incomplete(3);
      ++at;
    }
    Emit(FinalKey(bytes[at], IN_SS3, modifier));
    return at + 1;
  }

  size_t Command() {
    for (size_t i = 2; i < bytes.size(); ++i) {
      uint8_t byte = uint8_t(bytes[i]);
      if (byte == BEL || (byte == ESC && i + 1 < bytes.size() && bytes[i + 1] == '\\')) {
        out->push_back({DECODED_INPUT::COMMAND, {}, std::string(bytes.substr(2, i - 2))});
        return byte == BEL ? i + 1 : i + 2;
      }
    }
    if (bytes.size() > COMMAND_LIMIT) return bytes.size();
    return Incomplete(bytes.size());
  }

  std::string_view bytes;
  bool at_end;
  std::vector<DECODED_INPUT>* out;
};

}  // namespace

void KEY_DECODER::Decode(bool at_end, std::vector<DECODED_INPUT>* out) {
  size_t start = 0;
  while (start < held.size()) {
    size_t taken = DECODE_STEP(std::string_view(held).substr(start), at_end, out).Run();
    if (taken == NEED_MORE) break;
    start += taken;
  }
  held.erase(0, start);
}

void KEY_DECODER::Feed(std::string_view bytes, std::vector<DECODED_INPUT>* out) {
  held.append(bytes);
  Decode(false, out);
}

void KEY_DECODER::Flush(std::vector<DECODED_INPUT>* out) { Decode(true, out); }

}  // namespace hostfw

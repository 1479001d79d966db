// Terminal input bytes to EFI keys, shared by the terminal and the headless front ends.
//
// Keys come out as U-Boot's console makes them (seen with the probe image): a plain character
// has shift state 0; control characters keep their code with EFI_SHIFT_STATE_VALID, and those
// typed with Ctrl (all but BS, Tab, LF and CR) add EFI_LEFT_CONTROL_PRESSED, so Ctrl+C is 0x03
// with left Ctrl (ReadKeyStrokeEx turns it into 'c'); Backspace (0x7F or 0x08) is CHAR_BACKSPACE;
// Enter is CR. Escape sequences of xterm, vt100/vt220, rxvt and the Linux console give the
// scan-code keys, with a valid shift state and xterm's modifier parameter in it. ESC followed by
// a key that starts no sequence is that key with Alt. Operating-system commands
// ("ESC ] ... BEL" or "ESC ] ... ESC \") are handed out whole, for the front end to act on or to
// ignore.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "uefi/uefi.h"

namespace hostfw {

struct DECODED_INPUT {
  enum KIND { KEY, COMMAND } kind = KEY;
  EFI_KEY_DATA key{};
  std::string command;  // COMMAND: the text between "ESC ]" and its terminator
};

class KEY_DECODER {
 public:
  // Decodes `bytes`, appending every complete input to `out`; an incomplete sequence at the end
  // is held for the next call.
  void Feed(std::string_view bytes, std::vector<DECODED_INPUT>* out);
  // Whether an incomplete sequence is held (a lone ESC, for one).
  bool Pending() const { return !held.empty(); }
  // No more bytes came in time (or input ended): what is held is taken as it stands. A lone ESC
  // is the ESC key, "ESC [" and "ESC O" are Alt+'[' and Alt+'O', anything longer is dropped.
  void Flush(std::vector<DECODED_INPUT>* out);

 private:
  void Decode(bool at_end, std::vector<DECODED_INPUT>* out);
  std::string held;
};

}  // namespace hostfw

// The console area's interfaces between its own files: the settings from the machine
// description, the front ends, the output and input sides, the pacing of typed input and the
// pointer. Nothing outside console_*.cpp, key_decoder.cpp and simple_pointer.cpp uses it (but the
// unit tests).
//
//   console.cpp           InstallConsole, the "console" settings, the device paths
//   console_grid.cpp      the cell grid (console_grid.h)
//   console_output.cpp    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL: ConOut and StdErr over one grid
//   console_input.cpp     EFI_SIMPLE_TEXT_INPUT(_EX)_PROTOCOL: the key queue and notifications
//   console_keyboard.cpp  standard input -> key decoder -> paced delivery to the key queue
//   console_terminal.cpp  interactive front end: the grid drawn on the Linux terminal
//   console_headless.cpp  test front end: transcript, screen dumps, in-band commands
//   simple_pointer.cpp    EFI_SIMPLE_POINTER_PROTOCOL fed by the headless commands
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostfw/console/console_grid.h"
#include "hostfw/firmware.h"
#include "hostfw/console/key_decoder.h"

namespace hostfw::console {

// ---- Settings (console.cpp) ------------------------------------------------------------------

struct TEXT_MODE {
  int columns = 0;
  int rows = 0;
  bool present = false;  // a mode number the console does not have (QueryMode: EFI_UNSUPPORTED)
};

struct CONSOLE_SETTINGS {
  std::vector<TEXT_MODE> modes;  // indexed by mode number
  int mode = 0;
  bool fail_set_mode = false;
  WRAP_RULE wrap_rule = WRAP_RULE::SCROLL_AT_ONCE;
  bool text_input_ex = true;
  bool pointer = true;
};

// The machine's "console" section (see hostfw/README.md); a malformed one is a FailSetup.
CONSOLE_SETTINGS ReadConsoleSettings(const Machine& machine);

// A copy of a device path in firmware memory, for a handle to carry.
EFI_DEVICE_PATH_PROTOCOL* FirmwareDevicePath(const std::vector<uint8_t>& path);

// ---- Front ends ------------------------------------------------------------------------------

// What the protocols tell the front end showing the console.
class FRONT_END {
 public:
  virtual ~FRONT_END() = default;
  // Text an image gave OutputString, on ConOut or on StdErr, as it was given.
  virtual void TextWritten(std::u16string_view text, bool standard_error) = 0;
  // ClearScreen, SetMode or Reset blanked the screen.
  virtual void ScreenCleared() = 0;
  // Cells, the cursor or its visibility may have changed.
  virtual void ScreenChanged() = 0;
  // The image asked for a key and none was queued.
  virtual void InputWanted() = 0;
};

// Each registers its input source and its shutdown hook.
std::unique_ptr<FRONT_END> StartTerminalFrontEnd();
std::unique_ptr<FRONT_END> StartHeadlessFrontEnd();

// ---- Output (console_output.cpp) -------------------------------------------------------------

// Creates ConOut (with the display's device path) and StdErr (a handle of its own, no device
// path) over one screen, and sets their system-table members.
void InstallTextOutput(const CONSOLE_SETTINGS& settings, FRONT_END* front_end);
const TEXT_GRID& Screen();
// Switches to the mode of that geometry, adding one if the console has none, as if the display
// had been changed under the image; the screen is cleared.
void SelectGeometry(int columns, int rows);

// ---- Input (console_input.cpp) ---------------------------------------------------------------

// Whether a key pressed matches a notification registered for `registered`: character and scan
// code always, the shift state when the registration has EFI_SHIFT_STATE_VALID, the toggle
// state when it has EFI_TOGGLE_STATE_VALID (both exactly: Ctrl+Ctrl is not Ctrl).
bool KeyMatchesRegistration(const EFI_KEY_DATA& registered, const EFI_KEY_DATA& pressed);
// Keys are queued as the keyboard makes them (Ctrl+C is 0x03 with left Ctrl, as on U-Boot), and
// notifications are matched against that form. The readers translate:
// ReadKeyStrokeEx gives a control character 1 to 26 typed with Ctrl as its letter ('c' with
// Ctrl); ReadKeyStroke gives a letter typed with Ctrl (a key injected so) as its control
// character.
EFI_KEY_DATA ExtendedKey(const EFI_KEY_DATA& key);
EFI_INPUT_KEY PlainKey(const EFI_KEY_DATA& key);

// The key queue and the key notifications, on keys as the keyboard made them.
class KEY_INPUT {
 public:
  using NOTIFY_CALL = std::function<void(EFI_KEY_NOTIFY_FUNCTION, EFI_KEY_DATA*)>;
  // `call` runs a notify function (in the firmware: at TPL_NOTIFY); by default it is called
  // directly.
  explicit KEY_INPUT(NOTIFY_CALL call = nullptr);

  // Queues the key, then runs every notification it matches: as on U-Boot, a notified key is
  // read by ReadKeyStroke too. A notification removed by an earlier one in the same round does
  // not run.
  void Deliver(const EFI_KEY_DATA& key);
  bool Take(EFI_KEY_DATA* key);
  bool Empty() const { return queue.empty(); }
  void Clear() { queue.clear(); }

  // The same key and function registered twice give the same handle.
  VOID* Register(const EFI_KEY_DATA& key, EFI_KEY_NOTIFY_FUNCTION function);
  // False for a handle that is not registered (NULL among them).
  bool Unregister(VOID* handle);

 private:
  struct REGISTRATION {
    EFI_KEY_DATA key;
    EFI_KEY_NOTIFY_FUNCTION function;
    uint64_t serial;
  };
  REGISTRATION* Find(uint64_t serial);

  std::deque<EFI_KEY_DATA> queue;
  std::list<REGISTRATION> registrations;  // a handle is the address of its node
  uint64_t next_serial = 1;
  NOTIFY_CALL call;
};

void InstallTextInput(const CONSOLE_SETTINGS& settings, FRONT_END* front_end);
bool KeyQueueEmpty();
// A key from the keyboard: queued, notifications run, the WaitForKey events signalled.
void DeliverKey(const EFI_KEY_DATA& key);
// How often the image asked for a key while none was queued (ReadKeyStroke, or a wait or check
// on WaitForKey).
uint64_t KeyPolls();

// ---- Pacing typed input (console_keyboard.cpp) -----------------------------------------------

// Typed input waits here until the image is ready for it. A key goes to the queue only when the
// queue is empty (one per poll), so a notification fires when the image has taken the keys
// before it, not when the bytes were read; the other steps keep their place in that order.
class INPUT_PACER {
 public:
  struct HOOKS {
    std::function<bool()> queue_empty;
    std::function<void(const EFI_KEY_DATA&)> deliver;
    std::function<uint64_t()> key_polls;
  };
  explicit INPUT_PACER(HOOKS hooks) : hooks(std::move(hooks)) {}

  void AddKey(const EFI_KEY_DATA& key);
  // Nothing after this goes out until the image has asked for a key (with none queued) once
  // more after the wait was reached; that ask finds nothing, the steps after the wait go out
  // from the next poll on. So a test knows the image is ready and has seen an idle keyboard.
  void AddWait();
  // Runs when reached with the queue empty (a pointer move, a screen dump...).
  void AddAction(std::function<void()> action);

  // One poll: runs the steps that are due, at most one key among them; true if any ran.
  bool Advance();
  bool Empty() const { return steps.empty(); }

 private:
  struct STEP {
    enum KIND { KEY, WAIT, ACTION } kind;
    EFI_KEY_DATA key{};
    std::function<void()> action;
    std::optional<uint64_t> reached_at_poll;
  };
  HOOKS hooks;
  std::deque<STEP> steps;
};

// Standard input as a keyboard: bytes read without blocking (or up to the time the wait allows),
// decoded, paced; registered as an input source. A lone ESC becomes the ESC key when no more
// bytes follow within ESCAPE_TIMEOUT_NS.
class KEYBOARD {
 public:
  static constexpr uint64_t ESCAPE_TIMEOUT_NS = 30'000'000;
  using COMMAND_HANDLER = std::function<void(const std::string& command)>;

  // `on_command` gets the text of every "ESC ] ... BEL" command typed; `before_block` runs before
  // the keyboard sleeps waiting for bytes.
  KEYBOARD(COMMAND_HANDLER on_command, std::function<void()> before_block);
  INPUT_PACER& Pacer() { return pacer; }
  void Register();

 private:
  bool Poll(uint64_t may_block_ns);
  bool Ended() const;
  void ReadInput(uint64_t may_block_ns);

  COMMAND_HANDLER on_command;
  std::function<void()> before_block;
  KEY_DECODER decoder;
  INPUT_PACER pacer;
  bool end_of_input = false;
  bool polling = false;
  uint64_t last_byte_ns = 0;
};

// ---- Headless commands (console_headless.cpp) ------------------------------------------------

struct POINTER_MOVE {
  INT32 dx = 0;
  INT32 dy = 0;
  bool left = false;
  bool right = false;
};

// Typed as "ESC ] uefi;<command> BEL": no terminal sends that, so it cannot clash with keys.
inline constexpr std::string_view HEADLESS_COMMAND_PREFIX = "uefi;";

struct HEADLESS_COMMAND {
  enum KIND { KEY, WAIT, POINTER, DUMP, MODE } kind = KEY;
  EFI_KEY_DATA key{};
  POINTER_MOVE pointer;
  int columns = 0;
  int rows = 0;
};
// Parses the text after the prefix; false with the reason in *error for a malformed command.
bool ParseHeadlessCommand(std::string_view text, HEADLESS_COMMAND* command, std::string* error);

// ---- Pointer (simple_pointer.cpp) ------------------------------------------------------------

void InstallSimplePointer();
void MovePointer(const POINTER_MOVE& move);

}  // namespace hostfw::console

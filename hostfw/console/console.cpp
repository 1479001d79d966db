// The console: its settings from the machine description, and InstallConsole, which starts the
// front end and creates the console handles.
//
//   "console": {"modes": [[80,25],[80,50],[100,31],[240,56]], "mode": 0,
//               "fail_set_mode": false, "deferred_wrap": false,
//               "text_input_ex": true, "pointer": true}
//
// Mode 0 is always 80x25; mode 1 is 80x50 or null (a console without it, as many are). The
// default list keeps one mode wider than 199 columns, where two-digit column arithmetic breaks.
#include <cstring>
#include <memory>
#include <vector>

#include "hostfw/console/console.h"
#include "hostfw/machine.h"
#include "hostfw/memory/memory.h"

namespace hostfw::console {
namespace {

constexpr int MAX_COLUMNS = 1024;
constexpr int MAX_ROWS = 1024;
// Mode numbers a console offers; real ones have a handful.
constexpr size_t MAX_MODES = 100;

const std::vector<TEXT_MODE> DEFAULT_MODES = {
    {80, 25, true}, {80, 50, true}, {100, 31, true}, {240, 56, true}};

bool ReadFlag(const Machine& value, const std::string& key) {
  if (!value.is_boolean()) FailSetup("machine: console." + key + " must be true or false");
  return value.get<bool>();
}

std::vector<TEXT_MODE> ReadModes(const Machine& value) {
  const std::string usage =
      "machine: console.modes must be a list of [columns, rows] (or null for a missing mode), "
      "with [80, 25] first and [80, 50] or null second";
  if (!value.is_array() || value.empty()) FailSetup(usage);
  if (value.size() > MAX_MODES)
    FailSetup("machine: console.modes has at most " + std::to_string(MAX_MODES) + " modes");
  std::vector<TEXT_MODE> modes;
  for (const Machine& entry : value) {
    if (entry.is_null()) {
      modes.push_back({});
      continue;
    }
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_number_unsigned() ||
        !entry[1].is_number_unsigned())
      FailSetup(usage);
    uint64_t columns = entry[0].get<uint64_t>(), rows = entry[1].get<uint64_t>();
    if (columns < 1 || columns > MAX_COLUMNS || rows < 1 || rows > MAX_ROWS)
      FailSetup("machine: console.modes: a mode has 1 to " + std::to_string(MAX_COLUMNS) +
                " columns and 1 to " + std::to_string(MAX_ROWS) + " rows");
    modes.push_back({int(columns), int(rows), true});
  }
  bool first_ok = modes[0].present && modes[0].columns == 80 && modes[0].rows == 25;
  bool second_ok = modes.size() < 2 || !modes[1].present ||
                   (modes[1].columns == 80 && modes[1].rows == 50);
  if (!first_ok || !second_ok) FailSetup(usage);
  return modes;
}

}  // namespace

CONSOLE_SETTINGS ReadConsoleSettings(const Machine& machine) {
  CONSOLE_SETTINGS settings;
  settings.modes = DEFAULT_MODES;
  bool mode_given = false;
  uint64_t mode = 0;
  if (machine.is_object() && machine.contains("console")) {
    const Machine& section = machine["console"];
    if (!section.is_object()) FailSetup("machine: \"console\" must be an object");
    for (const auto& [key, value] : section.items()) {
      if (key == "modes") {
        settings.modes = ReadModes(value);
      } else if (key == "mode") {
        if (!value.is_number_unsigned()) FailSetup("machine: console.mode must be a mode number");
        mode_given = true;
        mode = value.get<uint64_t>();
      } else if (key == "fail_set_mode") {
        settings.fail_set_mode = ReadFlag(value, key);
      } else if (key == "deferred_wrap") {
        settings.wrap_rule = ReadFlag(value, key) ? WRAP_RULE::DEFERRED : WRAP_RULE::SCROLL_AT_ONCE;
      } else if (key == "text_input_ex") {
        settings.text_input_ex = ReadFlag(value, key);
      } else if (key == "pointer") {
        settings.pointer = ReadFlag(value, key);
      } else {
        FailSetup("machine: unknown console setting " + Quote(key));
      }
    }
  }
  if (mode_given && (mode >= settings.modes.size() || !settings.modes[mode].present))
    FailSetup("machine: console.mode " + std::to_string(mode) + " is not one of console.modes");
  settings.mode = int(mode);
  return settings;
}

EFI_DEVICE_PATH_PROTOCOL* FirmwareDevicePath(const std::vector<uint8_t>& path) {
  void* copy = ArenaAllocate(path.size());
  if (!copy) FailSetup("out of firmware memory for the console");
  std::memcpy(copy, path.data(), path.size());
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(copy);
}

}  // namespace hostfw::console

namespace hostfw {

void InstallConsole(const Machine& machine) {
  using namespace console;
  CONSOLE_SETTINGS settings = ReadConsoleSettings(machine);
  // Lives for the whole run: the protocols and the shutdown hooks call it to the very end. Kept
  // reachable, as in-process tests install the console once per test.
  static std::vector<std::unique_ptr<FRONT_END>>* const front_ends =
      new std::vector<std::unique_ptr<FRONT_END>>;
  front_ends->push_back(Options().headless ? StartHeadlessFrontEnd() : StartTerminalFrontEnd());
  FRONT_END* front_end = front_ends->back().get();
  InstallTextOutput(settings, front_end);
  InstallTextInput(settings, front_end);
  if (settings.pointer) InstallSimplePointer();
  UpdateTableChecksums();
}

}  // namespace hostfw

// The headless front end, for tests: keys from standard input (typed bytes plus in-band
// commands), everything shown written to standard output as a transcript, and screen dumps.
//
// Environment: UEFI_HOST_SCREEN=<file> is written with the screen at the end of the run;
// UEFI_HOST_STDERR=<file> receives what the image wrote to StdErr alone. A "dump" command puts
// the screen into the transcript, in its place among the output. Formats: hostfw/README.md,
// "Console".
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "hostfw/console/console.h"
#include "hostfw/machine.h"

namespace hostfw::console {

// ---- In-band commands ------------------------------------------------------------------------

namespace {

// The fields of "<name>:<a>,<b>,..." as numbers in `base`.
template <typename NUMBER>
bool ParseNumber(std::string_view text, int base, NUMBER* value) {
  if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
  return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> SplitFields(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    size_t at = text.find(separator);
    fields.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return fields;
    text.remove_prefix(at + 1);
  }
}

bool ParseKey(std::string_view arguments, EFI_KEY_DATA* key) {
  std::vector<std::string_view> fields = SplitFields(arguments, ',');
  uint32_t scan = 0, ch = 0, shift = 0, toggle = 0;
  if (fields.size() < 3 || fields.size() > 4 || !ParseNumber(fields[0], 16, &scan) ||
      !ParseNumber(fields[1], 16, &ch) || !ParseNumber(fields[2], 16, &shift) ||
      (fields.size() == 4 && !ParseNumber(fields[3], 16, &toggle)) || scan > 0xFFFF ||
      ch > 0xFFFF || toggle > 0xFF)
    return false;
  key->Key = {UINT16(scan), CHAR16(ch)};
  key->KeyState = {shift, EFI_KEY_TOGGLE_STATE(toggle)};
  return true;
}

bool ParseButton(std::string_view text, bool* pressed) {
  if (text != "0" && text != "1") return false;
  *pressed = text == "1";
  return true;
}

bool ParsePointer(std::string_view arguments, POINTER_MOVE* move) {
  std::vector<std::string_view> fields = SplitFields(arguments, ',');
  return fields.size() == 4 && ParseNumber(fields[0], 10, &move->dx) &&
         ParseNumber(fields[1], 10, &move->dy) && ParseButton(fields[2], &move->left) &&
         ParseButton(fields[3], &move->right);
}

bool ParseGeometry(std::string_view arguments, int* columns, int* rows) {
  std::vector<std::string_view> fields = SplitFields(arguments, 'x');
  return fields.size() == 2 && ParseNumber(fields[0], 10, columns) &&
         ParseNumber(fields[1], 10, rows) && *columns >= 1 && *columns <= 1024 && *rows >= 1 &&
         *rows <= 1024;
}

}  // namespace

bool ParseHeadlessCommand(std::string_view text, HEADLESS_COMMAND* command, std::string* error) {
  size_t colon = text.find(':');
  std::string_view name = text.substr(0, colon);
  std::string_view arguments = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  bool has_arguments = colon != std::string_view::npos;
  *command = HEADLESS_COMMAND{};
  bool ok = false;
  const char* form = "";
  if (name == "key") {
    command->kind = HEADLESS_COMMAND::KEY;
    form = "key:<scan>,<char>,<shift>[,<toggle>] in hex";
    ok = has_arguments && ParseKey(arguments, &command->key);
  } else if (name == "wait" || name == "dump") {
    command->kind = name == "wait" ? HEADLESS_COMMAND::WAIT : HEADLESS_COMMAND::DUMP;
    form = name == "wait" ? "wait" : "dump";
    ok = !has_arguments;
  } else if (name == "pointer") {
    command->kind = HEADLESS_COMMAND::POINTER;
    form = "pointer:<dx>,<dy>,<left 0|1>,<right 0|1>";
    ok = has_arguments && ParsePointer(arguments, &command->pointer);
  } else if (name == "mode") {
    command->kind = HEADLESS_COMMAND::MODE;
    form = "mode:<columns>x<rows>";
    ok = has_arguments && ParseGeometry(arguments, &command->columns, &command->rows);
  } else {
    *error = "unknown console command " + Quote(std::string(text));
    return false;
  }
  if (!ok) *error = "console command " + Quote(std::string(text)) + " is not " + form;
  return ok;
}

// ---- Transcript ------------------------------------------------------------------------------

namespace {

// Output text as UTF-8 with CR LF reduced to LF. A CR at the end of one string waits for the
// next, which may begin with its LF.
class TRANSCRIPT {
 public:
  explicit TRANSCRIPT(FILE* sink) : sink(sink) {}

  void Write(std::u16string_view text) {
    if (text.empty()) return;
    std::u16string kept;
    if (pending_cr && text[0] != u'\n') kept += u'\r';
    pending_cr = false;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'\r') {
        if (i + 1 == text.size()) {
          pending_cr = true;
          break;
        }
        if (text[i + 1] == u'\n') continue;
      }
      kept += text[i];
    }
    Put(TextToUtf8(kept));
  }

  // Text of the firmware's own (a form feed, a dump) after whatever is pending.
  void WriteMarker(const std::string& utf8) {
    if (pending_cr) Put("\r");
    pending_cr = false;
    Put(utf8);
  }

  void Finish() { WriteMarker(""); }
  bool AtLineStart() const { return at_line_start && !pending_cr; }

 private:
  void Put(const std::string& utf8) {
    if (utf8.empty()) return;
    std::fwrite(utf8.data(), 1, utf8.size(), sink);
    std::fflush(sink);
    at_line_start = utf8.back() == '\n';
  }

  FILE* sink;
  bool pending_cr = false;
  bool at_line_start = true;
};

FILE* OpenOutputFile(const char* variable) {
  const char* name = std::getenv(variable);
  if (!name || !*name) return nullptr;
  FILE* file = std::fopen(name, "w");
  if (!file) FailSetup(std::string("cannot write ") + variable + " file " + QuotePath(name));
  return file;
}

class HEADLESS_FRONT_END final : public FRONT_END {
 public:
  HEADLESS_FRONT_END()
      : screen_file(OpenOutputFile("UEFI_HOST_SCREEN")),
        keyboard([this](const std::string& command) { OnCommand(command); }, nullptr) {
    if (FILE* errors = OpenOutputFile("UEFI_HOST_STDERR"))
      error_log = std::make_unique<TRANSCRIPT>(errors);
    // Keys typed ahead wait for the image's first look at the keyboard, so that they do not
    // land in whatever the image does before it is ready for them.
    keyboard.Pacer().AddWait();
    keyboard.Register();
    AtShutdown([this] { Shutdown(); });
  }

  void TextWritten(std::u16string_view text, bool standard_error) override {
    transcript.Write(text);
    if (standard_error && error_log) error_log->Write(text);
  }
  void ScreenCleared() override { transcript.WriteMarker("\f"); }
  void ScreenChanged() override {}
  void InputWanted() override {}

 private:
  void OnCommand(const std::string& text) {
    if (text.compare(0, HEADLESS_COMMAND_PREFIX.size(), HEADLESS_COMMAND_PREFIX) != 0) return;
    HEADLESS_COMMAND command;
    std::string error;
    if (!ParseHeadlessCommand(std::string_view(text).substr(HEADLESS_COMMAND_PREFIX.size()),
                              &command, &error))
      FailSetup("console input: " + error);
    INPUT_PACER& pacer = keyboard.Pacer();
    switch (command.kind) {
      case HEADLESS_COMMAND::KEY:
        pacer.AddKey(command.key);
        break;
      case HEADLESS_COMMAND::WAIT:
        pacer.AddWait();
        break;
      case HEADLESS_COMMAND::POINTER:
        pacer.AddAction([move = command.pointer] { MovePointer(move); });
        break;
      case HEADLESS_COMMAND::DUMP:
        pacer.AddAction([this] { Dump(); });
        break;
      case HEADLESS_COMMAND::MODE:
        pacer.AddAction([columns = command.columns, rows = command.rows] {
          SelectGeometry(columns, rows);
        });
        break;
    }
  }

  // Into the transcript, on lines of its own.
  void Dump() {
    std::string dump = "--- screen\n" + FormatScreenDump(Screen());
    transcript.WriteMarker(transcript.AtLineStart() ? dump : "\n" + dump);
  }

  void Shutdown() {
    transcript.Finish();
    if (error_log) error_log->Finish();
    if (screen_file) {
      std::string dump = FormatScreenDump(Screen());
      std::fwrite(dump.data(), 1, dump.size(), screen_file);
      std::fclose(screen_file);
      screen_file = nullptr;
    }
  }

  TRANSCRIPT transcript{stdout};
  std::unique_ptr<TRANSCRIPT> error_log;
  FILE* screen_file;
  KEYBOARD keyboard;
};

}  // namespace

std::unique_ptr<FRONT_END> StartHeadlessFrontEnd() {
  return std::make_unique<HEADLESS_FRONT_END>();
}

}  // namespace hostfw::console

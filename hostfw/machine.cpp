// The command line and the machine description.
//
// The machine description is one JSON object; each service area reads its own section (see
// hostfw/README.md). The top-level keys are checked here against the list of sections, so a
// misspelt section fails the setup instead of being ignored.
#include "hostfw/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace hostfw {
namespace {

// Every top-level section some area reads. An area that adds a section adds its name here and
// documents it in hostfw/README.md.
constexpr std::string_view MACHINE_SECTIONS[] = {
    "firmware",   // system_table.cpp: vendor, revision
    "memory",     // memory.cpp
    "clock",      // events.cpp: start, virtual
    "console",    // console area
    "volumes",    // storage area
    "disks",      // storage area
    "variables",  // variables area
    "devices",    // test_controllers.cpp: test_controllers
};

// The machine when no --machine is given: one volume (the current folder, or the --fs folders,
// which the storage area takes from the options), the firmware's own name, a free-running clock.
constexpr const char* DEFAULT_MACHINE = R"({
  "firmware": {"vendor": "UEFI Host Firmware", "revision": 65536}
})";

constexpr const char* USAGE =
    "usage: %s [--machine FILE] [--fs DIR]... [--virtual-clock] [IMAGE [WORD...]]\n"
    "\n"
    "Runs an EFI image (by default the UEFI shell of this build) on the host firmware.\n"
    "\n"
    "  --machine FILE   machine description (JSON); default: one volume, the current folder\n"
    "  --fs DIR         a volume backed by the folder DIR (repeatable; the first boots)\n"
    "  --virtual-clock  a virtual clock even on a terminal (always so when input is not one)\n"
    "  --help           this text\n"
    "  IMAGE WORD...    the image to start and its load options\n"
    "\n"
    "Exit status: 0 image returned EFI_SUCCESS, 1 image returned another status, 2 setup failed,\n"
    "3 input ended while the image waited for it, 4 image fault, 10 + type after ResetSystem.\n";

struct VALUE_OPTION {
  std::string_view name;
  void (*store)(RunOptions*, const std::string&);
};
constexpr VALUE_OPTION VALUE_OPTIONS[] = {
    {"--machine", [](RunOptions* o, const std::string& v) { o->machine_file = v; }},
    {"--fs", [](RunOptions* o, const std::string& v) { o->fs_dirs.push_back(v); }},
};

size_t LineOfOffset(const std::string& text, size_t offset) {
  size_t line = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `text` cut to about `limit` bytes at a character boundary, "..." marking the cut.
std::string Cut(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && IsContinuationByte(text[end])) --end;
  return text.substr(0, end) + "...";
}

// nlohmann's message of a parse problem, less its "[json.exception...] " and "parse error at line
// L, column C: " prefixes, with the token it quotes cut short.
std::string ParseErrorDetail(const std::string& what, const std::string& token) {
  std::string detail = what;
  size_t bracket = detail.find("] ");
  if (detail.rfind("[json.exception", 0) == 0 && bracket != std::string::npos)
    detail = detail.substr(bracket + 2);
  size_t colon = detail.find(": ");
  if (detail.rfind("parse error", 0) == 0 && colon != std::string::npos)
    detail = detail.substr(colon + 2);
  if (token.size() > QUOTE_LIMIT) {
    size_t at = detail.find(token);
    if (at != std::string::npos) detail.replace(at, token.size(), Cut(token, QUOTE_LIMIT));
  }
  return Cut(detail, 4 * QUOTE_LIMIT);
}

// The DOM builder of nlohmann's parser with a bound on nesting, and the position of a parse
// problem kept for the message. Parsing itself uses no recursion; copying and comparing the
// values it builds do, so the bound is what keeps a deep file from overflowing the stack.
class LIMITED_DOM_BUILDER : public nlohmann::detail::json_sax_dom_parser<Machine> {
  using BASE = nlohmann::detail::json_sax_dom_parser<Machine>;

 public:
  explicit LIMITED_DOM_BUILDER(Machine* result) : BASE(*result, false) {}

  bool start_object(std::size_t length) { return Deeper() && BASE::start_object(length); }
  bool start_array(std::size_t length) { return Deeper() && BASE::start_array(length); }
  bool end_object() {
    --depth;
    return BASE::end_object();
  }
  bool end_array() {
    --depth;
    return BASE::end_array();
  }
  template <class EXCEPTION>
  bool parse_error(std::size_t position, const std::string& last_token, const EXCEPTION& error) {
    error_position = position;
    error_what = error.what();
    error_token = last_token;
    return BASE::parse_error(position, last_token, error);
  }

  bool too_deep() const { return went_too_deep; }
  size_t position() const { return error_position; }
  const std::string& what() const { return error_what; }
  const std::string& token() const { return error_token; }

 private:
  bool Deeper() {
    if (++depth <= JSON_NESTING_LIMIT) return true;
    went_too_deep = true;
    return false;
  }

  size_t depth = 0;
  bool went_too_deep = false;
  size_t error_position = 0;
  std::string error_what, error_token;
};

}  // namespace

RunOptions ParseCommandLine(int argc, char** argv) {
  RunOptions options;
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;  // the image; everything after it is its words
    if (arg == "--help" || arg == "-h") {
      std::printf(USAGE, argc > 0 ? argv[0] : "uefi-host");
      std::exit(EXIT_IMAGE_SUCCESS);
    }
    if (arg == "--virtual-clock") {
      options.virtual_clock = true;
      continue;
    }
    const VALUE_OPTION* option = nullptr;
    std::string value;
    bool have_value = false;
    for (const VALUE_OPTION& candidate : VALUE_OPTIONS) {
      if (arg == candidate.name) {
        option = &candidate;
      } else if (arg.size() > candidate.name.size() &&
                 arg.compare(0, candidate.name.size(), candidate.name) == 0 &&
                 arg[candidate.name.size()] == '=') {
        option = &candidate;
        value = arg.substr(candidate.name.size() + 1);
        have_value = true;
      }
    }
    if (!option) FailSetup("unknown option " + Quote(arg) + " (see --help)");
    if (!have_value) {
      if (i + 1 >= argc) FailSetup("option " + std::string(option->name) + " needs a value");
      value = argv[++i];
    }
    if (value.empty()) FailSetup("option " + std::string(option->name) + " needs a value");
    option->store(&options, value);
  }
  if (i < argc) options.image = argv[i++];
  for (; i < argc; ++i) options.words.push_back(argv[i]);
  return options;
}

void CheckFolders(const RunOptions& options) {
  for (const std::string& dir : options.fs_dirs) {
    struct stat info;
    if (stat(dir.c_str(), &info) != 0)
      FailSetup("folder " + QuotePath(dir) + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) FailSetup(QuotePath(dir) + " is not a folder");
  }
}

Machine ParseMachineText(const std::string& text, const std::string& origin) {
  Machine machine;
  std::string problem;
  if (!ParseJsonText(text, &machine, &problem)) FailSetup(origin + ": " + problem);
  if (!machine.is_object()) FailSetup(origin + ": the machine description must be a JSON object");
  for (const auto& [key, value] : machine.items()) {
    bool known = false;
    for (std::string_view section : MACHINE_SECTIONS) known = known || key == section;
    if (!known) FailSetup(origin + ": unknown section " + Quote(key));
  }
  return machine;
}

Machine LoadMachine(const std::string& file) {
  if (file.empty()) return ParseMachineText(DEFAULT_MACHINE, "default machine");
  std::string text;
  FILE_PROBLEM problem;
  if (!ReadHostFile(file, MACHINE_FILE_MAX_BYTES, &text, &problem))
    FailSetup(FileMessage("machine file", file, problem.problem));
  return ParseMachineText(text, "machine file " + QuotePath(file));
}

std::string Quote(const std::string& text, size_t limit) {
  std::string quoted = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    if (quoted.size() > limit && !IsContinuationByte(text[i])) {
      quoted += "...";
      break;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      quoted += "\\\"";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      quoted += escape;
    } else {
      quoted += char(c);
    }
  }
  return quoted + "\"";
}

bool ReadHostFile(const std::string& path, uint64_t max_bytes, std::string* text,
                  FILE_PROBLEM* problem) {
  *problem = FILE_PROBLEM{};
  text->clear();
  auto fail = [&](const std::string& why) {
    problem->problem = why;
    text->clear();
    return false;
  };
  // Looked at before it is opened: opening a pipe waits for a writer, and a device may act on
  // being opened.
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    problem->missing = errno == ENOENT;
    return fail(std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) return fail("is a folder");
  if (!S_ISREG(info.st_mode)) return fail("is not a regular file");
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  std::string too_large = "is larger than " + std::to_string(max_bytes) + " bytes";
  bool read_failed = false;
  int read_errno = 0;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {  // replaced since the stat
    close(fd);
    return fail("is not a regular file");
  }
  if (uint64_t(info.st_size) > max_bytes) {
    close(fd);
    return fail(too_large);
  }
  text->resize(size_t(info.st_size));
  size_t have = 0;
  for (;;) {
    if (have == text->size()) {
      if (text->size() > max_bytes) break;
      text->resize(std::min<uint64_t>(max_bytes + 1, text->size() + 65536));  // it grew
    }
    ssize_t got = read(fd, text->data() + have, text->size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read_failed = true;
      read_errno = errno;
      break;
    }
    if (got == 0) break;
    have += size_t(got);
  }
  close(fd);
  if (read_failed) return fail(std::string("read error: ") + std::strerror(read_errno));
  if (have > max_bytes) return fail(too_large);
  text->resize(have);
  return true;
}

std::string FileMessage(const std::string& what, const std::string& path,
                        const std::string& problem) {
  bool predicate = problem.rfind("is ", 0) == 0;
  return what + " " + QuotePath(path) + (predicate ? " " : ": ") + problem;
}

bool ParseJsonText(const std::string& text, Machine* document, std::string* problem) {
  Machine parsed;
  LIMITED_DOM_BUILDER builder(&parsed);
  bool parsed_whole = Machine::sax_parse(text, &builder);
  if (builder.too_deep()) {
    *problem =
        "lists and objects nest deeper than " + std::to_string(JSON_NESTING_LIMIT) + " levels";
    return false;
  }
  if (!parsed_whole) {
    size_t line = LineOfOffset(text, builder.position() > 0 ? builder.position() - 1 : 0);
    *problem = "JSON error at line " + std::to_string(line) + ": " +
               ParseErrorDetail(builder.what(), builder.token());
    return false;
  }
  *document = std::move(parsed);
  return true;
}

std::string MachineRelative(const std::string& path) {
  std::filesystem::path given(path);
  if (given.is_absolute() || Options().machine_file.empty()) return path;
  return (std::filesystem::path(Options().machine_file).parent_path() / given).string();
}

}  // namespace hostfw

// The command line and the machine description.
//
// The machine description is one JSON object; each service area reads its own section (see
// hostfw/README.md). The top-level keys are checked here against the list of sections, so a
// misspelt section fails the setup instead of being ignored.
#include "hostfw/machine.h"

#include <filesystem>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// nlohmann's message less its "[json.exception...] parse error at line L, column C: " prefix.
std::string ParseErrorDetail(const char* what) {
  std::string detail = what;
  size_t colon = detail.find(": ");
  if (detail.rfind("[json.exception", 0) == 0 && colon != std::string::npos)
    detail = detail.substr(colon + 2);
  return detail;
}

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
    if (!option) FailSetup("unknown option \"" + arg + "\" (see --help)");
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
      FailSetup("folder \"" + dir + "\": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) FailSetup("\"" + dir + "\" is not a folder");
  }
}

Machine ParseMachineText(const std::string& text, const std::string& origin) {
  Machine machine;
  try {
    machine = Machine::parse(text);
  } catch (const Machine::parse_error& error) {
    size_t line = LineOfOffset(text, error.byte > 0 ? error.byte - 1 : 0);
    FailSetup(origin + ": JSON error at line " + std::to_string(line) + ": " +
              ParseErrorDetail(error.what()));
  }
  if (!machine.is_object()) FailSetup(origin + ": the machine description must be a JSON object");
  for (const auto& [key, value] : machine.items()) {
    bool known = false;
    for (std::string_view section : MACHINE_SECTIONS) known = known || key == section;
    if (!known) FailSetup(origin + ": unknown section \"" + key + "\"");
  }
  return machine;
}

Machine LoadMachine(const std::string& file) {
  if (file.empty()) return ParseMachineText(DEFAULT_MACHINE, "default machine");
  struct stat info;
  if (stat(file.c_str(), &info) != 0)
    FailSetup("machine file \"" + file + "\": " + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) FailSetup("machine file \"" + file + "\" is a folder");
  std::ifstream in(file, std::ios::binary);
  if (!in) FailSetup("machine file \"" + file + "\": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) FailSetup("machine file \"" + file + "\": read error");
  return ParseMachineText(text.str(), "machine file \"" + file + "\"");
}

std::string MachineRelative(const std::string& path) {
  std::filesystem::path given(path);
  if (given.is_absolute() || Options().machine_file.empty()) return path;
  return (std::filesystem::path(Options().machine_file).parent_path() / given).string();
}

}  // namespace hostfw

// Fuzz target: the host firmware's set-up from a machine description, up to the first image.
//
// Each input becomes the machine file of a scratch folder, is read by LoadMachine and installs
// every area, as uefi-host does before it loads the first image. The scratch folder holds what a
// machine may name, by plain names: folders for volumes, a disk image, a variable store, an
// attributes file, a pipe. An input that names anything by a path with a slash, or "..", would
// reach outside the folder and is skipped, so fuzzing touches nothing else on the host (but for
// the working folder, which a machine without volumes opens, read only, as its boot volume: the
// fuzzer's own folders are relative to it, so it stays); the files an input changed are put back
// before the next one.
//
// A set-up failure must be one line of sane length; any other way of leaving the set-up (an
// exception no reader turned into a message, an end of the run) is a finding, as are crashes,
// sanitizer reports and hangs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hostfw/firmware.h"
#include "hostfw/machine.h"

namespace hostfw {
namespace {

struct SETUP_FAILED {
  std::string message;
};

RunOptions FuzzOptions;

// A message quotes a path or two (uncut, as files could have them) and values cut short.
constexpr size_t MESSAGE_LIMIT = PATH_QUOTE_LIMIT + 4 * QUOTE_LIMIT + 400;

}  // namespace

// What main.cpp provides to the areas: a set-up failure leaves the input, nothing runs at the end.
void FailSetup(const std::string& message) { throw SETUP_FAILED{message}; }
void EndRun(int exit_code) {
  std::fprintf(stderr, "the set-up ended the run with status %d\n", exit_code);
  std::abort();
}
void AtShutdown(std::function<void()>) {}
const RunOptions& Options() { return FuzzOptions; }

}  // namespace hostfw

namespace {

namespace fs = std::filesystem;

// The files and folders a machine may name, made afresh whenever an input changed them.
struct FIXTURE {
  const char* name;
  enum { FILE, FOLDER, PIPE } kind;
  std::string content;  // files
};

std::string DiskImage() {
  std::string disk(64 * 1024, '\0');
  // One MBR partition of type 0x0C from block 1 over 100 blocks, so partition scanning runs.
  const size_t entry = 446;
  disk[entry + 4] = '\x0C';
  disk[entry + 8] = 1;
  disk[entry + 12] = 100;
  disk[510] = '\x55';
  disk[511] = '\xAA';
  return disk;
}

const std::vector<FIXTURE>& Fixtures() {
  static const std::vector<FIXTURE> fixtures = {
      {"boot", FIXTURE::FOLDER, ""},
      {"data", FIXTURE::FOLDER, ""},
      {"disk.img", FIXTURE::FILE, DiskImage()},
      {"vars.json", FIXTURE::FILE,
       R"({"variables": [{"guid": "8BE4DF61-93CA-11D2-AA0D-00E098032B8C", )"
       R"("name": "0042006F006F0074004F0072006400650072", "attributes": 7, "data": "0100"}]})"},
      {"attrs.json", FIXTURE::FILE,
       R"({"label": "BOOT", "entries": {"\\a.txt": {"attributes": "RH", )"
       R"("create_time": "2020-01-02 03:04:05"}}})"},
      {"notes.txt", FIXTURE::FILE, "not a machine\n"},
      {"pipe", FIXTURE::PIPE, ""},
  };
  return fixtures;
}

constexpr const char* MACHINE_FILE = "machine.json";
std::string Scratch;

std::string InScratch(const std::string& name) { return Scratch + "/" + name; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool FixtureIntact(const FIXTURE& fixture) {
  const std::string path = InScratch(fixture.name);
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return false;
  switch (fixture.kind) {
    case FIXTURE::FOLDER:
      return S_ISDIR(info.st_mode) && fs::is_empty(path);
    case FIXTURE::PIPE:
      return S_ISFIFO(info.st_mode);
    case FIXTURE::FILE:
      return S_ISREG(info.st_mode) && size_t(info.st_size) == fixture.content.size() &&
             ReadAll(path) == fixture.content;
  }
  return false;
}

void MakeFixture(const FIXTURE& fixture) {
  const std::string path = InScratch(fixture.name);
  std::error_code ignored;
  fs::remove_all(path, ignored);
  bool made = false;
  switch (fixture.kind) {
    case FIXTURE::FOLDER:
      made = fs::create_directory(path, ignored);
      break;
    case FIXTURE::PIPE:
      made = mkfifo(path.c_str(), 0600) == 0;
      break;
    case FIXTURE::FILE: {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << fixture.content;
      made = bool(out);
      break;
    }
  }
  if (!made) {
    std::fprintf(stderr, "cannot make the fixture %s in %s\n", fixture.name, Scratch.c_str());
    std::abort();
  }
}

// Puts the scratch folder back as the fixtures describe it: what an input made goes away, what
// it changed is made again.
void RestoreScratch() {
  std::set<std::string> known = {MACHINE_FILE};
  for (const FIXTURE& fixture : Fixtures()) known.insert(fixture.name);
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(Scratch, ignored))
    if (!known.count(entry.path().filename().string())) fs::remove_all(entry.path(), ignored);
  for (const FIXTURE& fixture : Fixtures())
    if (!FixtureIntact(fixture)) MakeFixture(fixture);
}

void MakeScratch() {
  std::string pattern = (fs::temp_directory_path() / "uefi-host-fuzz-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    std::perror("scratch folder");
    std::abort();
  }
  Scratch = buffer.data();
  // Gone when the fuzzer ends, however it ends short of a signal.
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(Scratch, ignored);
  });
  RestoreScratch();
}

// Whether any text value of the document could name a path outside the scratch folder. Read
// with a SAX handler so that even a document nested far too deep is looked at without recursion.
struct PATH_SCREEN {
  bool outside = false;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(int64_t) { return true; }
  bool number_unsigned(uint64_t) { return true; }
  bool number_float(double, const std::string&) { return true; }
  bool binary(nlohmann::json::binary_t&) { return true; }
  bool start_object(size_t) { return true; }
  bool end_object() { return true; }
  bool start_array(size_t) { return true; }
  bool end_array() { return true; }
  bool key(std::string&) { return true; }
  bool string(std::string& value) {
    outside = outside || value.find('/') != std::string::npos || value == "..";
    return !outside;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }
};

bool ReachesOutside(const std::string& text) {
  PATH_SCREEN screen;
  nlohmann::json::sax_parse(text, &screen);
  return screen.outside;
}

void CheckMessage(const std::string& message) {
  bool one_line = !message.empty() && message.size() <= hostfw::MESSAGE_LIMIT;
  for (char c : message) one_line = one_line && static_cast<unsigned char>(c) >= 0x20;
  if (one_line) return;
  std::fprintf(stderr, "a set-up message that is not one short line (%zu bytes): %.2000s\n",
               message.size(), message.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* variable : {"UEFI_HOST_GUARD", "UEFI_HOST_FAIL_ALLOC", "UEFI_HOST_SCREEN",
                               "UEFI_HOST_STDERR"})
    unsetenv(variable);
  MakeScratch();
  hostfw::FuzzOptions.machine_file = InScratch(MACHINE_FILE);
  hostfw::FuzzOptions.headless = true;
  hostfw::FuzzOptions.virtual_clock = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (ReachesOutside(text)) return -1;  // not added to the corpus
  {
    std::ofstream out(hostfw::FuzzOptions.machine_file, std::ios::binary | std::ios::trunc);
    out << text;
  }
  try {
    hostfw::Machine machine = hostfw::LoadMachine(hostfw::FuzzOptions.machine_file);
    hostfw::InstallAllAreas(machine);
  } catch (const hostfw::SETUP_FAILED& failure) {
    CheckMessage(failure.message);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "the set-up threw what no reader reported: %s\n", error.what());
    std::abort();
  }
  RestoreScratch();
  return 0;
}

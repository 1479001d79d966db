// The run's inputs: the command line and the machine description (machine.cpp), and the reading
// of the host files a machine names, which every area's settings reader shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hostfw/firmware.h"

namespace hostfw {

// Parses `uefi-host [--machine FILE] [--fs DIR]... [--virtual-clock] [IMAGE [WORD...]]`.
// --help prints the usage and exits 0; a bad option is a FailSetup. `headless` is left for the
// caller, which knows the terminals.
RunOptions ParseCommandLine(int argc, char** argv);

// Fails the setup unless every --fs folder exists and is a folder.
void CheckFolders(const RunOptions& options);

// The parsed machine file, or the embedded default machine when `file` is empty. A file that
// cannot be read, is not a regular file, is larger than MACHINE_FILE_MAX_BYTES, is not JSON,
// nests too deep, is not an object or has a top-level key no area knows is a FailSetup naming
// the problem (with the line of a JSON error).
Machine LoadMachine(const std::string& file);

// Parses a machine description from text; `origin` names it in messages.
Machine ParseMachineText(const std::string& text, const std::string& origin);

// ---- Host files the machine names -------------------------------------------------------------

// A machine description is a page or two; a file far larger is a mistake, not a machine.
inline constexpr uint64_t MACHINE_FILE_MAX_BYTES = 4u << 20;
// How deep lists and objects may nest in the JSON files the firmware reads (the machine file,
// the variable store, attributes files). None of them needs more than four levels; the limit
// keeps a hostile file from exhausting the stack of the code that copies the parsed values.
inline constexpr size_t JSON_NESTING_LIMIT = 64;
// Values quoted in setup messages are cut to this many bytes, so a message stays one short line;
// a path is cut only where no file could have it.
inline constexpr size_t QUOTE_LIMIT = 100;
inline constexpr size_t PATH_QUOTE_LIMIT = 4096;

// `text` in double quotes for a message: a quote as \", control characters as \xNN, cut to
// `limit` bytes (at a character boundary) with "..." after the cut.
std::string Quote(const std::string& text, size_t limit = QUOTE_LIMIT);
inline std::string QuotePath(const std::string& path) { return Quote(path, PATH_QUOTE_LIMIT); }

// Why a host file could not be read: `missing` for one that does not exist (some callers take
// that as empty), else the text of `problem`.
struct FILE_PROBLEM {
  bool missing = false;
  std::string problem;  // "No such file or directory", "is a folder", "is larger than N bytes"
};

// Reads the whole regular file `path` of at most `max_bytes` into `text`. Never blocks: a pipe,
// a device or a folder is refused before anything is read, and a file is read no further than
// its bound even when it grows meanwhile.
bool ReadHostFile(const std::string& path, uint64_t max_bytes, std::string* text,
                  FILE_PROBLEM* problem);

// "<what> "<path>": <problem>", or "<what> "<path>" is ..." for a problem that starts with "is".
std::string FileMessage(const std::string& what, const std::string& path,
                        const std::string& problem);

// Parses one JSON document; false with `problem` ("JSON error at line 3: ...", "lists and
// objects nest deeper than 64 levels") for text that is not JSON or nests deeper than
// JSON_NESTING_LIMIT. Values quoted in the problem are cut as Quote cuts them.
bool ParseJsonText(const std::string& text, Machine* document, std::string* problem);

}  // namespace hostfw

// The run's inputs: the command line and the machine description (machine.cpp).
#pragma once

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
// cannot be read, is not JSON, is not an object or has a top-level key no area knows is a
// FailSetup naming the problem (with the line of a JSON error).
Machine LoadMachine(const std::string& file);

// Parses a machine description from text; `origin` names it in messages.
Machine ParseMachineText(const std::string& text, const std::string& origin);

}  // namespace hostfw

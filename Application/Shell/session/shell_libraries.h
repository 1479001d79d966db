// The shell image's libraries, in the order their constructors run: the library layer binds
// commands to the shell; the command library holds the registry that the command sets, which
// come after it, register into. A test build of the shell appends its own command set to these.
#pragma once
#include "support/command_registry/command_library.h"
#include "support/command_registry/command_sets.h"
#include "support/handle_parsing/protocol_names.h"
#include "support/shell_layer/library_binding.h"

#define SHELL_IMAGE_LIBRARY_ROWS \
  {"library layer", ShellLayerOnLoad, ShellLayerOnUnload}, \
      {"handle library", HandleLibraryOnLoad, HandleLibraryOnUnload}, \
      {"command library", CommandLibraryOnLoad, CommandLibraryOnUnload} COMMAND_SET_LIBRARY_ROWS

// The settings fixed when the shell is built. Every area reads them from here, so a change is
// made in one place.
#pragma once
#include "uefi/base.h"

struct SHELL_BUILD_SETTINGS {
  // Interactive: prompt, line editor and history, scripts.
  static constexpr UINT8 BUILD_SUPPORT_LEVEL = 3;
  // The optional command sets built in: driver 1, debug 2, boot-option 4, network 8.
  static constexpr UINT32 COMMAND_SET_MASK = 0xff;
  // Each message print works in two buffers of this size: 7999 characters and a terminator.
  static constexpr UINTN SCRATCH_BUFFER_BYTES = 16000;
  // The characters of the buffer a new default mapping name is built in.
  static constexpr UINTN MAPPING_NAME_CHARS = 50;
  // 0: the library layer binds to the shell's protocols when a command first needs them.
  static constexpr BOOLEAN BIND_PROTOCOLS_AT_LOAD = FALSE;
  static constexpr BOOLEAN INITIAL_PAGE_BREAK = FALSE;
  static constexpr BOOLEAN INITIAL_INSERT_MODE = TRUE;
  static constexpr UINT64 SCROLLBACK_SCREEN_COUNT = 3;
  // The shell starts only with A and C clear and B set.
  static constexpr UINT8 START_REFUSED_IF_SET_A = 0;
  static constexpr UINT8 START_REQUIRES_SET_B = 1;
  static constexpr UINT8 START_REFUSED_IF_SET_C = 0;
  // Non-zero: a prompt even below support level 3.
  static constexpr UINT8 ALWAYS_OFFER_PROMPT = 0;
  // FALSE: "startup.nsh" runs only from the shell's own volume. TRUE also searches "path",
  // which spans every file system, removable media included, so any medium that happens to
  // be attached could run code at boot.
  static constexpr BOOLEAN STARTUP_SCRIPT_FROM_SEARCH_PATH = FALSE;
  // The extra protocol-name table is searched before the main one.
  static constexpr BOOLEAN EXTRA_PROTOCOL_NAMES_FIRST = TRUE;
};

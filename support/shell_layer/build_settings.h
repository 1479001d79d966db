// The settings fixed when the shell is built. Every area reads them from here, so a change is
// made in one place.
#pragma once
#include "uefi/base.h"

struct SHELL_BUILD_SETTINGS {
  // The support level, 0 to 3 (3: Interactive). Commands that need a higher level are not
  // registered; level 0 builds no mappings, runs no start-up file and refuses Execute; `map` is
  // shown at start from level 2 and the prompt is offered at level 3. The banner and the
  // "uefishellsupport" variable name it.
  static constexpr UINT8 BUILD_SUPPORT_LEVEL = 3;
  // Which optional command sets register their commands: driver 1, debug 2, boot-option 4,
  // network 8; 0xff takes them all.
  static constexpr UINT32 COMMAND_SET_MASK = 0xff;
  // Each message print works in two pool buffers of this size (7999 characters and a
  // terminator), so a longer message is cut there.
  static constexpr UINTN SCRATCH_BUFFER_BYTES = 16000;
  // The characters of the buffer a new default mapping name ("FS0:", "BLK3:") is built in.
  static constexpr UINTN MAPPING_NAME_CHARS = 50;
  // FALSE: the library layer binds to the shell's protocols when a command first needs them;
  // TRUE: it binds as the image loads.
  static constexpr BOOLEAN BIND_PROTOCOLS_AT_LOAD = FALSE;
  // Page breaks at start and again before every prompt, until the shell protocol changes them.
  static constexpr BOOLEAN INITIAL_PAGE_BREAK = FALSE;
  // The line editor inserts (TRUE) or overwrites when the shell starts.
  static constexpr BOOLEAN INITIAL_INSERT_MODE = TRUE;
  // The screens of output the scroll-back console keeps.
  static constexpr UINT64 SCROLLBACK_SCREEN_COUNT = 3;
  // Three gates on the start itself: the shell starts only with A and C zero and B non-zero;
  // otherwise it returns EFI_UNSUPPORTED right after filling its state record, before the
  // watchdog, the scroll-back console or any protocol is touched.
  // Non-zero: the start is refused.
  static constexpr UINT8 START_REFUSED_IF_SET_A = 0;
  // Zero: the start is refused.
  static constexpr UINT8 START_REQUIRES_SET_B = 1;
  // Non-zero: the start is refused.
  static constexpr UINT8 START_REFUSED_IF_SET_C = 0;
  // Non-zero: the prompt loop is offered below support level 3 too, instead of the shell ending
  // after its start-up file.
  static constexpr UINT8 ALWAYS_OFFER_PROMPT = 0;
  // FALSE: "startup.nsh" runs only from the shell's own volume. TRUE also searches "path",
  // which spans every file system, removable media included, so any medium that happens to
  // be attached could run code at boot.
  static constexpr BOOLEAN STARTUP_SCRIPT_FROM_SEARCH_PATH = FALSE;
  // TRUE: the extra protocol-name table is searched before the main one, so its names win;
  // FALSE: only the main table is searched.
  static constexpr BOOLEAN EXTRA_PROTOCOL_NAMES_FIRST = TRUE;
};

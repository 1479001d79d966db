// The shell application's own string package: the prompt, the banner, the countdown and the
// runner's messages. Every message the core prints is one of these, by id.
#pragma once
#include "kit/hii/string_package.h"
#include "uefi/base.h"
#include "uefi/protocol/hii.h"

// 7C04A583-9E3E-4F1C-AD65-E05268D0B4D1
inline constexpr EFI_GUID ShellStringPackageGuid = {
    0x7c04a583, 0x9e3e, 0x4f1c, {0xad, 0x65, 0xe0, 0x52, 0x68, 0xd0, 0xb4, 0xd1}};

enum SHELL_STRING_ID : EFI_STRING_ID {
  STR_SHELL_LANGUAGE_NAME = 1,
  STR_SHELL_PROMPT_WITH_DIRECTORY = 2,  // %s: the current directory
  STR_SHELL_BAD_START_OPTION = 3,       // %s: the word
  STR_SHELL_PROMPT = 4,
  STR_SHELL_COUNTDOWN = 5,  // %d: seconds left
  STR_SHELL_HISTORY_CONTINUE = 6,
  STR_SHELL_PAGE_END = 7,
  STR_SHELL_NOT_RECOGNIZED = 8,  // %s: the command word
  STR_SHELL_COUNTDOWN_END = 9,
  STR_SHELL_BAD_MAPPING = 10,  // %s: the line
  STR_SHELL_REDIRECT_FAILED = 11,
  STR_SHELL_REDUNDANT_REDIRECTION = 12,
  // %s level name, %d.%d shell version, %d.%02d UEFI version, %s vendor, 0x%08x its revision
  STR_SHELL_BANNER = 13,
  STR_SHELL_NO_TEXT_INPUT_EX = 14,
  // The script interpreter's refusals; %s the script's name, %d the script's line number.
  STR_SHELL_SCRIPT_LINE_TOO_LONG = 15,
  STR_SHELL_SCRIPT_NOT_TEXT = 16,
  STR_SHELL_SCRIPTS_NESTED_TOO_DEEPLY = 17,  // %d the calling script's line
  STR_SHELL_LINES_NESTED_TOO_DEEPLY = 18,    // %s: the line that did not run
  STR_SHELL_IMAGE_NOT_LOADED = 19,           // %s: the image's file, %r: the load status
  STR_SHELL_SCRIPT_NOT_READ = 20,            // a script refusal as above
};

extern const HII_STRING_TABLE ShellStrings;

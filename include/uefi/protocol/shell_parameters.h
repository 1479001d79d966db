// Shell parameters: installed on the image handle of every command or application a shell
// starts, carrying its arguments and its standard streams.
#pragma once

#include "uefi/base.h"
#include "uefi/protocol/shell.h"

inline constexpr EFI_GUID EFI_SHELL_PARAMETERS_PROTOCOL_GUID = {
    0x752f3136, 0x4e16, 0x4fdc, {0xa2, 0x2a, 0xe5, 0xf4, 0x68, 0x12, 0xf4, 0xca}};

struct EFI_SHELL_PARAMETERS_PROTOCOL {
  CHAR16** Argv;  // Argv[0] is the command or image name as typed
  UINTN Argc;
  SHELL_FILE_HANDLE StdIn;
  SHELL_FILE_HANDLE StdOut;
  SHELL_FILE_HANDLE StdErr;
};

static_assert(sizeof(EFI_SHELL_PARAMETERS_PROTOCOL) == 5 * sizeof(void*),
              "EFI_SHELL_PARAMETERS_PROTOCOL size");
static_assert(__builtin_offsetof(EFI_SHELL_PARAMETERS_PROTOCOL, StdIn) == 2 * sizeof(void*),
              "EFI_SHELL_PARAMETERS_PROTOCOL.StdIn");

// Shell dynamic commands: a command that a driver or application registers with the shell by
// installing this protocol, rather than one built into the shell or found as a file.
#pragma once

#include "uefi/base.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/shell_parameters.h"

struct EFI_SYSTEM_TABLE;

inline constexpr EFI_GUID EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL_GUID = {
    0x3c7200e9, 0x005f, 0x4ea4, {0x87, 0xde, 0xa3, 0xdf, 0xac, 0x8a, 0x27, 0xc3}};

struct EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL;

typedef SHELL_STATUS(EFIAPI* SHELL_COMMAND_HANDLER)(EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL* This,
                                                    EFI_SYSTEM_TABLE* SystemTable,
                                                    EFI_SHELL_PARAMETERS_PROTOCOL* ShellParameters,
                                                    EFI_SHELL_PROTOCOL* Shell);
// The returned help text is pool memory that the caller frees.
typedef CHAR16*(EFIAPI* SHELL_COMMAND_GETHELP)(EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL* This,
                                               const CHAR8* Language);

struct EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL {
  const CHAR16* CommandName;
  SHELL_COMMAND_HANDLER Handler;
  SHELL_COMMAND_GETHELP GetHelp;
};

static_assert(sizeof(EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL) == 3 * sizeof(void*),
              "EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL size");

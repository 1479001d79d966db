/*
 * Prints version information picked by the option words. The handler binds the protocols, parses
 * the line and refuses extra words; PrintVersions then writes either the bare shell version or the
 * named one, with the firmware details unless a short form was asked for. Its figures come from
 * the bound shell protocol, the system table and build-time constants, so binding has to come
 * before printing.
 */
#include "commands/level3/ver.h"

#include "Application/Shell/protocol/shell_protocol.h"
#include "Application/Shell/session/shell_session.h"
#include "commands/level3/level3_set.h"
#include "kit/platform_globals.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/build_settings.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"

namespace {

// "-terse" and "-t" have the same effect in PrintVersions.
constexpr PARAMETER_TABLE_ROW VerOptionTable[] = {
    {u"-s", PARAM_FLAG},   {u"-terse", PARAM_FLAG}, {u"-t", PARAM_FLAG},
    {u"-_pa", PARAM_FLAG}, {u"-tesn", PARAM_FLAG},  {nullptr, PARAM_END},
};

// The processor's address width in bits: 64 in the x86-64 image, 32 in the IA32 one.
constexpr UINT32 WORD_WIDTH_BITS = sizeof(UINTN) * 8;

// The version of the virtual-machine product this build was made for, fixed at build time.
struct PRODUCT_VERSION {
  UINT32 Major;
  UINT32 Minor;
  UINT32 Build;
  UINT32 Revision;
};
constexpr PRODUCT_VERSION BUILD_PRODUCT_VERSION = {1, 0, 0, 0};

// The UEFI revision keeps its major number in the upper 16 bits and its minor in the lower:
// 0x00020046 splits into 2 and 70, printed as 2.70.
UINT32 UpperRevision(UINT32 Revision) { return Revision >> 16; }
UINT32 LowerRevision(UINT32 Revision) { return Revision & 0xFFFF; }

// The version of the shell protocol the commands are bound to; this shell's own when there is
// none.
VOID ReadShellVersion(UINT32* Major, UINT32* Minor) {
  *Major = BoundShell != nullptr ? BoundShell->MajorVersion : SHELL_PROTOCOL_MAJOR_VERSION;
  *Minor = BoundShell != nullptr ? BoundShell->MinorVersion : SHELL_PROTOCOL_MINOR_VERSION;
}

// Read afresh for each call: a message placed at column 0 needs an explicit row, and this one
// keeps it on the line where the cursor stands.
INT32 CursorRow() { return gST->ConOut->Mode->CursorRow; }

VOID PrintVersions(const PARAMETER_LIST* List) {
  UINT32 major = 0;
  UINT32 minor = 0;
  ReadShellVersion(&major, &minor);
  // "-s" is looked at first, so "-s -terse" prints the same as "-s" alone.
  if (HasParameterFlag(List, u"-s")) {
    PrintHiiMessage(0, CursorRow(), nullptr, STR_INTERACTIVE_SHELL_VERSION_NUMBER,
                    InteractiveHiiHandle, major, minor);
  } else {
    // The level's name follows the support level set at build time, while the numbers come from
    // the bound protocol.
    PrintHiiMessage(0, CursorRow(), nullptr, STR_INTERACTIVE_SHELL_VERSION, InteractiveHiiHandle,
                    LevelNameTable[SHELL_BUILD_SETTINGS::BUILD_SUPPORT_LEVEL], major, minor);
    if (!HasParameterFlag(List, u"-terse") && !HasParameterFlag(List, u"-t")) {
      PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_MAKER_NOTICE, InteractiveHiiHandle);
      PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_FIRMWARE_VERSION, InteractiveHiiHandle,
                      UpperRevision(gST->Hdr.Revision), LowerRevision(gST->Hdr.Revision),
                      gST->FirmwareVendor, gST->FirmwareRevision);
    }
  }
  // This query and the next stand outside the choice above: each adds its line after the version
  // output, whatever the other options are.
  if (HasParameterFlag(List, u"-_pa")) PrintFormatAt(-1, -1, u"%d\r\n", WORD_WIDTH_BITS);
  if (HasParameterFlag(List, u"-tesn"))
    PrintFormatAt(-1, -1, u"Kandrell(r) Tessaron(tm) %d.%d.%d r%d\r\n", BUILD_PRODUCT_VERSION.Major,
                  BUILD_PRODUCT_VERSION.Minor, BUILD_PRODUCT_VERSION.Build,
                  BUILD_PRODUCT_VERSION.Revision);
}

}  // namespace

SHELL_STATUS VerCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PrepareCommandServices();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  // No list is handed over when parsing ends the command, so there is nothing to free on this
  // return.
  if (!ParseInteractiveCommandLine(VerOptionTable, FALSE, &list, &result)) return result;
  // The command's own name counts as one: "ver" gives 1, "ver x" gives 2 and is refused.
  if (CountPositionalParameters(list) > 1) {
    PrintHiiMessage(-1, -1, nullptr, STR_INTERACTIVE_TOO_MANY_ARGUMENTS, InteractiveHiiHandle);
    result = SHELL_INVALID_PARAMETER;
  } else {
    PrintVersions(list);
  }
  FreeParameterList(list);
  return result;
}

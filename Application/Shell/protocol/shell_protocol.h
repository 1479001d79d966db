// The shell protocol this shell offers its own commands and every image it starts: one static
// EFI_SHELL_PROTOCOL instance of version 2.0, its installation at start-up and its removal at
// teardown, and the members small enough to live here (batch state, root state, page break,
// help-text routing). The other members live with the services they belong to; callers reach
// them all through the instance.
//
// A shell started while another shell's protocol is installed (a nested shell started by
// Execute) does not install a second instance beside the first: it puts its own instance on
// every handle that carries one, remembers what each carried, and gives each back when it ends.
#pragma once
#include "kit/list/list.h"
#include "uefi/base.h"
#include "uefi/protocol/shell.h"

inline constexpr UINT32 SHELL_PROTOCOL_MAJOR_VERSION = 2;
inline constexpr UINT32 SHELL_PROTOCOL_MINOR_VERSION = 0;

// One instance this shell replaced, in ShellAppState.DisplacedShells, in the order the handles
// were found.
struct DISPLACED_SHELL_NODE {
  LIST_ENTRY Link;
  EFI_SHELL_PROTOCOL* ReplacedInterface;  // what the handle carried before
  EFI_HANDLE CarrierHandle;
};

// The members of revision 2.0 in the standard's order, then ExecutionBreak (NULL until
// installed) and the version 2.0. The members later revisions add stay NULL: callers that read
// MinorVersion 0 know they are absent.
extern EFI_SHELL_PROTOCOL ShellProtocolInstance;

// Creates ExecutionBreak and puts the instance in place: on the image handle when no shell
// protocol is installed, else in place of every instance found (each remembered in
// DisplacedShells; a handle that cannot be opened or reinstalled is skipped). Answers the
// status of the last installation step, so a failure on the last handle shows. *Installed is
// set whenever some handle carries the instance, also when an earlier handle succeeded and a
// later one failed, so that teardown always takes the instance away again before the image
// goes. EFI_INVALID_PARAMETER for a NULL Installed; a failing CreateEvent is answered as it is.
EFI_STATUS InstallShellProtocolInstance(EFI_SHELL_PROTOCOL** Installed);

// Gives every displaced handle its instance back, head first (or, with none displaced,
// uninstalls Instance from the image handle; neither's status is reported), closes
// ExecutionBreak and sets it NULL, and then unregisters the control keys (UnregisterControlKeys),
// whose status is the result. EFI_INVALID_PARAMETER for a NULL Instance, with nothing done.
EFI_STATUS RemoveShellProtocolInstance(EFI_SHELL_PROTOCOL* Instance);

// Unregisters every Ctrl+C and Ctrl+S notification handle of ShellAppState that is not NULL,
// through the extended text input on the console-input handle, and clears each. The status of
// opening that protocol when it fails (the handles then stay as they are), else of the last
// unregistration, or EFI_SUCCESS when none was registered. Teardown calls it itself when no
// instance was ever installed: a notification left registered would call into an image that is
// gone.
EFI_STATUS UnregisterControlKeys();

// ---- The members that live here ---------------------------------------------------------
// TRUE while a script runs: the script stack has a current record.
BOOLEAN EFIAPI BatchIsActive();
// ShellAppState.IsRoot: no parameters protocol was on the image handle at start.
BOOLEAN EFIAPI IsRootShell();
// ShellAppState.PageBreakOn; start-up sets it back to the build's default before every prompt.
VOID EFIAPI EnablePageBreak();
VOID EFIAPI DisablePageBreak();
BOOLEAN EFIAPI GetPageBreak();
// The help reader's answer for Command: its page is looked for under the command's manual name,
// or under Command itself when it is not a registered command. The status is the reader's.
EFI_STATUS EFIAPI GetHelpText(const CHAR16* Command, const CHAR16* Sections, CHAR16** HelpText);

// The name GetHelpText looks a manual page up by: the registered command's manual name, else
// Command itself.
const CHAR16* ChooseManualName(const CHAR16* Command);

// The state record the whole shell core shares: one static instance, ShellAppState, all zero
// when the image is loaded. Start-up fills it and teardown empties it; the other pieces of the
// core read and change the fields named for them. Lists are heads of the kit's circular lists;
// a head stays all zero (not yet a list) until start-up or its owner makes it an empty list.
#pragma once
#include "Application/Shell/session/shell_state_access.h"
#include "kit/list/list.h"
#include "uefi/base.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/hii.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/shell_parameters.h"

// The console wrapper that keeps the scroll-back (scrollback_console.h).
struct SCROLLBACK_CONSOLE;

// The Ctrl+C and the Ctrl+S notifications are each registered for four key combinations.
inline constexpr UINTN CONTROL_KEY_REGISTRATIONS = 4;

struct SHELL_APP_STATE {
  // This shell's own parameters instance; NULL again after teardown.
  EFI_SHELL_PARAMETERS_PROTOCOL* Parameters;
  // The installed shell protocol instance, or NULL while none is installed.
  EFI_SHELL_PROTOCOL* ShellProtocol;
  // Page breaks on: the build's default at start and before every prompt, changed through the
  // shell protocol, read by the scroll-back console.
  BOOLEAN PageBreakOn;
  // No parameters protocol was on the image handle at start. Never set back to FALSE.
  BOOLEAN IsRoot;
  SHELL_START_OPTIONS StartupOptions;
  UINT64 StartupDelaySeconds;
  CHAR16* StartupFileName;  // owned, or NULL: the first positional word of the shell's line
  CHAR16* StartupFileArgs;  // owned, or NULL: the words after it, each after one blank
  LIST_ENTRY DeferredFrees;  // of DEFERRED_FREE_NODE: freed before the next prompt
  LIST_ENTRY History;        // of HISTORY_NODE: lines entered at the prompt, oldest first
  BOOLEAN InsertOn;          // the line editor inserts (TRUE) or overwrites
  EFI_HII_HANDLE StringPackage;  // the application's own strings
  UINT64 ScrollbackScreens;
  EFI_DEVICE_PATH_PROTOCOL* ShellDevicePath;  // owned: the device the image was loaded from
  EFI_DEVICE_PATH_PROTOCOL* ShellFilePath;    // owned: the image's file path on that device
  SCROLLBACK_CONSOLE* Scrollback;
  // The parameters instance found on the image handle at start (a parent shell's), or NULL.
  EFI_SHELL_PARAMETERS_PROTOCOL* ParentParameters;
  LIST_ENTRY DisplacedShells;  // of DISPLACED_SHELL_NODE (shell_protocol.h)
  LIST_ENTRY PipeStack;        // of PIPE_NODE: pipes being run, innermost first
  // Key-notification handles; NULL where nothing was registered.
  VOID* BreakKeyHandles[CONTROL_KEY_REGISTRATIONS];
  VOID* PauseKeyHandles[CONTROL_KEY_REGISTRATIONS];
  // Set by Ctrl+S from the console's notification context; the scroll-back console waits on it
  // and clears it.
  BOOLEAN PauseRequested;
  // Set by Ctrl+C from the notification context, beside the break event: a command that polls
  // the event takes it, and the script running that command must still end on that Ctrl+C.
  // Cleared before every prompt and when a script takes it.
  BOOLEAN BreakPressed;
  // The shell status of the last registered command that ran, so that a nested shell running a
  // command for its caller can end with that command's result.
  UINT32 LastShellStatus;
};

extern SHELL_APP_STATE ShellAppState;

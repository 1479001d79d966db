// The control keys that act while a command runs, without the command reading the keyboard:
// Ctrl+C signals the shell protocol's ExecutionBreak, which long-running commands poll; Ctrl+S
// asks the scroll-back console to pause. Both come from key notifications of the console's
// extended text input; the shell protocol's removal unregisters them (UnregisterControlKeys).
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/simple_text_input_ex.h"

// Registers Ctrl+C in its four forms ("c" and 0x03, each with left and with right Ctrl) into
// ShellAppState.BreakKeyHandles, each only after the one before succeeded; the status of the
// last registration made. Without an extended text input on the console,
// STR_SHELL_NO_TEXT_INPUT_EX and EFI_SUCCESS (the shell runs without control keys); without
// ExecutionBreak EFI_UNSUPPORTED.
EFI_STATUS WatchBreakKeys();
// The same for Ctrl+S into ShellAppState.PauseKeyHandles.
EFI_STATUS WatchPauseKeys();
// The notification function of all eight registrations.
EFI_STATUS EFIAPI OnControlKey(EFI_KEY_DATA* KeyData);

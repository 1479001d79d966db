/*
 * Registers Ctrl+C and Ctrl+S with the console's extended text input and handles them when they
 * arrive. Both Watch functions feed a four-row table to RegisterRows, which gives the same
 * callback for each row and stores the handles in ShellAppState. OnControlKey then tells the keys
 * apart by character, setting BreakPressed and signalling ExecutionBreak, or setting
 * PauseRequested.
 */
#include "Application/Shell/console/break_keys.h"

#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/session/shell_strings.h"
#include "kit/platform_globals.h"
#include "support/shell_layer/message_printing.h"

namespace {

// The valid bit is part of the value because IsExactlyOneCtrl compares the whole shift state, not
// single bits.
constexpr UINT32 LEFT_CTRL = EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED;
constexpr UINT32 RIGHT_CTRL = EFI_SHIFT_STATE_VALID | EFI_RIGHT_CONTROL_PRESSED;
// A control character is the letter's low five bits: 0x63 & 0x1F is 0x03.
constexpr CHAR16 CTRL_C = 0x03;
constexpr CHAR16 CTRL_S = 0x13;

struct CONTROL_KEY_ROW {
  CHAR16 Char;
  UINT32 ShiftState;
};

// Consoles report Ctrl with a letter either as the letter or as its control character, so both
// are registered. The host firmware and U-Boot deliver a typed Ctrl+C as 0x03 with left Ctrl,
// and only a registration of exactly that form fires there.
constexpr CONTROL_KEY_ROW BreakKeys[CONTROL_KEY_REGISTRATIONS] = {
    {u'c', LEFT_CTRL}, {u'c', RIGHT_CTRL}, {CTRL_C, LEFT_CTRL}, {CTRL_C, RIGHT_CTRL}};
constexpr CONTROL_KEY_ROW PauseKeys[CONTROL_KEY_REGISTRATIONS] = {
    {u's', LEFT_CTRL}, {u's', RIGHT_CTRL}, {CTRL_S, LEFT_CTRL}, {CTRL_S, RIGHT_CTRL}};

// The console's extended text input, or NULL after printing STR_SHELL_NO_TEXT_INPUT_EX.
EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* OpenExtendedInput() {
  VOID* found = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(gST->ConsoleInHandle, &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID,
                                  &found, gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
      found == nullptr) {
    PrintHiiMessage(-1, -1, nullptr, STR_SHELL_NO_TEXT_INPUT_EX, ShellAppState.StringPackage);
    return nullptr;
  }
  return static_cast<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*>(found);
}

EFI_STATUS RegisterRows(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* Input,
                        const CONTROL_KEY_ROW (&Rows)[CONTROL_KEY_REGISTRATIONS],
                        VOID* (&Handles)[CONTROL_KEY_REGISTRATIONS]) {
  EFI_STATUS status = EFI_SUCCESS;
  // A failure at i = 2 leaves the first two registrations in place and their handles stored.
  for (UINTN i = 0; i < CONTROL_KEY_REGISTRATIONS && !EFI_ERROR(status); ++i) {
    EFI_KEY_DATA key{};
    key.Key.UnicodeChar = Rows[i].Char;
    key.KeyState.KeyShiftState = Rows[i].ShiftState;
    status = Input->RegisterKeyNotify(Input, &key, OnControlKey, &Handles[i]);
  }
  return status;
}

// Equality rejects further modifiers: Ctrl+Shift, or both Ctrl keys together, matches neither
// value.
BOOLEAN IsExactlyOneCtrl(UINT32 ShiftState) {
  return ShiftState == LEFT_CTRL || ShiftState == RIGHT_CTRL;
}

}  // namespace

EFI_STATUS WatchBreakKeys() {
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* input = OpenExtendedInput();
  if (input == nullptr) return EFI_SUCCESS;
  // Tested after the input, so a console without extended input gives EFI_SUCCESS even when
  // ExecutionBreak is missing.
  if (ShellAppState.ShellProtocol == nullptr ||
      ShellAppState.ShellProtocol->ExecutionBreak == nullptr)
    return EFI_UNSUPPORTED;
  return RegisterRows(input, BreakKeys, ShellAppState.BreakKeyHandles);
}

EFI_STATUS WatchPauseKeys() {
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* input = OpenExtendedInput();
  if (input == nullptr) return EFI_SUCCESS;
  return RegisterRows(input, PauseKeys, ShellAppState.PauseKeyHandles);
}

EFI_STATUS EFIAPI OnControlKey(EFI_KEY_DATA* KeyData) {
  if (KeyData == nullptr || !IsExactlyOneCtrl(KeyData->KeyState.KeyShiftState)) return EFI_SUCCESS;
  const CHAR16 c = KeyData->Key.UnicodeChar;
  if (c == u'c' || c == CTRL_C) {
    EFI_SHELL_PROTOCOL* shell = ShellAppState.ShellProtocol;
    // Leaves before the flag is set, so BreakPressed is not raised without an event to signal.
    if (shell == nullptr || shell->ExecutionBreak == nullptr) return EFI_UNSUPPORTED;
    // Set before the signal, so whatever the event sets running already finds the flag TRUE.
    ShellAppState.BreakPressed = TRUE;
    return gBS->SignalEvent(shell->ExecutionBreak);
  }
  if (c == u's' || c == CTRL_S) ShellAppState.PauseRequested = TRUE;
  return EFI_SUCCESS;
}

// Extended simple text input: keys with their shift and toggle state, and key notification.
#pragma once

#include "uefi/base.h"
#include "uefi/protocol/simple_text_input.h"

// Declares the keyboard interface that reports modifier and lock keys along with each keystroke. A
// caller waits on WaitForKeyEx and then fetches an EFI_KEY_DATA with ReadKeyStrokeEx, or registers
// a callback for a chosen key and keeps the returned handle to unregister it. Both state fields
// carry a valid bit that has to be tested before their other bits mean anything.
inline constexpr EFI_GUID EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID = {
    0xdd9e7534, 0x7762, 0x4698, {0x8c, 0x14, 0xf5, 0x85, 0x17, 0xa6, 0x25, 0xaa}};

typedef UINT8 EFI_KEY_TOGGLE_STATE;

// The toggle byte is followed by three bytes of padding, giving the asserted 4 + 1 + 3 = 8.
struct EFI_KEY_STATE {
  UINT32 KeyShiftState;
  EFI_KEY_TOGGLE_STATE KeyToggleState;
};

struct EFI_KEY_DATA {
  EFI_INPUT_KEY Key;
  EFI_KEY_STATE KeyState;
};

// ---- KeyShiftState bits ----------------------------------------------------------------------
inline constexpr UINT32 EFI_SHIFT_STATE_VALID = 0x80000000;
// This and the following bits count only when EFI_SHIFT_STATE_VALID is set too. Left Control held
// alone reads as 0x80000008, so test with a mask, not by equality with one bit.
inline constexpr UINT32 EFI_RIGHT_SHIFT_PRESSED = 0x00000001;
inline constexpr UINT32 EFI_LEFT_SHIFT_PRESSED = 0x00000002;
inline constexpr UINT32 EFI_RIGHT_CONTROL_PRESSED = 0x00000004;
inline constexpr UINT32 EFI_LEFT_CONTROL_PRESSED = 0x00000008;
inline constexpr UINT32 EFI_RIGHT_ALT_PRESSED = 0x00000010;
inline constexpr UINT32 EFI_LEFT_ALT_PRESSED = 0x00000020;
inline constexpr UINT32 EFI_RIGHT_LOGO_PRESSED = 0x00000040;
inline constexpr UINT32 EFI_LEFT_LOGO_PRESSED = 0x00000080;
inline constexpr UINT32 EFI_MENU_KEY_PRESSED = 0x00000100;
inline constexpr UINT32 EFI_SYS_REQ_PRESSED = 0x00000200;

// ---- KeyToggleState bits ---------------------------------------------------------------------
inline constexpr EFI_KEY_TOGGLE_STATE EFI_TOGGLE_STATE_VALID = 0x80;
// Set through SetState, this asks for partial keystrokes as well: a modifier pressed alone is then
// reported with a zero scan code and character.
inline constexpr EFI_KEY_TOGGLE_STATE EFI_KEY_STATE_EXPOSED = 0x40;
inline constexpr EFI_KEY_TOGGLE_STATE EFI_SCROLL_LOCK_ACTIVE = 0x01;
inline constexpr EFI_KEY_TOGGLE_STATE EFI_NUM_LOCK_ACTIVE = 0x02;
inline constexpr EFI_KEY_TOGGLE_STATE EFI_CAPS_LOCK_ACTIVE = 0x04;

// ---- The protocol ----------------------------------------------------------------------------
struct EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_INPUT_RESET_EX)(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                               BOOLEAN ExtendedVerification);
// Does not wait: with no key pending it returns EFI_NOT_READY.
typedef EFI_STATUS(EFIAPI* EFI_INPUT_READ_KEY_EX)(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                                  EFI_KEY_DATA* KeyData);
// The byte should include EFI_TOGGLE_STATE_VALID; Num Lock and Caps Lock on together are 0x80 |
// 0x02 | 0x04 = 0x86.
typedef EFI_STATUS(EFIAPI* EFI_SET_STATE)(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                          EFI_KEY_TOGGLE_STATE* KeyToggleState);
typedef EFI_STATUS(EFIAPI* EFI_KEY_NOTIFY_FUNCTION)(EFI_KEY_DATA* KeyData);
// KeyData is the pattern to match, not an output. NotifyHandle receives the value that
// UnregisterKeyNotify needs later, so the caller has to store it.
typedef EFI_STATUS(EFIAPI* EFI_REGISTER_KEYSTROKE_NOTIFY)(
    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, EFI_KEY_DATA* KeyData,
    EFI_KEY_NOTIFY_FUNCTION KeyNotificationFunction, VOID** NotifyHandle);
typedef EFI_STATUS(EFIAPI* EFI_UNREGISTER_KEYSTROKE_NOTIFY)(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                                            VOID* NotificationHandle);

struct EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL {
  EFI_INPUT_RESET_EX Reset;
  EFI_INPUT_READ_KEY_EX ReadKeyStrokeEx;
  // An event rather than a function, meant for the boot services' WaitForEvent; the key itself
  // still has to be read afterwards.
  EFI_EVENT WaitForKeyEx;
  EFI_SET_STATE SetState;
  EFI_REGISTER_KEYSTROKE_NOTIFY RegisterKeyNotify;
  EFI_UNREGISTER_KEYSTROKE_NOTIFY UnregisterKeyNotify;
};

static_assert(sizeof(EFI_KEY_STATE) == 8, "EFI_KEY_STATE size");
static_assert(sizeof(EFI_KEY_DATA) == 12, "EFI_KEY_DATA size");
static_assert(__builtin_offsetof(EFI_KEY_DATA, KeyState) == 4, "EFI_KEY_DATA.KeyState");
static_assert(sizeof(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL) == 6 * sizeof(void*),
              "EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL size");

// Simple text input and its extended form: one key queue behind ConIn and ConInEx, key
// notifications, toggle state.
//
// The queue holds keys as the keyboard made them; each reader gives its own form. Keys come
// from the keyboard (console_keyboard.cpp) one at a time, when the queue is empty, so the queue
// rarely holds more than one. The WaitForKey events are wait-type: waiting on one with nothing
// queued counts as the image asking for a key, which is what a headless "wait" waits for.
#include <algorithm>

#include "hostfw/console/console.h"
#include "hostfw/device_path/device_path_nodes.h"
#include "hostfw/memory/memory.h"

namespace hostfw::console {

// ---- Matching and the readers' forms ------------------------------------------------------------

bool KeyMatchesRegistration(const EFI_KEY_DATA& registered, const EFI_KEY_DATA& pressed) {
  if (registered.Key.ScanCode != pressed.Key.ScanCode ||
      registered.Key.UnicodeChar != pressed.Key.UnicodeChar)
    return false;
  UINT32 shift = registered.KeyState.KeyShiftState;
  if ((shift & EFI_SHIFT_STATE_VALID) && shift != pressed.KeyState.KeyShiftState) return false;
  // Whether partial keys are exposed is a setting of the reader, not a property of the key.
  constexpr EFI_KEY_TOGGLE_STATE LOCKS = EFI_TOGGLE_STATE_VALID | EFI_SCROLL_LOCK_ACTIVE |
                                         EFI_NUM_LOCK_ACTIVE | EFI_CAPS_LOCK_ACTIVE;
  EFI_KEY_TOGGLE_STATE toggle = registered.KeyState.KeyToggleState;
  if ((toggle & EFI_TOGGLE_STATE_VALID) &&
      (toggle & LOCKS) != (pressed.KeyState.KeyToggleState & LOCKS))
    return false;
  return true;
}

namespace {

bool WithControl(const EFI_KEY_DATA& key) {
  UINT32 shift = key.KeyState.KeyShiftState;
  return key.Key.ScanCode == SCAN_NULL && (shift & EFI_SHIFT_STATE_VALID) &&
         (shift & (EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_CONTROL_PRESSED));
}

}  // namespace

EFI_KEY_DATA ExtendedKey(const EFI_KEY_DATA& key) {
  EFI_KEY_DATA extended = key;
  CHAR16& ch = extended.Key.UnicodeChar;
  if (WithControl(key) && ch >= 1 && ch <= 26) ch = CHAR16(u'a' + ch - 1);
  return extended;
}

EFI_INPUT_KEY PlainKey(const EFI_KEY_DATA& key) {
  EFI_INPUT_KEY plain = key.Key;
  CHAR16& ch = plain.UnicodeChar;
  if (WithControl(key)) {
    if (ch >= u'a' && ch <= u'z') ch = CHAR16(ch - u'a' + 1);
    else if (ch >= u'A' && ch <= u'Z') ch = CHAR16(ch - u'A' + 1);
  }
  return plain;
}

// ---- The queue and the notifications ---------------------------------------------------------

KEY_INPUT::KEY_INPUT(NOTIFY_CALL call) : call(std::move(call)) {}

void KEY_INPUT::Deliver(const EFI_KEY_DATA& key) {
  queue.push_back(key);
  std::vector<uint64_t> due;
  for (const REGISTRATION& registration : registrations)
    if (KeyMatchesRegistration(registration.key, key)) due.push_back(registration.serial);
  for (uint64_t serial : due) {
    REGISTRATION* registration = Find(serial);
    if (!registration) continue;  // removed by a notification that ran before it
    EFI_KEY_DATA copy = key;
    if (call)
      call(registration->function, &copy);
    else
      registration->function(&copy);
  }
}

bool KEY_INPUT::Take(EFI_KEY_DATA* key) {
  if (queue.empty()) return false;
  *key = queue.front();
  queue.pop_front();
  return true;
}

KEY_INPUT::REGISTRATION* KEY_INPUT::Find(uint64_t serial) {
  for (REGISTRATION& registration : registrations)
    if (registration.serial == serial) return &registration;
  return nullptr;
}

VOID* KEY_INPUT::Register(const EFI_KEY_DATA& key, EFI_KEY_NOTIFY_FUNCTION function) {
  for (REGISTRATION& registration : registrations)
    if (registration.function == function &&
        registration.key.Key.ScanCode == key.Key.ScanCode &&
        registration.key.Key.UnicodeChar == key.Key.UnicodeChar &&
        registration.key.KeyState.KeyShiftState == key.KeyState.KeyShiftState &&
        registration.key.KeyState.KeyToggleState == key.KeyState.KeyToggleState)
      return &registration;
  registrations.push_back({key, function, next_serial++});
  return &registrations.back();
}

bool KEY_INPUT::Unregister(VOID* handle) {
  auto found = std::find_if(registrations.begin(), registrations.end(),
                            [handle](const REGISTRATION& r) { return &r == handle; });
  if (found == registrations.end()) return false;
  registrations.erase(found);
  return true;
}

namespace {

// Notify functions run at TPL_NOTIFY, as a keyboard driver's would.
void CallNotifyAtNotifyTpl(EFI_KEY_NOTIFY_FUNCTION function, EFI_KEY_DATA* key) {
  if (CurrentTpl() >= TPL_NOTIFY) {
    function(key);
    return;
  }
  EFI_TPL old = BootServices.RaiseTPL(TPL_NOTIFY);
  function(key);
  BootServices.RestoreTPL(old);
}

struct TEXT_INPUT_RECORD {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL Protocol;
};
struct TEXT_INPUT_EX_RECORD {
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL Protocol;
};

struct INPUT_STATE {
  KEY_INPUT keys{CallNotifyAtNotifyTpl};
  EFI_KEY_TOGGLE_STATE toggles = 0;
  uint64_t key_polls = 0;
  EFI_EVENT wait_events[2] = {};  // WaitForKey, WaitForKeyEx
  FRONT_END* front_end = nullptr;
  bool clearing_signals = false;
};
INPUT_STATE Input;

void NoteKeyPoll() {
  ++Input.key_polls;
  Input.front_end->InputWanted();
}

// A WaitForKey event stays signalled only while a key is queued, as on U-Boot: CheckEvent on a
// signalled event is the one service that clears it.
void ClearStaleSignals() {
  if (!Input.keys.Empty()) return;
  Input.clearing_signals = true;
  for (EFI_EVENT event : Input.wait_events)
    if (event) BootServices.CheckEvent(event);
  Input.clearing_signals = false;
}

VOID EFIAPI WaitForKeyNotify(EFI_EVENT Event, VOID* Context) {
  if (Input.clearing_signals) return;
  if (!Input.keys.Empty())
    BootServices.SignalEvent(Event);
  else
    NoteKeyPoll();
}

// The next key for a reader. Partial keys (no character, no scan code: a shift key alone) go to
// an extended reader that asked for them with EFI_KEY_STATE_EXPOSED; others never see them.
bool TakeKey(EFI_KEY_DATA* key, bool extended) {
  if (Input.keys.Empty()) {
    NoteKeyPoll();
    PollInputSources();
  }
  bool found = false;
  while (!found && Input.keys.Take(key)) {
    bool partial = key->Key.ScanCode == SCAN_NULL && key->Key.UnicodeChar == CHAR_NULL;
    found = !partial || (extended && (Input.toggles & EFI_KEY_STATE_EXPOSED));
  }
  ClearStaleSignals();
  return found;
}

EFI_STATUS EFIAPI InputReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN ExtendedVerification) {
  // Only what reached the queue goes: keys typed ahead of the image stay with the keyboard.
  Input.keys.Clear();
  ClearStaleSignals();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* Key) {
  if (!Key) return EFI_INVALID_PARAMETER;
  EFI_KEY_DATA key;
  if (!TakeKey(&key, false)) return EFI_NOT_READY;
  *Key = PlainKey(key);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InputResetEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                               BOOLEAN ExtendedVerification) {
  return InputReset(nullptr, ExtendedVerification);
}

EFI_STATUS EFIAPI ReadKeyStrokeEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, EFI_KEY_DATA* KeyData) {
  if (!KeyData) return EFI_INVALID_PARAMETER;
  EFI_KEY_DATA key;
  if (!TakeKey(&key, true)) return EFI_NOT_READY;
  *KeyData = ExtendedKey(key);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetState(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                           EFI_KEY_TOGGLE_STATE* KeyToggleState) {
  if (!KeyToggleState) return EFI_INVALID_PARAMETER;
  if (!(*KeyToggleState & EFI_TOGGLE_STATE_VALID)) return EFI_UNSUPPORTED;
  Input.toggles = *KeyToggleState & (EFI_SCROLL_LOCK_ACTIVE | EFI_NUM_LOCK_ACTIVE |
                                     EFI_CAPS_LOCK_ACTIVE | EFI_KEY_STATE_EXPOSED);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RegisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, EFI_KEY_DATA* KeyData,
                                    EFI_KEY_NOTIFY_FUNCTION KeyNotificationFunction,
                                    VOID** NotifyHandle) {
  if (!KeyData || !KeyNotificationFunction || !NotifyHandle) return EFI_INVALID_PARAMETER;
  *NotifyHandle = Input.keys.Register(*KeyData, KeyNotificationFunction);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UnregisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                      VOID* NotificationHandle) {
  return Input.keys.Unregister(NotificationHandle) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_EVENT NewWaitEvent() {
  EFI_EVENT event = nullptr;
  if (EFI_ERROR(BootServices.CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitForKeyNotify, nullptr,
                                         &event)))
    FailSetup("cannot create the console's WaitForKey event");
  return event;
}

}  // namespace

void InstallTextInput(const CONSOLE_SETTINGS& settings, FRONT_END* front_end) {
  Input.front_end = front_end;
  auto* in = static_cast<TEXT_INPUT_RECORD*>(ArenaAllocateZeroed(sizeof(TEXT_INPUT_RECORD)));
  if (!in) FailSetup("out of firmware memory for the console");
  Input.wait_events[0] = NewWaitEvent();
  in->Protocol = {InputReset, ReadKeyStroke, Input.wait_events[0]};
  TEXT_INPUT_EX_RECORD* in_ex = nullptr;
  if (settings.text_input_ex) {
    in_ex = static_cast<TEXT_INPUT_EX_RECORD*>(ArenaAllocateZeroed(sizeof(TEXT_INPUT_EX_RECORD)));
    if (!in_ex) FailSetup("out of firmware memory for the console");
    Input.wait_events[1] = NewWaitEvent();
    in_ex->Protocol = {InputResetEx, ReadKeyStrokeEx,   Input.wait_events[1],
                       SetState,     RegisterKeyNotify, UnregisterKeyNotify};
  }

  // A PS/2 keyboard behind the LPC bridge.
  EFI_DEVICE_PATH_PROTOCOL* path = FirmwareDevicePath(
      Concat({PciRootNode(), PciNode(0x1F, 0x00), AcpiNode(EISA_PNP_ID(0x0303), 0), EndNode()}));
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status =
      settings.text_input_ex
          ? BootServices.InstallMultipleProtocolInterfaces(
                &handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, path,
                &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, &in->Protocol,
                &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &in_ex->Protocol, nullptr)
          : BootServices.InstallMultipleProtocolInterfaces(
                &handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, path,
                &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, &in->Protocol, nullptr);
  if (EFI_ERROR(status)) FailSetup("cannot install the console input");
  SystemTable.ConsoleInHandle = handle;
  SystemTable.ConIn = &in->Protocol;
}

bool KeyQueueEmpty() { return Input.keys.Empty(); }

void DeliverKey(const EFI_KEY_DATA& key) {
  // U-Boot reports no toggle state; once an image set one, keys carry it.
  EFI_KEY_DATA stamped = key;
  if (stamped.KeyState.KeyToggleState == 0 && Input.toggles)
    stamped.KeyState.KeyToggleState = EFI_TOGGLE_STATE_VALID | Input.toggles;
  Input.keys.Deliver(stamped);
  if (Input.keys.Empty()) return;  // a notify function read it already
  for (EFI_EVENT event : Input.wait_events)
    if (event) BootServices.SignalEvent(event);
}

uint64_t KeyPolls() { return Input.key_polls; }

}  // namespace hostfw::console

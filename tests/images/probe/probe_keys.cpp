// Keyboard input: key notifications for Ctrl+C in both of its forms (the control character, and
// the letter with a Ctrl shift state), whether a notified key is also queued, and what the plain
// and the extended readers return for it. Needs keys: Ctrl+C and x, twice.
#include "kit/platform_globals.h"
#include "kit/print/console_print.h"
#include "tests/images/probe/probe.h"

namespace {

constexpr const CHAR16* AREA = u"keys";
constexpr UINT64 KEY_WAIT_100NS = 20ull * 10000000ull;  // 20 s for each round of keys

UINTN ControlCharNotified = 0;
UINTN CtrlLetterNotified = 0;

EFI_STATUS EFIAPI OnControlChar(EFI_KEY_DATA*) {
  ++ControlCharNotified;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OnCtrlLetter(EFI_KEY_DATA*) {
  ++CtrlLetterNotified;
  return EFI_SUCCESS;
}

VOID ReportNotified(const CHAR16* Name) {
  Fact(AREA, Name, u"control_char=%u ctrl_letter=%u", ControlCharNotified, CtrlLetterNotified);
}

// Waits for the key event or the round's timer; FALSE when the timer came first.
bool WaitForKeyOrTimer(EFI_EVENT KeyEvent, EFI_EVENT Timer) {
  EFI_EVENT events[2] = {KeyEvent, Timer};
  UINTN index = 1;
  if (EFI_ERROR(gBS->WaitForEvent(2, events, &index))) return false;
  return index == 0;
}

// One round: the first key read after a wait, then the next one, each as a fact.
template <typename READ>
VOID ReadRound(EFI_EVENT KeyEvent, const CHAR16* FirstName, const CHAR16* SecondName,
               const CHAR16* NotifiedName, READ&& Read) {
  EFI_EVENT timer = nullptr;
  if (EFI_ERROR(gBS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer))) return;
  gBS->SetTimer(timer, TimerRelative, KEY_WAIT_100NS);
  const CHAR16* names[2] = {FirstName, SecondName};
  for (const CHAR16* name : names) {
    CHAR16 value[96];
    EFI_STATUS status = EFI_NOT_READY;
    while (status == EFI_NOT_READY) {
      status = Read(value, sizeof(value));
      if (status == EFI_NOT_READY && !WaitForKeyOrTimer(KeyEvent, timer)) break;
    }
    if (status == EFI_NOT_READY)
      Fact(AREA, name, u"timeout");
    else if (EFI_ERROR(status))
      Fact(AREA, name, u"%r", status);
    else
      Fact(AREA, name, u"%s", value);
    if (name == FirstName) ReportNotified(NotifiedName);
  }
  gBS->CloseEvent(timer);
}

}  // namespace

VOID ProbeKeys() {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* in = gST->ConIn;
  VOID* found = nullptr;
  gBS->HandleProtocol(gST->ConsoleInHandle, &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &found);
  auto* in_ex = static_cast<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*>(found);
  Fact(AREA, u"input_ex", u"%s", YesNo(in_ex != nullptr));
  if (in == nullptr || in_ex == nullptr) return;

  // Registered before the first look at the keyboard: keys typed ahead may arrive with it.
  EFI_KEY_DATA control_char = {{SCAN_NULL, 0x03}, {0, 0}};
  EFI_KEY_DATA ctrl_letter = {{SCAN_NULL, u'c'},
                              {EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED, 0}};
  VOID* control_char_handle = nullptr;
  VOID* ctrl_letter_handle = nullptr;
  Fact(AREA, u"register_control_char", u"%r",
       in_ex->RegisterKeyNotify(in_ex, &control_char, OnControlChar, &control_char_handle));
  Fact(AREA, u"register_ctrl_letter", u"%r",
       in_ex->RegisterKeyNotify(in_ex, &ctrl_letter, OnCtrlLetter, &ctrl_letter_handle));

  EFI_INPUT_KEY key = {0, 0};
  Fact(AREA, u"read_empty", u"%r", in->ReadKeyStroke(in, &key));

  PrintToConsole(u"probe: press Ctrl+C then x\n");
  ReadRound(in_ex->WaitForKeyEx, u"ex_first", u"ex_second", u"notified_after_ex_first",
            [&](CHAR16* Value, UINTN Size) {
              EFI_KEY_DATA data = {};
              EFI_STATUS status = in_ex->ReadKeyStrokeEx(in_ex, &data);
              if (!EFI_ERROR(status))
                FormatWide(Value, Size, u"char=0x%04X scan=0x%04X shift=0x%08X toggle=0x%02X",
                           UINT32(data.Key.UnicodeChar), UINT32(data.Key.ScanCode),
                           data.KeyState.KeyShiftState, UINT32(data.KeyState.KeyToggleState));
              return status;
            });
  ReportNotified(u"notified_after_ex_round");

  PrintToConsole(u"probe: press Ctrl+C again then x\n");
  ReadRound(in->WaitForKey, u"simple_first", u"simple_second", u"notified_after_simple_first",
            [&](CHAR16* Value, UINTN Size) {
              EFI_INPUT_KEY read = {0, 0};
              EFI_STATUS status = in->ReadKeyStroke(in, &read);
              if (!EFI_ERROR(status))
                FormatWide(Value, Size, u"char=0x%04X scan=0x%04X", UINT32(read.UnicodeChar),
                           UINT32(read.ScanCode));
              return status;
            });
  ReportNotified(u"notified_after_simple_round");

  Fact(AREA, u"unregister_control_char", u"%r",
       in_ex->UnregisterKeyNotify(in_ex, control_char_handle));
  Fact(AREA, u"unregister_ctrl_letter", u"%r",
       in_ex->UnregisterKeyNotify(in_ex, ctrl_letter_handle));
  Fact(AREA, u"unregister_again", u"%r", in_ex->UnregisterKeyNotify(in_ex, ctrl_letter_handle));
}

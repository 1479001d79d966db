// Simple pointer: a PS/2 mouse whose moves come from the headless "pointer:" commands.
//
// Moves add up until GetState reads them; GetState without a move since the last read is
// EFI_NOT_READY. WaitForInput is a wait-type event, signalled while a move is waiting.
#include <algorithm>
#include <cstdint>

#include "hostfw/console/console.h"
#include "hostfw/device_path/device_path_nodes.h"
#include "hostfw/memory/memory.h"

namespace hostfw::console {
namespace {

// Counts per millimetre on both axes, no wheel.
constexpr UINT64 RESOLUTION = 8;

// Both parts sit in one arena allocation because Protocol.Mode points at the Mode beside it, so
// they must live equally long.
struct POINTER_RECORD {
  EFI_SIMPLE_POINTER_PROTOCOL Protocol;
  EFI_SIMPLE_POINTER_MODE Mode;
};

// What has gathered since the last successful GetState: summed movement and the latest buttons.
// The pending values count as news only while changed is set.
struct POINTER_STATE {
  POINTER_RECORD* record = nullptr;
  EFI_SIMPLE_POINTER_STATE pending{};
  bool changed = false;
  // Set only around the CheckEvent call in ClearStaleSignal, to keep WaitForInputNotify quiet
  // during it.
  bool clearing_signal = false;
};
POINTER_STATE Pointer;

// The sum is formed in 64 bits and then clamped, so 2147483647 plus 1 stays 2147483647 instead of
// overflowing.
INT32 AddSaturating(INT32 total, INT32 step) {
  int64_t sum = int64_t(total) + step;
  return INT32(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// CheckEvent is called for its side effect: it clears the event if it is signalled. If it is not,
// the check runs the notify function, which clearing_signal holds back from signalling.
void ClearStaleSignal() {
  Pointer.clearing_signal = true;
  BootServices.CheckEvent(Pointer.record->Protocol.WaitForInput);
  Pointer.clearing_signal = false;
}

// Runs when an image checks or waits on the unsignalled event. A wait consumes the signal but not
// the move, so a second wait without a GetState between them is signalled again from here.
VOID EFIAPI WaitForInputNotify(EFI_EVENT Event, VOID* Context) {
  if (!Pointer.clearing_signal && Pointer.changed) BootServices.SignalEvent(Event);
}

// Forgets the button state as well as the unread movement; ExtendedVerification makes no
// difference.
EFI_STATUS EFIAPI PointerReset(EFI_SIMPLE_POINTER_PROTOCOL* This, BOOLEAN ExtendedVerification) {
  Pointer.pending = {};
  Pointer.changed = false;
  ClearStaleSignal();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetState(EFI_SIMPLE_POINTER_PROTOCOL* This, EFI_SIMPLE_POINTER_STATE* State) {
  if (!State) return EFI_INVALID_PARAMETER;
  // Polling here lets a caller that loops on GetState, without ever waiting on the event, receive
  // new moves.
  if (!Pointer.changed) PollInputSources();
  if (!Pointer.changed) return EFI_NOT_READY;
  *State = Pointer.pending;
  // Movement is relative and used up by the read; the buttons are states and stay as they were
  // last reported.
  Pointer.pending.RelativeMovementX = Pointer.pending.RelativeMovementY = 0;
  Pointer.pending.RelativeMovementZ = 0;
  Pointer.changed = false;
  ClearStaleSignal();
  return EFI_SUCCESS;
}

}  // namespace

void InstallSimplePointer() {
  auto* record = static_cast<POINTER_RECORD*>(ArenaAllocateZeroed(sizeof(POINTER_RECORD)));
  if (!record) FailSetup("out of firmware memory for the pointer");
  EFI_EVENT wait_for_input = nullptr;
  if (EFI_ERROR(BootServices.CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitForInputNotify, nullptr,
                                         &wait_for_input)))
    FailSetup("cannot create the pointer's WaitForInput event");
  record->Mode = {RESOLUTION, RESOLUTION, 0, TRUE, TRUE};
  record->Protocol = {PointerReset, GetState, wait_for_input, &record->Mode};
  // Set before the protocol is published, since Reset and GetState reach the event through it.
  Pointer.record = record;

  // A PS/2 mouse beside the keyboard, behind the LPC bridge.
  EFI_DEVICE_PATH_PROTOCOL* path = FirmwareDevicePath(
      Concat({PciRootNode(), PciNode(0x1F, 0x00), AcpiNode(EISA_PNP_ID(0x0F03), 0), EndNode()}));
  EFI_HANDLE handle = nullptr;
  if (EFI_ERROR(BootServices.InstallMultipleProtocolInterfaces(
          &handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, path, &EFI_SIMPLE_POINTER_PROTOCOL_GUID,
          &record->Protocol, nullptr)))
    FailSetup("cannot install the pointer");
}

// Moves that come before the pointer is installed are dropped.
void MovePointer(const POINTER_MOVE& move) {
  if (!Pointer.record) return;
  EFI_SIMPLE_POINTER_STATE& state = Pointer.pending;
  state.RelativeMovementX = AddSaturating(state.RelativeMovementX, move.dx);
  state.RelativeMovementY = AddSaturating(state.RelativeMovementY, move.dy);
  state.LeftButton = move.left;
  state.RightButton = move.right;
  Pointer.changed = true;
  BootServices.SignalEvent(Pointer.record->Protocol.WaitForInput);
}

}  // namespace hostfw::console

// What the event services (events.cpp) and the clock and waiting services (event_wait.cpp) share.
// Private to those two files (and their unit tests).
#pragma once

#include <cstdint>

#include "hostfw/firmware.h"

namespace hostfw::events {

// Event handle values: from EVENT_HANDLE_FIRST in steps of EVENT_HANDLE_STEP up to the last that
// fits in a pointer, far from NULL and from small integers; after the last, the first again.
inline constexpr uintptr_t EVENT_HANDLE_FIRST = 0x7E000010;
inline constexpr uintptr_t EVENT_HANDLE_STEP = 16;
inline constexpr uintptr_t EVENT_HANDLE_LAST =
    EVENT_HANDLE_FIRST + (UINTPTR_MAX - EVENT_HANDLE_FIRST) / EVENT_HANDLE_STEP * EVENT_HANDLE_STEP;
// The value the next CreateEvent tries first (one of the values above): lets the unit tests reach
// the end of the values without creating 2^28 events.
void SetNextHandleValue(uintptr_t value);

// Clock ticks of a periodic timer set with a period of 0, and of a relative timer of 0.
inline constexpr uint64_t TIMER_TICK_NS = 10'000'000;

enum CHECK_RESULT { EVENT_SIGNALLED, EVENT_NOT_SIGNALLED, EVENT_INVALID };

// The state of a wait-type or plain event, as CheckEvent sees it: runs the notify function of
// a wait-type event that is not signalled yet, and clears the signal it reports.
CHECK_RESULT TestAndClear(EFI_EVENT event);
// Whether `event` is open and of the signal-notify kind (which nobody may wait on).
bool IsOpen(EFI_EVENT event);
bool IsNotifySignal(EFI_EVENT event);
// Whether `event` has a timer set that has not expired (or is periodic).
bool HasPendingTimer(EFI_EVENT event);

// Signals every timer whose time has come (earliest first), unless the TPL blocks timers;
// returns how many fired. Runs the notify functions that become due.
unsigned FireDueTimers();
// The earliest deadline of any pending timer; false when none is set.
bool NextTimerDeadline(uint64_t* deadline);

// Moves the virtual clock forward to `time` (never back).
void AdvanceVirtualClock(uint64_t time);
// Ends the run as a reset would when an armed watchdog has expired.
void CheckWatchdog();

// Starts the clock from the machine's "clock" section, forgets the input sources and the
// watchdog, and fills Stall, SetWatchdogTimer, WaitForEvent and GetNextMonotonicCount
// (event_wait.cpp).
void InstallWaitServices(const Machine& machine);

}  // namespace hostfw::events

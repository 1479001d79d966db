// What the event services (events.cpp) and the clock and waiting services (event_wait.cpp) share.
// Private to those two files.
#pragma once

#include <cstdint>

#include "hostfw/firmware.h"

namespace hostfw::events {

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

// The clock and waiting: ClockNow, input sources, WaitForEvent, Stall, the watchdog and the
// monotonic count.
//
// One clock serves the whole firmware. Interactive runs use real time. Headless runs (and
// --virtual-clock) use a virtual clock that moves only when the image stalls or when a wait can
// be ended by nothing but a timer: then it jumps to the earliest deadline, so a test never sleeps
// and every run of it sees the same times.
//
// Waits end the run when nothing can end them any more: every input source has ended and no
// timer is pending. A periodic timer that some other party set does not keep such a wait alive
// for ever: once input has ended, a wait none of whose events has a timer of its own gets a
// bounded number of timer expiries (and of clock time) to be satisfied, then the run ends.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "hostfw/events/event_records.h"
#include "hostfw/machine.h"

namespace hostfw {
namespace {

constexpr uint64_t NS_PER_US = 1000;
constexpr uint64_t NS_PER_MS = 1'000'000;
constexpr uint64_t NS_PER_S = 1'000'000'000;

// Bounds for a wait after input ended whose events have no timer of their own.
constexpr uint64_t ENDED_WAIT_TIME_LIMIT_NS = 60 * NS_PER_S;
constexpr unsigned ENDED_WAIT_EXPIRY_LIMIT = 1000;
// Rounds of a virtual-clock wait in which sources that have not ended produce nothing and no
// timer is pending; past it the sources are taken as stuck.
constexpr unsigned IDLE_ROUND_LIMIT = 1'000'000;
// A real-clock wait sleeps at most this long between two looks at the sources.
constexpr uint64_t REAL_SLEEP_SLICE_NS = 10 * NS_PER_MS;
// How long a real-clock wait with no timer lets the sources block before looking again.
constexpr uint64_t REAL_IDLE_SLICE_NS = 500 * NS_PER_MS;
// Before the virtual clock jumps ahead, input that has not ended gets this much real time to
// arrive: a script's next key may still be in the pipe, and typed keys come before a timeout.
constexpr uint64_t INPUT_GRACE_NS = 2 * NS_PER_S;

constexpr const char* VIRTUAL_START = "2025-01-01T00:00:00";
// Settings of the "clock" section that the time services read (time.cpp).
constexpr std::string_view TIME_CLOCK_SETTINGS[] = {
    "frozen", "keep_zone", "zone", "daylight", "fail_get_time", "set_time_unsupported"};

struct CLOCK {
  bool is_virtual = false;
  uint64_t virtual_now = 0;
  std::chrono::steady_clock::time_point real_start = std::chrono::steady_clock::now();
  int64_t start_seconds = 0;
};

struct WAIT_STATE {
  CLOCK clock;
  std::vector<InputSource> sources;
  bool polling = false;
  bool watchdog_armed = false;
  uint64_t watchdog_deadline = 0;
  uint64_t monotonic_count = 1;
};
WAIT_STATE Wait;

uint64_t RealNs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - Wait.clock.real_start)
                      .count());
}

// ---- Calendar ----------------------------------------------------------------------------------

int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  unsigned year_of_era = unsigned(year - era * 400);
  unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + int64_t(day_of_era) - 719468;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int64_t CalendarSeconds(int year, int month, int day, int hour, int minute, int second) {
  return DaysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 +
         second;
}

// "YYYY-MM-DDTHH:MM:SS" within the years EFI_TIME can hold: digits exactly where the form has
// them, so " 1", "+1" and "-0" are no month.
bool ParseStart(const std::string& text, int64_t* seconds) {
  constexpr std::string_view FORM = "dddd-dd-ddTdd:dd:dd";
  if (text.size() != FORM.size()) return false;
  for (size_t i = 0; i < FORM.size(); ++i)
    if (FORM[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != FORM[i]) return false;
  auto field = [&](size_t at, size_t digits) {
    int value = 0;
    for (size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  int year = field(0, 4), month = field(5, 2), day = field(8, 2), hour = field(11, 2),
      minute = field(14, 2), second = field(17, 2);
  constexpr int DAYS_IN_MONTH[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1900 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59 || day < 1)
    return false;
  int month_days = DAYS_IN_MONTH[month - 1] + (month == 2 && IsLeap(year));
  if (day > month_days) return false;
  *seconds = CalendarSeconds(year, month, day, hour, minute, second);
  return true;
}

// ---- Input sources -----------------------------------------------------------------------------

bool AllSourcesEnded() {
  return std::all_of(Wait.sources.begin(), Wait.sources.end(),
                     [](const InputSource& source) { return source.ended(); });
}

// Polls every source that has not ended: first without blocking, then, when none produced
// anything, letting them block for up to `budget_ns` of real time in all. Not re-entered: a
// source whose events run notify functions that poll again is not asked twice at once.
bool PollSources(uint64_t budget_ns) {
  if (Wait.polling) return false;
  Wait.polling = true;
  bool produced = false;
  for (size_t i = 0; i < Wait.sources.size(); ++i)
    if (!Wait.sources[i].ended() && Wait.sources[i].poll(0)) produced = true;
  if (!produced && budget_ns > 0) {
    uint64_t start = RealNs();
    for (size_t i = 0; i < Wait.sources.size() && !produced; ++i) {
      uint64_t used = RealNs() - start;
      if (used >= budget_ns) break;
      if (!Wait.sources[i].ended() && Wait.sources[i].poll(budget_ns - used)) produced = true;
    }
  }
  Wait.polling = false;
  return produced;
}

// Real clock: lets the sources block for up to `budget_ns`, then sleeps a little of what is
// left if they returned early.
void WaitReal(uint64_t budget_ns) {
  uint64_t start = RealNs();
  if (PollSources(budget_ns)) return;
  uint64_t used = RealNs() - start;
  if (used >= budget_ns) return;
  uint64_t sleep_ns = std::min(budget_ns - used, REAL_SLEEP_SLICE_NS);
  struct timespec pause = {time_t(sleep_ns / NS_PER_S), long(sleep_ns % NS_PER_S)};
  nanosleep(&pause, nullptr);
}

[[noreturn]] void InputEnded() {
  std::fprintf(stderr, "uefi-host: input ended while the image waited for it\n");
  EndRun(EXIT_INPUT_ENDED);
}

bool AnyHasOwnTimer(UINTN count, const EFI_EVENT* list) {
  for (UINTN i = 0; i < count; ++i)
    if (events::HasPendingTimer(list[i])) return true;
  return false;
}

// ---- Services --------------------------------------------------------------------------------

EFI_STATUS EFIAPI WaitForEventService(UINTN NumberOfEvents, EFI_EVENT* Event, UINTN* Index) {
  if (NumberOfEvents == 0 || !Event || !Index) return EFI_INVALID_PARAMETER;
  if (CurrentTpl() != TPL_APPLICATION) return EFI_UNSUPPORTED;
  for (UINTN i = 0; i < NumberOfEvents; ++i) {
    if (!events::IsOpen(Event[i]) || events::IsNotifySignal(Event[i])) {
      *Index = i;
      return EFI_INVALID_PARAMETER;
    }
  }

  bool watching = false;  // input has ended and only other parties' timers are pending
  uint64_t watch_since = 0;
  unsigned watch_expiries = 0;
  unsigned idle_rounds = 0;
  for (;;) {
    for (UINTN i = 0; i < NumberOfEvents; ++i) {
      events::CHECK_RESULT result = events::TestAndClear(Event[i]);
      if (result == events::EVENT_NOT_SIGNALLED) continue;
      *Index = i;
      return result == events::EVENT_SIGNALLED ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
    }
    if (PollSources(0)) {
      idle_rounds = 0;
      continue;
    }
    unsigned fired = events::FireDueTimers();
    if (watching) watch_expiries += fired;
    if (fired) continue;
    events::CheckWatchdog();

    uint64_t next = 0;
    bool timer_pending = events::NextTimerDeadline(&next);
    if (AllSourcesEnded()) {
      if (!timer_pending) InputEnded();
      if (!AnyHasOwnTimer(NumberOfEvents, Event)) {
        if (!watching) {
          watching = true;
          watch_since = ClockNow();
        }
        if (ClockNow() - watch_since > ENDED_WAIT_TIME_LIMIT_NS ||
            watch_expiries > ENDED_WAIT_EXPIRY_LIMIT)
          InputEnded();
      }
    }

    if (Wait.clock.is_virtual) {
      if (timer_pending) {
        if (!AllSourcesEnded() && PollSources(INPUT_GRACE_NS)) {
          idle_rounds = 0;
          continue;
        }
        events::AdvanceVirtualClock(next);
        continue;
      }
      // Only input can end this wait: let the sources block for it.
      if (PollSources(UINT64_MAX)) {
        idle_rounds = 0;
      } else if (++idle_rounds > IDLE_ROUND_LIMIT) {
        InputEnded();
      }
      continue;
    }
    uint64_t now = ClockNow();
    WaitReal(timer_pending ? (next > now ? next - now : 0) : REAL_IDLE_SLICE_NS);
  }
}

EFI_STATUS EFIAPI StallService(UINTN Microseconds) {
  uint64_t end = ClockNow() + uint64_t(Microseconds) * NS_PER_US;
  for (;;) {
    PollSources(0);
    events::FireDueTimers();
    events::CheckWatchdog();
    uint64_t now = ClockNow();
    if (now >= end) return EFI_SUCCESS;
    uint64_t next = 0;
    bool timer_due =
        CurrentTpl() < TPL_HIGH_LEVEL && events::NextTimerDeadline(&next) && next < end;
    uint64_t until = timer_due ? std::max(next, now) : end;
    if (Wait.clock.is_virtual) {
      if (!AllSourcesEnded() && PollSources(INPUT_GRACE_NS)) continue;
      events::AdvanceVirtualClock(until);
    } else {
      WaitReal(until - now);
    }
  }
}

EFI_STATUS EFIAPI SetWatchdogTimerService(UINTN Timeout, UINT64 WatchdogCode, UINTN DataSize,
                                          const CHAR16* WatchdogData) {
  Wait.watchdog_armed = Timeout != 0;
  Wait.watchdog_deadline = ClockNow() + uint64_t(Timeout) * NS_PER_S;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetNextMonotonicCountService(UINT64* Count) {
  if (!Count) return EFI_INVALID_PARAMETER;
  WriteUnaligned<uint64_t>(Count, Wait.monotonic_count++);
  return EFI_SUCCESS;
}

}  // namespace

// ---- Shared with the event services --------------------------------------------------------

namespace events {

void AdvanceVirtualClock(uint64_t time) {
  if (Wait.clock.is_virtual && time > Wait.clock.virtual_now) Wait.clock.virtual_now = time;
}

void CheckWatchdog() {
  if (!Wait.watchdog_armed || ClockNow() < Wait.watchdog_deadline) return;
  Wait.watchdog_armed = false;
  std::fprintf(stderr, "uefi-host: watchdog timer expired\n");
  EndRun(int(EXIT_RESET_BASE) + int(EfiResetCold));
}

void InstallWaitServices(const Machine& machine) {
  bool virtual_setting = false;
  bool start_given = false;
  std::string start_text;
  if (machine.is_object() && machine.contains("clock")) {
    const Machine& section = machine["clock"];
    if (!section.is_object()) FailSetup("machine: \"clock\" must be an object");
    for (const auto& [key, value] : section.items()) {
      if (key == "start") {
        if (!value.is_string()) FailSetup("machine: clock.start must be a text");
        start_text = value.get<std::string>();
        start_given = true;
      } else if (key == "virtual") {
        if (!value.is_boolean()) FailSetup("machine: clock.virtual must be true or false");
        virtual_setting = value.get<bool>();
      } else if (std::find(std::begin(TIME_CLOCK_SETTINGS), std::end(TIME_CLOCK_SETTINGS), key) ==
                 std::end(TIME_CLOCK_SETTINGS)) {
        FailSetup("machine: unknown clock setting " + Quote(key));
      }
    }
  }
  CLOCK clock;
  clock.is_virtual = Options().virtual_clock || Options().headless || virtual_setting;
  if (start_given) {
    if (!ParseStart(start_text, &clock.start_seconds))
      FailSetup("machine: clock.start must be a time like \"" + std::string(VIRTUAL_START) +
                "\", not " + Quote(start_text));
  } else if (clock.is_virtual) {
    ParseStart(VIRTUAL_START, &clock.start_seconds);
  } else {
    clock.start_seconds = int64_t(time(nullptr));  // UTC, as QEMU's real-time clock gives it
  }
  Wait = WAIT_STATE{};
  Wait.clock = clock;
  BootServices.WaitForEvent = WaitForEventService;
  BootServices.Stall = StallService;
  BootServices.SetWatchdogTimer = SetWatchdogTimerService;
  BootServices.GetNextMonotonicCount = GetNextMonotonicCountService;
}

}  // namespace events

uint64_t ClockNow() { return Wait.clock.is_virtual ? Wait.clock.virtual_now : RealNs(); }
bool ClockIsVirtual() { return Wait.clock.is_virtual; }
int64_t ClockStartSeconds() { return Wait.clock.start_seconds; }

void AddInputSource(InputSource source) { Wait.sources.push_back(std::move(source)); }

void PollInputSources() { PollSources(0); }

}  // namespace hostfw

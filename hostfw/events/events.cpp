// Event services, timers and the task priority level.
//
// Events are records behind opaque handle values that are reused only once every other value has
// been handed out, so a closed event handed in again is refused rather than taken for a newer
// one. A 32-bit host runs through its values after some 10^8 events; the values then start again
// from the first, past any still open, and are never NULL. Notify functions of signalled
// events wait in one queue and run, highest TPL first, as soon as the TPL is below theirs; while
// one runs the TPL is raised to its level. There are no interrupts: timers fire at the points
// where the firmware looks at the clock (waits, stalls, CheckEvent, RestoreTPL, input polls).
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hostfw/events/event_records.h"
#include "hostfw/handles/handle_database.h"

namespace hostfw {
namespace {

struct EVENT {
  uint64_t serial;
  UINT32 type;
  EFI_TPL notify_tpl;
  EFI_EVENT_NOTIFY notify;
  VOID* context;
  bool in_group;
  EFI_GUID group;
  bool signalled = false;
  bool queued = false;  // its notify function waits in the queue
  bool timer_set = false;
  uint64_t deadline = 0;
  uint64_t period = 0;  // 0: a one-shot timer
};

struct EVENT_STATE {
  std::unordered_map<uintptr_t, EVENT> events;
  std::vector<uintptr_t> queue;  // handle values, in signal order
  uint64_t next_serial = 1;      // creation order, which groups and equal deadlines keep
  uintptr_t next_handle = events::EVENT_HANDLE_FIRST;
  EFI_TPL tpl = TPL_APPLICATION;
  std::set<std::string> tpl_reports;
  bool lowered_reported = false;
};
EVENT_STATE State;

constexpr uint64_t MAX_TRIGGER_TIME = (1ull << 62) / 100;

constexpr UINT32 VALID_EVENT_TYPES[] = {
    0,
    EVT_TIMER,
    EVT_NOTIFY_WAIT,
    EVT_NOTIFY_SIGNAL,
    EVT_TIMER | EVT_NOTIFY_WAIT,
    EVT_TIMER | EVT_NOTIFY_SIGNAL,
    EVT_SIGNAL_EXIT_BOOT_SERVICES,
    EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE,
};

uintptr_t Key(EFI_EVENT event) { return reinterpret_cast<uintptr_t>(event); }
EFI_EVENT HandleOf(uintptr_t key) { return reinterpret_cast<EFI_EVENT>(key); }

EVENT* Find(EFI_EVENT event) {
  auto found = State.events.find(Key(event));
  return found == State.events.end() ? nullptr : &found->second;
}

bool IsValidType(UINT32 type) {
  UINT32 base = type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE ? type : type & ~EVT_RUNTIME;
  return std::find(std::begin(VALID_EVENT_TYPES), std::end(VALID_EVENT_TYPES), base) !=
         std::end(VALID_EVENT_TYPES);
}

bool HasNotify(UINT32 type) { return (type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) != 0; }

void Queue(uintptr_t key, EVENT& event) {
  if (event.queued) return;
  event.queued = true;
  State.queue.push_back(key);
}

// Runs queued notify functions above the current TPL, highest level first, each at its level.
void DispatchPending() {
  for (;;) {
    auto best = State.queue.end();
    EFI_TPL best_tpl = State.tpl;
    for (auto at = State.queue.begin(); at != State.queue.end(); ++at) {
      EVENT* event = Find(HandleOf(*at));
      if (event && event->notify_tpl > best_tpl) {
        best = at;
        best_tpl = event->notify_tpl;
      }
    }
    if (best == State.queue.end()) return;
    uintptr_t key = *best;
    State.queue.erase(best);
    EVENT& event = *Find(HandleOf(key));
    event.queued = false;
    if (event.type & EVT_NOTIFY_SIGNAL) event.signalled = false;  // it may be signalled again
    EFI_EVENT_NOTIFY notify = event.notify;
    VOID* context = event.context;
    EFI_TPL saved = State.tpl;
    State.tpl = event.notify_tpl;
    notify(HandleOf(key), context);  // may close the event: `event` is not touched again
    State.tpl = saved;
  }
}

void SignalOne(uintptr_t key, EVENT& event) {
  if (event.signalled) return;
  event.signalled = true;
  if (event.type & EVT_NOTIFY_SIGNAL) Queue(key, event);
}

// Signalling one member of a group signals every member.
void Signal(uintptr_t key) {
  EVENT& event = State.events.at(key);
  if (!event.in_group) {
    SignalOne(key, event);
    return;
  }
  EFI_GUID group = event.group;
  std::vector<std::pair<uint64_t, uintptr_t>> members;  // in creation order
  for (const auto& [member_key, member] : State.events)
    if (member.in_group && member.group == group) members.push_back({member.serial, member_key});
  std::sort(members.begin(), members.end());
  for (const auto& [serial, member_key] : members) SignalOne(member_key, State.events.at(member_key));
}

// The next handle value no open event has, from where the last one was taken; false only when
// every value is taken (never, in practice: the records would not fit in memory).
bool TakeHandleValue(uintptr_t* key) {
  for (size_t tries = 0; tries <= State.events.size(); ++tries) {
    uintptr_t candidate = State.next_handle;
    State.next_handle = candidate == events::EVENT_HANDLE_LAST
                            ? events::EVENT_HANDLE_FIRST
                            : candidate + events::EVENT_HANDLE_STEP;
    if (!State.events.count(candidate)) {
      *key = candidate;
      return true;
    }
  }
  return false;
}

EFI_STATUS CreateEventRecord(UINT32 type, EFI_TPL notify_tpl, EFI_EVENT_NOTIFY notify,
                             const VOID* context, const EFI_GUID* group, EFI_EVENT* out) {
  if (!out || !IsValidType(type)) return EFI_INVALID_PARAMETER;
  if (HasNotify(type) &&
      (!notify || notify_tpl <= TPL_APPLICATION || notify_tpl > TPL_HIGH_LEVEL))
    return EFI_INVALID_PARAMETER;
  // These two types name their group already.
  if (type == EVT_SIGNAL_EXIT_BOOT_SERVICES) group = &EFI_EVENT_GROUP_EXIT_BOOT_SERVICES;
  if (type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE) group = &EFI_EVENT_GROUP_VIRTUAL_ADDRESS_CHANGE;

  uintptr_t key = 0;
  if (!TakeHandleValue(&key)) return EFI_OUT_OF_RESOURCES;
  EVENT event{};
  event.serial = State.next_serial++;
  event.type = type;
  event.notify_tpl = HasNotify(type) ? notify_tpl : TPL_APPLICATION;
  event.notify = HasNotify(type) ? notify : nullptr;
  event.context = const_cast<VOID*>(context);
  event.in_group = group != nullptr;
  if (group) event.group = *group;
  State.events[key] = event;
  *out = HandleOf(key);
  return EFI_SUCCESS;
}

// ---- Services --------------------------------------------------------------------------------

EFI_STATUS EFIAPI CreateEventService(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                     VOID* NotifyContext, EFI_EVENT* Event) {
  return CreateEventRecord(Type, NotifyTpl, NotifyFunction, NotifyContext, nullptr, Event);
}

EFI_STATUS EFIAPI CreateEventExService(UINT32 Type, EFI_TPL NotifyTpl,
                                       EFI_EVENT_NOTIFY NotifyFunction, const VOID* NotifyContext,
                                       const EFI_GUID* EventGroup, EFI_EVENT* Event) {
  if (EventGroup &&
      (Type == EVT_SIGNAL_EXIT_BOOT_SERVICES || Type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE))
    return EFI_INVALID_PARAMETER;
  return CreateEventRecord(Type, NotifyTpl, NotifyFunction, NotifyContext, EventGroup, Event);
}

EFI_STATUS EFIAPI CloseEventService(EFI_EVENT Event) {
  auto found = State.events.find(Key(Event));
  if (found == State.events.end()) return EFI_INVALID_PARAMETER;
  State.events.erase(found);
  State.queue.erase(std::remove(State.queue.begin(), State.queue.end(), Key(Event)),
                    State.queue.end());
  ForgetProtocolNotifies(Event);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SignalEventService(EFI_EVENT Event) {
  if (!Find(Event)) return EFI_INVALID_PARAMETER;
  Signal(Key(Event));
  DispatchPending();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CheckEventService(EFI_EVENT Event) {
  if (!Find(Event) || events::IsNotifySignal(Event)) return EFI_INVALID_PARAMETER;
  PollInputSources();
  switch (events::TestAndClear(Event)) {
    case events::EVENT_SIGNALLED: return EFI_SUCCESS;
    case events::EVENT_NOT_SIGNALLED: return EFI_NOT_READY;
    case events::EVENT_INVALID: break;
  }
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI SetTimerService(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime) {
  EVENT* event = Find(Event);
  if (!event || !(event->type & EVT_TIMER) || Type > TimerRelative) return EFI_INVALID_PARAMETER;
  // A new setting starts a fresh wait: an earlier expiry is forgotten, as U-Boot does.
  event->signalled = false;
  if (Type == TimerCancel) {
    event->timer_set = false;
    return EFI_SUCCESS;
  }
  // Far-off times are cut to about 146 years, so deadlines never overflow.
  uint64_t delay = std::min<uint64_t>(TriggerTime, MAX_TRIGGER_TIME) * 100;
  if (Type == TimerPeriodic && delay == 0) delay = events::TIMER_TICK_NS;
  event->timer_set = true;
  event->period = Type == TimerPeriodic ? delay : 0;
  event->deadline = ClockNow() + delay;
  return EFI_SUCCESS;
}

EFI_TPL EFIAPI RaiseTplService(EFI_TPL NewTpl) {
  EFI_TPL old = State.tpl;
  if (NewTpl < old && !State.lowered_reported) {
    State.lowered_reported = true;
    std::fprintf(stderr, "uefi-host: RaiseTPL(%u) below the current TPL %u\n", unsigned(NewTpl),
                 unsigned(old));
  }
  State.tpl = NewTpl;
  return old;
}

VOID EFIAPI RestoreTplService(EFI_TPL OldTpl) {
  if (OldTpl > State.tpl && !State.lowered_reported) {
    State.lowered_reported = true;
    std::fprintf(stderr, "uefi-host: RestoreTPL(%u) above the current TPL %u\n",
                 unsigned(OldTpl), unsigned(State.tpl));
  }
  State.tpl = OldTpl;
  DispatchPending();
  if (State.tpl < TPL_HIGH_LEVEL) events::FireDueTimers();
}

EFI_STATUS EFIAPI CalculateCrc32Service(const VOID* Data, UINTN DataSize, UINT32* Crc32Out) {
  if (!Data || !Crc32Out || DataSize == 0) return EFI_INVALID_PARAMETER;
  *Crc32Out = Crc32(Data, DataSize);
  return EFI_SUCCESS;
}

}  // namespace

// ---- Shared with the waiting services ------------------------------------------------------

namespace events {

bool IsOpen(EFI_EVENT event) { return Find(event) != nullptr; }

void SetNextHandleValue(uintptr_t value) { State.next_handle = value; }

bool IsNotifySignal(EFI_EVENT event) {
  EVENT* record = Find(event);
  return record && (record->type & EVT_NOTIFY_SIGNAL);
}

bool HasPendingTimer(EFI_EVENT event) {
  EVENT* record = Find(event);
  return record && record->timer_set;
}

CHECK_RESULT TestAndClear(EFI_EVENT handle) {
  EVENT* event = Find(handle);
  if (!event) return EVENT_INVALID;
  if (!event->signalled && (event->type & EVT_NOTIFY_WAIT)) {
    Queue(Key(handle), *event);
    DispatchPending();
    event = Find(handle);  // the notify function may have closed it
    if (!event) return EVENT_INVALID;
  }
  if (!event->signalled) return EVENT_NOT_SIGNALLED;
  event->signalled = false;
  return EVENT_SIGNALLED;
}

bool NextTimerDeadline(uint64_t* deadline) {
  bool found = false;
  for (const auto& [key, event] : State.events) {
    if (!event.timer_set) continue;
    if (!found || event.deadline < *deadline) *deadline = event.deadline;
    found = true;
  }
  return found;
}

unsigned FireDueTimers() {
  unsigned fired = 0;
  for (;;) {
    if (State.tpl >= TPL_HIGH_LEVEL) return fired;  // timer interrupts are masked
    uint64_t now = ClockNow();
    uintptr_t due_key = 0;
    const EVENT* due = nullptr;
    for (const auto& [key, event] : State.events) {
      if (!event.timer_set || event.deadline > now) continue;
      if (!due || event.deadline < due->deadline ||
          (event.deadline == due->deadline && event.serial < due->serial)) {
        due = &event;
        due_key = key;
      }
    }
    if (!due) return fired;
    EVENT& event = State.events.at(due_key);
    if (event.period) {
      // Expiries missed while nobody looked at the clock collapse into one.
      uint64_t missed = (now - event.deadline) / event.period + 1;
      event.deadline += missed * event.period;
    } else {
      event.timer_set = false;
    }
    ++fired;
    Signal(due_key);
    DispatchPending();
  }
}

}  // namespace events

EFI_TPL CurrentTpl() { return State.tpl; }

void CheckFileCallTpl(const char* service) {
  if (State.tpl <= TPL_CALLBACK) return;
  if (!State.tpl_reports.insert(service).second) return;
  std::fprintf(stderr, "uefi-host: %s called at TPL %u, above TPL_CALLBACK\n", service,
               unsigned(State.tpl));
}

void InstallEventServices(const Machine& machine) {
  State = EVENT_STATE{};
  BootServices.RaiseTPL = RaiseTplService;
  BootServices.RestoreTPL = RestoreTplService;
  BootServices.CreateEvent = CreateEventService;
  BootServices.CreateEventEx = CreateEventExService;
  BootServices.CloseEvent = CloseEventService;
  BootServices.SignalEvent = SignalEventService;
  BootServices.CheckEvent = CheckEventService;
  BootServices.SetTimer = SetTimerService;
  BootServices.CalculateCrc32 = CalculateCrc32Service;
  events::InstallWaitServices(machine);
}

}  // namespace hostfw

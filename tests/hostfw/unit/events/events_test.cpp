// Events, timers and the TPL on the virtual clock: notify order and levels, groups, CheckEvent,
// closed events, timers through Stall and WaitForEvent, input sources and the end of input.
#include <string>
#include <vector>

#include "core_services_fixture.h"
#include "hostfw/events/event_records.h"

namespace hostfw::testing_support {
namespace {

// Passed explicitly wherever it is used, so an event belongs to this group only when Create or
// CreateEventEx is given it.
constexpr EFI_GUID TEST_GROUP = {
    0x6e0c0001, 0x2b3a, 0x4c5d, {0x81, 0x92, 0xa3, 0xb4, 0xc5, 0xd6, 0xe7, 0xf8}};
// ClockNow counts nanoseconds: a Stall of 1'000'000 microseconds is expected to move it by 1000 *
// MS = 1'000'000'000.
constexpr uint64_t MS = 1'000'000;
constexpr UINT64 TICKS_PER_MS = 10'000;  // SetTimer counts 100 ns

// What the notify functions saw: which notify ran and at what TPL.
struct NOTE {
  std::string name;
  EFI_TPL tpl;
};
// At namespace scope because a notify function is a plain function pointer and cannot capture the
// fixture. SetUp empties it, and a test that checks a second round clears it itself.
std::vector<NOTE> Notes;

// Handed to the event by address and read again at each call, so a test may change a field after
// creating the event. The object has to outlive the last notify that can still run.
struct NOTIFY_CONTEXT {
  const char* name;
  EFI_EVENT signal_on_call = nullptr;  // signalled by the notify (a wait-type poll)
  bool close_self = false;
};

// Needs a non-null context, which is why Create installs it only together with one. The note is
// written before the event is signalled or closed, so it records the level at entry whatever those
// calls do.
VOID EFIAPI RecordNotify(EFI_EVENT event, VOID* context) {
  auto* note = static_cast<NOTIFY_CONTEXT*>(context);
  Notes.push_back({note->name, CurrentTpl()});
  if (note->signal_on_call) BootServices.SignalEvent(note->signal_on_call);
  if (note->close_self) BootServices.CloseEvent(event);
}

class EventsTest : public CoreServicesTest {
 protected:
  // The options are rebuilt from scratch so that nothing set by an earlier test carries over, and
  // they are set before InstallEventServices runs.
  void SetUp() override {
    CoreServicesTest::SetUp();
    TestOptions() = RunOptions{};
    TestOptions().headless = true;
    TestOptions().virtual_clock = true;
    InstallEventServices(Machine::object());
    Notes.clear();
  }
  // The context also decides whether there is a notify function: with a null context the event
  // gets none, as plain and bare timer events need. The check is an EXPECT because a gtest ASSERT
  // cannot be used in a function that returns a value; after a failure the result may still be
  // null.
  EFI_EVENT Create(UINT32 type, EFI_TPL tpl = TPL_CALLBACK, NOTIFY_CONTEXT* context = nullptr,
                   const EFI_GUID* group = nullptr) {
    EFI_EVENT event = nullptr;
    EXPECT_EQ(BootServices.CreateEventEx(type, tpl, context ? RecordNotify : nullptr, context,
                                         group, &event),
              EFI_SUCCESS);
    return event;
  }
  std::vector<std::string> NoteNames() {
    std::vector<std::string> names;
    for (const NOTE& note : Notes) names.push_back(note.name);
    return names;
  }
};

TEST_F(EventsTest, CreateEventRefusesBadArguments) {
  // Each row breaks one rule and keeps the other arguments valid, so a refusal can be put down to
  // that rule.
  struct ROW {
    const char* what;
    UINT32 type;
    EFI_TPL tpl;
    bool with_notify;
  };
  const ROW rows[] = {
      {"wait and signal at once", EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, true},
      {"signal without notify function", EVT_NOTIFY_SIGNAL, TPL_CALLBACK, false},
      {"notify at application level", EVT_NOTIFY_SIGNAL, TPL_APPLICATION, true},
      {"notify above high level", EVT_NOTIFY_WAIT, TPL_HIGH_LEVEL + 1, true},
      {"unknown type bit", 0x00000400, TPL_CALLBACK, true},
  };
  NOTIFY_CONTEXT context{"x"};
  for (const ROW& row : rows) {
    EFI_EVENT event = nullptr;
    EXPECT_EQ(BootServices.CreateEvent(row.type, row.tpl, row.with_notify ? RecordNotify : nullptr,
                                       &context, &event),
              EFI_INVALID_PARAMETER)
        << row.what;
  }
  // Here the place to store the new handle is missing, which is refused as well.
  EXPECT_EQ(BootServices.CreateEvent(0, 0, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EFI_EVENT event = nullptr;
  EXPECT_EQ(BootServices.CreateEventEx(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, RecordNotify,
                                       &context, &TEST_GROUP, &event),
            EFI_INVALID_PARAMETER)
      << "a type that names its own group given another";
}

TEST_F(EventsTest, NotifyFunctionsRunHighestLevelFirstAtTheirLevelWhenTheTplDrops) {
  NOTIFY_CONTEXT callback_a{"callback a"}, callback_b{"callback b"}, notify{"notify"};
  EFI_EVENT a = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &callback_a);
  EFI_EVENT b = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &callback_b);
  EFI_EVENT n = Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, &notify);

  // TPL_HIGH_LEVEL holds back both notify levels used here, so the signals pile up and the order
  // in which they are released can be seen.
  EFI_TPL old = BootServices.RaiseTPL(TPL_HIGH_LEVEL);
  EXPECT_EQ(old, TPL_APPLICATION);
  BootServices.SignalEvent(a);
  BootServices.SignalEvent(b);
  BootServices.SignalEvent(n);
  BootServices.SignalEvent(a);  // already pending: still one call
  EXPECT_TRUE(Notes.empty()) << "nothing runs at TPL_HIGH_LEVEL";
  // The pending notifies run inside this call, before it returns. The notify-level one comes first
  // although it was signalled after both callbacks; within one level a still comes before b.
  BootServices.RestoreTPL(old);

  ASSERT_EQ(NoteNames(), (std::vector<std::string>{"notify", "callback a", "callback b"}));
  EXPECT_EQ(Notes[0].tpl, TPL_NOTIFY);
  EXPECT_EQ(Notes[1].tpl, TPL_CALLBACK);
  // Running the notifies raised the level for each of them; afterwards it must be back at the
  // restored value, not at that of the last notify.
  EXPECT_EQ(CurrentTpl(), TPL_APPLICATION);

  // At TPL_CALLBACK a callback-level notify waits, a notify-level one runs at once.
  Notes.clear();
  old = BootServices.RaiseTPL(TPL_CALLBACK);
  BootServices.SignalEvent(a);
  EXPECT_TRUE(Notes.empty());
  // A notify runs as soon as its own level is above the current one. TPL_NOTIFY (16) is above
  // TPL_CALLBACK (8), so the note is there when SignalEvent returns, while the equal level of a
  // has to wait for RestoreTPL.
  BootServices.SignalEvent(n);
  EXPECT_EQ(NoteNames(), std::vector<std::string>{"notify"});
  BootServices.RestoreTPL(old);
  EXPECT_EQ(NoteNames(), (std::vector<std::string>{"notify", "callback a"}));
}

TEST_F(EventsTest, SignallingOneMemberOfAGroupSignalsTheGroup) {
  NOTIFY_CONTEXT first{"first"}, second{"second"}, outside{"outside"}, exit_boot{"exit boot"};
  EFI_EVENT member = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &first, &TEST_GROUP);
  Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &second, &TEST_GROUP);
  Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &outside);
  // Has no notify function, so the group signal can only be seen on it through CheckEvent.
  EFI_EVENT plain_member = Create(0, TPL_CALLBACK, nullptr, &TEST_GROUP);
  EFI_EVENT exit_boot_member = nullptr;
  // Made with CreateEvent, which takes no group argument: its membership can come only from the
  // type.
  ASSERT_EQ(BootServices.CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, RecordNotify,
                                     &exit_boot, &exit_boot_member),
            EFI_SUCCESS);

  // Signalling one member runs each group member's notify once, in order of creation. The outside
  // event has the same type and level but no group, so its name must be missing.
  BootServices.SignalEvent(member);
  EXPECT_EQ(NoteNames(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(BootServices.CheckEvent(plain_member), EFI_SUCCESS);

  // The exit-boot-services type is a member of that group.
  Notes.clear();
  // This event has no notify function of its own, so the single note expected must come from
  // exit_boot_member.
  EFI_EVENT group_signal = Create(0, TPL_CALLBACK, nullptr, &EFI_EVENT_GROUP_EXIT_BOOT_SERVICES);
  BootServices.SignalEvent(group_signal);
  EXPECT_EQ(NoteNames(), std::vector<std::string>{"exit boot"});
}

TEST_F(EventsTest, CheckEventReportsAndClearsTheSignal) {
  EFI_EVENT plain = Create(0);
  EXPECT_EQ(BootServices.CheckEvent(plain), EFI_NOT_READY);
  BootServices.SignalEvent(plain);
  EXPECT_EQ(BootServices.CheckEvent(plain), EFI_SUCCESS);
  EXPECT_EQ(BootServices.CheckEvent(plain), EFI_NOT_READY) << "the check clears the signal";

  NOTIFY_CONTEXT signal_kind{"signal"};
  // A signal-type event reports through its notify function and cannot be polled.
  EXPECT_EQ(BootServices.CheckEvent(Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &signal_kind)),
            EFI_INVALID_PARAMETER);

  // A wait-type event's notify function is the poll that may signal it.
  NOTIFY_CONTEXT poll{"poll"};
  EFI_EVENT wait = Create(EVT_NOTIFY_WAIT, TPL_CALLBACK, &poll);
  // With signal_on_call still null the poll runs but signals nothing, so the event stays not
  // ready.
  EXPECT_EQ(BootServices.CheckEvent(wait), EFI_NOT_READY);
  poll.signal_on_call = wait;
  // The poll now signals the event from inside CheckEvent, and the same call must already see it.
  // The two notes in total also show that signalling a wait-type event does not run its notify
  // again.
  EXPECT_EQ(BootServices.CheckEvent(wait), EFI_SUCCESS);
  EXPECT_EQ(NoteNames(), (std::vector<std::string>{"poll", "poll"}));
}

TEST_F(EventsTest, AClosedEventIsRefusedAndItsPendingNotifyNeverRuns) {
  NOTIFY_CONTEXT context{"late"};
  // EVT_TIMER is included so that SetTimer further down is refused because the event is closed,
  // not because it is the wrong type.
  EFI_EVENT event = Create(EVT_NOTIFY_SIGNAL | EVT_TIMER, TPL_CALLBACK, &context);
  // TPL_NOTIFY is above the event's TPL_CALLBACK, so the notify is still queued when the event is
  // closed. The close has to take it out of the queue, or RestoreTPL would run it.
  EFI_TPL old = BootServices.RaiseTPL(TPL_NOTIFY);
  BootServices.SignalEvent(event);
  ASSERT_EQ(BootServices.CloseEvent(event), EFI_SUCCESS);
  BootServices.RestoreTPL(old);
  EXPECT_TRUE(Notes.empty());

  EXPECT_EQ(BootServices.SignalEvent(event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BootServices.CheckEvent(event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BootServices.SetTimer(event, TimerRelative, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BootServices.CloseEvent(event), EFI_INVALID_PARAMETER);
  // The next creation takes a new value and not the one just given up. Values come round again
  // only after the last one has been issued, as the next test shows.
  EXPECT_NE(Create(EVT_TIMER), event) << "handles are never reused";

  // A notify function may close its own event.
  NOTIFY_CONTEXT closing{"closing"};
  closing.close_self = true;
  EFI_EVENT self_closing = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &closing);
  // At application level the notify runs within this call and closes the event while it is being
  // dispatched; the refusal of the second close proves that it did.
  BootServices.SignalEvent(self_closing);
  EXPECT_EQ(BootServices.CloseEvent(self_closing), EFI_INVALID_PARAMETER);
}

// A 32-bit host runs out of handle values after some 10^8 events (the test starts near the end
// instead): the values start again from the first, never NULL, never the handle of an open event.
TEST_F(EventsTest, HandleValuesStartAgainPastOpenEventsAndAreNeverNull) {
  using events::EVENT_HANDLE_FIRST;
  using events::EVENT_HANDLE_LAST;
  using events::EVENT_HANDLE_STEP;
  auto value = [](EFI_EVENT event) { return reinterpret_cast<uintptr_t>(event); };
  // Starts one step before the end, so three creations cover the turn: LAST - STEP, LAST, then
  // FIRST.
  events::SetNextHandleValue(EVENT_HANDLE_LAST - EVENT_HANDLE_STEP);
  EFI_EVENT before_last = Create(0);
  EFI_EVENT last = Create(0);
  EFI_EVENT first = Create(0);
  EXPECT_EQ(value(before_last), EVENT_HANDLE_LAST - EVENT_HANDLE_STEP);
  EXPECT_EQ(value(last), EVENT_HANDLE_LAST);
  EXPECT_EQ(value(first), EVENT_HANDLE_FIRST) << "after the last value, the first";

  // The second time round, a closed event's value is taken again, open ones are passed over.
  ASSERT_EQ(BootServices.CloseEvent(before_last), EFI_SUCCESS);
  // Goes back to the same place with LAST and FIRST still open. The first creation gets the freed
  // LAST - STEP; the second has to skip LAST and FIRST and lands on FIRST + STEP.
  events::SetNextHandleValue(EVENT_HANDLE_LAST - EVENT_HANDLE_STEP);
  EFI_EVENT reused = Create(0);
  EFI_EVENT past_open = Create(0);
  EXPECT_EQ(value(reused), EVENT_HANDLE_LAST - EVENT_HANDLE_STEP);
  EXPECT_EQ(value(past_open), EVENT_HANDLE_FIRST + EVENT_HANDLE_STEP);

  // Each is an event of its own.
  const EFI_EVENT open[] = {last, first, reused, past_open};
  for (EFI_EVENT event : open) ASSERT_NE(event, nullptr);
  ASSERT_EQ(BootServices.SignalEvent(first), EFI_SUCCESS);
  // Only first was signalled, so a value that led to the wrong event would show up as a second
  // ready one or as first not being ready.
  for (EFI_EVENT event : open)
    EXPECT_EQ(BootServices.CheckEvent(event), event == first ? EFI_SUCCESS : EFI_NOT_READY)
        << std::hex << value(event);
}

TEST_F(EventsTest, TimersFireThroughStallAndWaitOnTheVirtualClock) {
  NOTIFY_CONTEXT tick{"tick"};
  EFI_EVENT periodic = Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &tick);
  // 100 * 10'000 = 1'000'000 units of 100 ns, which is a period of 100 ms.
  ASSERT_EQ(BootServices.SetTimer(periodic, TimerPeriodic, 100 * TICKS_PER_MS), EFI_SUCCESS);
  uint64_t start = ClockNow();
  BootServices.Stall(1'000'000);
  EXPECT_EQ(ClockNow() - start, 1000 * MS) << "Stall moves the virtual clock at once";
  // One second holds ten periods of 100 ms; the tick due exactly at the end of the stall is
  // counted.
  EXPECT_EQ(Notes.size(), 10u);
  EXPECT_EQ(BootServices.SetTimer(periodic, TimerCancel, 0), EFI_SUCCESS);
  BootServices.Stall(1'000'000);
  EXPECT_EQ(Notes.size(), 10u) << "a cancelled timer stays quiet";

  EFI_EVENT single = Create(EVT_TIMER);
  EFI_EVENT never = Create(EVT_TIMER);
  ASSERT_EQ(BootServices.SetTimer(single, TimerRelative, 250 * TICKS_PER_MS), EFI_SUCCESS);
  ASSERT_EQ(BootServices.SetTimer(never, TimerRelative, 900 * TICKS_PER_MS), EFI_SUCCESS);
  // The timer that fires first stands second, and index starts at 9, so the expected 1 can be
  // neither a default nor a value left alone.
  EFI_EVENT list[] = {never, single};
  UINTN index = 9;
  start = ClockNow();
  ASSERT_EQ(BootServices.WaitForEvent(2, list, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(ClockNow() - start, 250 * MS) << "the wait jumps to the earliest timer";

  EXPECT_EQ(BootServices.SetTimer(Create(0), TimerRelative, 1), EFI_INVALID_PARAMETER)
      << "not a timer event";
}

TEST_F(EventsTest, WaitForEventRefusesAboveApplicationLevelAndSignalTypeEvents) {
  EFI_EVENT plain = Create(0);
  UINTN index = 0;
  EFI_TPL old = BootServices.RaiseTPL(TPL_CALLBACK);
  // Waiting is allowed at TPL_APPLICATION only; plain would be a valid event to wait on otherwise.
  EXPECT_EQ(BootServices.WaitForEvent(1, &plain, &index), EFI_UNSUPPORTED);
  BootServices.RestoreTPL(old);

  NOTIFY_CONTEXT context{"x"};
  EFI_EVENT list[] = {plain, Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &context)};
  EXPECT_EQ(BootServices.WaitForEvent(2, list, &index), EFI_INVALID_PARAMETER);
  // On refusal index names the offending entry: plain at 0 is acceptable, the signal-type event at
  // 1 is not.
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(BootServices.WaitForEvent(0, list, &index), EFI_INVALID_PARAMETER);
}

TEST_F(EventsTest, InputSourcesEndWaitsAndTheirEndEndsTheRun) {
  EFI_EVENT key = Create(0);
  int polls = 0;
  bool ended = false;
  // The first function is the poll, the second tells whether the source has ended. Polls 1 and 2
  // bring nothing; poll 3 signals key, marks the end and returns true. Later polls return false
  // and signal nothing.
  AddInputSource({[&](uint64_t) {
                    if (++polls < 3) return false;
                    if (polls == 3) BootServices.SignalEvent(key);
                    ended = true;
                    return polls == 3;
                  },
                  [&] { return ended; }});
  UINTN index = 1;
  ASSERT_EQ(BootServices.WaitForEvent(1, &key, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);

  // The first wait consumed the signal and the source has ended, so nothing can signal key any
  // more. The wait then leaves by throwing RUN_ENDED, caught here by hand so that its exit code
  // can be checked.
  try {
    BootServices.WaitForEvent(1, &key, &index);
    ADD_FAILURE() << "the wait went on after input ended";
  } catch (const RUN_ENDED& end) {
    EXPECT_EQ(end.exit_code, EXIT_INPUT_ENDED);
  }
}

TEST_F(EventsTest, AForeignPeriodicTimerDoesNotKeepAWaitAliveAfterInputEnded) {
  NOTIFY_CONTEXT tick{"tick"};
  EFI_EVENT periodic = Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &tick);
  // This timer goes on firing every 10 ms but is not in the waited list, so its ticks must not
  // count as something that could still end the wait.
  BootServices.SetTimer(periodic, TimerPeriodic, 10 * TICKS_PER_MS);
  EFI_EVENT key = Create(0);
  UINTN index = 0;
  try {
    BootServices.WaitForEvent(1, &key, &index);
    ADD_FAILURE() << "the wait never ended";
  } catch (const RUN_ENDED& end) {
    EXPECT_EQ(end.exit_code, EXIT_INPUT_ENDED);
  }

  // A wait on a timer of its own still ends by that timer, however far off.
  EFI_EVENT own = Create(EVT_TIMER);
  // 300'000 ms is five minutes of virtual time, or 3'000'000'000 timer units, which is more than a
  // signed 32-bit value holds.
  BootServices.SetTimer(own, TimerRelative, 300'000 * TICKS_PER_MS);
  EFI_EVENT list[] = {key, own};
  EXPECT_EQ(BootServices.WaitForEvent(2, list, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 1u);
}

TEST_F(EventsTest, MiscellaneousServices) {
  UINT32 crc = 0;
  const char digits[] = "123456789";
  ASSERT_EQ(BootServices.CalculateCrc32(digits, 9, &crc), EFI_SUCCESS);
  // The well-known CRC-32 check value for the nine digits; the length 9 leaves out the terminating
  // zero.
  EXPECT_EQ(crc, 0xCBF43926u);
  EXPECT_EQ(BootServices.CalculateCrc32(digits, 0, &crc), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BootServices.CalculateCrc32(nullptr, 9, &crc), EFI_INVALID_PARAMETER);

  UINT64 first = 0, second = 0;
  ASSERT_EQ(BootServices.GetNextMonotonicCount(&first), EFI_SUCCESS);
  ASSERT_EQ(BootServices.GetNextMonotonicCount(&second), EFI_SUCCESS);
  EXPECT_GT(second, first);
  MISALIGNED_UINT64 third;
  ASSERT_EQ(BootServices.GetNextMonotonicCount(third.Pointer()), EFI_SUCCESS);
  // Exactly one more than second, since no count was taken in between.
  EXPECT_EQ(third.Get(), second + 1);
  EXPECT_EQ(BootServices.GetNextMonotonicCount(nullptr), EFI_INVALID_PARAMETER);

  ::testing::internal::CaptureStderr();
  // At application level this prints nothing. The two calls at TPL_NOTIFY (16) together give the
  // single line expected below, so a repeat under the same name is not reported again.
  CheckFileCallTpl("Read");
  EFI_TPL old = BootServices.RaiseTPL(TPL_NOTIFY);
  CheckFileCallTpl("Read");
  CheckFileCallTpl("Read");
  BootServices.RestoreTPL(old);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "uefi-host: Read called at TPL 16, above TPL_CALLBACK\n");
}

TEST_F(EventsTest, TheClockSectionSetsTheStartAndIsChecked) {
  InstallEventServices(Machine::parse(R"({"clock": {"start": "2024-02-29T23:59:58"}})"));
  // Two seconds before 2024-03-01T00:00:00 UTC, which is 1709251200: the leap day is accepted and
  // the text is read as UTC.
  EXPECT_EQ(ClockStartSeconds(), 1709251198);
  EXPECT_TRUE(ClockIsVirtual());
  // In turn: a leap day in a year without one, a space where the T belongs, a number where a
  // boolean belongs, and an unknown key.
  for (const char* bad : {R"({"clock": {"start": "2023-02-29T00:00:00"}})",
                          R"({"clock": {"start": "2024-01-01 00:00:00"}})",
                          R"({"clock": {"virtual": 1}})", R"({"clock": {"speed": 2}})"})
    EXPECT_THROW(InstallEventServices(Machine::parse(bad)), SETUP_FAILED) << bad;
  // The time services' settings share the section.
  EXPECT_NO_THROW(
      InstallEventServices(Machine::parse(R"({"clock": {"frozen": true, "keep_zone": false}})")));
}

}  // namespace
}  // namespace hostfw::testing_support

// The console's key queue and key notifications: which registrations a key matches, the forms
// the two readers give, a notified key also being queued, and unregistering.
#include <gtest/gtest.h>

#include <vector>

#include "hostfw/console/console.h"

namespace hostfw::console {
namespace {

// Left and right Ctrl are separate bits, and the Ctrl bits of a key count only when this bit is
// set beside them.
constexpr UINT32 VALID = EFI_SHIFT_STATE_VALID;
constexpr UINT32 LEFT_CTRL = EFI_LEFT_CONTROL_PRESSED;
constexpr UINT32 RIGHT_CTRL = EFI_RIGHT_CONTROL_PRESSED;

// The default zero for shift and toggle has neither valid bit. In a registration that asks for no
// particular state, so the key matches whatever modifiers or locks are on.
EFI_KEY_DATA Key(UINT16 scan, CHAR16 ch, UINT32 shift = 0, EFI_KEY_TOGGLE_STATE toggle = 0) {
  EFI_KEY_DATA key{};
  key.Key = {scan, ch};
  key.KeyState = {shift, toggle};
  return key;
}

// The two arguments are not interchangeable: the registered key decides what is compared. Scan
// code and character must be equal; shift state counts only if the registration has the valid bit,
// and then left and right Ctrl must agree exactly. The toggle state works alike, except that
// EFI_KEY_STATE_EXPOSED is ignored. Nothing is folded, so u'c' with Ctrl and 0x03 remain different
// keys here.
TEST(ConsoleInputTest, KeyMatchesRegistrationExactly) {
  struct ROW {
    const char* name;
    EFI_KEY_DATA registered;
    EFI_KEY_DATA pressed;
    bool matches;
  } rows[] = {
      {"same character, shift not asked", Key(0, u'c'), Key(0, u'c', VALID | LEFT_CTRL), true},
      {"other character", Key(0, u'c'), Key(0, u'd', VALID), false},
      {"other scan code", Key(SCAN_F1, 0), Key(SCAN_F2, 0, VALID), false},
      {"shift state asked and equal", Key(0, u'c', VALID | LEFT_CTRL),
       Key(0, u'c', VALID | LEFT_CTRL), true},
      {"left Ctrl asked, right Ctrl pressed", Key(0, u'c', VALID | LEFT_CTRL),
       Key(0, u'c', VALID | RIGHT_CTRL), false},
      {"both Ctrl keys are not one", Key(0, u'c', VALID | LEFT_CTRL),
       Key(0, u'c', VALID | LEFT_CTRL | RIGHT_CTRL), false},
      {"Ctrl asked, none pressed", Key(0, u'c', VALID | LEFT_CTRL), Key(0, u'c', VALID), false},
      {"control character registered, letter pressed", Key(0, 0x03, VALID | RIGHT_CTRL),
       Key(0, u'c', VALID | RIGHT_CTRL), false},
      {"shift bits without the valid bit are not asked", Key(0, u's', LEFT_CTRL),
       Key(0, u's', VALID), true},
      {"toggle state asked and equal",
       Key(0, u'a', 0, EFI_TOGGLE_STATE_VALID | EFI_CAPS_LOCK_ACTIVE),
       Key(0, u'a', VALID, EFI_TOGGLE_STATE_VALID | EFI_CAPS_LOCK_ACTIVE), true},
      {"toggle state asked and different", Key(0, u'a', 0, EFI_TOGGLE_STATE_VALID),
       Key(0, u'a', VALID, EFI_TOGGLE_STATE_VALID | EFI_NUM_LOCK_ACTIVE), false},
      {"exposing partial keys is no lock", Key(0, u'a', 0, EFI_TOGGLE_STATE_VALID),
       Key(0, u'a', VALID, EFI_TOGGLE_STATE_VALID | EFI_KEY_STATE_EXPOSED), true},
      // Ctrl+C typed on the terminal is 0x03 with left Ctrl, as on U-Boot.
      {"terminal Ctrl+C, 0x03 registered without shift", Key(0, 0x03),
       Key(0, 0x03, VALID | LEFT_CTRL), true},
      {"terminal Ctrl+C, c with left Ctrl registered", Key(0, u'c', VALID | LEFT_CTRL),
       Key(0, 0x03, VALID | LEFT_CTRL), false},
      {"terminal Ctrl+C, 0x03 with right Ctrl registered", Key(0, 0x03, VALID | RIGHT_CTRL),
       Key(0, 0x03, VALID | LEFT_CTRL), false},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(KeyMatchesRegistration(row.registered, row.pressed), row.matches);
  }
}

// EFI_INPUT_KEY has no shift state, so Ctrl has to be folded into the character. A letter keeps
// its low five bits: u'c' is 0x63 and gives 0x03, u'S' is 0x53 and gives 0x13. Digits, scan codes
// and existing control characters pass unchanged.
TEST(ConsoleInputTest, PlainKeyTurnsCtrlLettersIntoControlCharacters) {
  struct ROW {
    const char* name;
    EFI_KEY_DATA key;
    UINT16 scan;
    CHAR16 ch;
  } rows[] = {
      {"Ctrl+c (left)", Key(0, u'c', VALID | LEFT_CTRL), 0, 0x03},
      {"Ctrl+S (right)", Key(0, u'S', VALID | RIGHT_CTRL), 0, 0x13},
      {"Ctrl+z", Key(0, u'z', VALID | LEFT_CTRL), 0, 0x1a},
      {"a plain letter", Key(0, u'c', VALID), 0, u'c'},
      {"Ctrl bits without the valid bit", Key(0, u'c', LEFT_CTRL), 0, u'c'},
      {"Ctrl with a digit", Key(0, u'1', VALID | LEFT_CTRL), 0, u'1'},
      {"a control character as it is", Key(0, 0x03, VALID | RIGHT_CTRL), 0, 0x03},
      {"Ctrl with a scan code", Key(SCAN_UP, 0, VALID | LEFT_CTRL), SCAN_UP, 0},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    EFI_INPUT_KEY plain = PlainKey(row.key);
    EXPECT_EQ(plain.ScanCode, row.scan);
    EXPECT_EQ(plain.UnicodeChar, row.ch);
  }
}

// The opposite direction, for a key that keeps its shift state: 0x03 with Ctrl becomes 0x03 + 0x60
// = 0x63, u'c'. Only 0x01 to 0x1a stand for letters, so 0x1c stays, and Backspace, 0x08, stays
// because no Ctrl bit came with it.
TEST(ConsoleInputTest, ExtendedKeyTurnsCtrlControlCharactersIntoLetters) {
  struct ROW {
    const char* name;
    EFI_KEY_DATA key;
    CHAR16 ch;
  } rows[] = {
      {"terminal Ctrl+C", Key(0, 0x03, VALID | LEFT_CTRL), u'c'},
      {"terminal Ctrl+Z", Key(0, 0x1a, VALID | LEFT_CTRL), u'z'},
      {"injected 0x03 with right Ctrl", Key(0, 0x03, VALID | RIGHT_CTRL), u'c'},
      {"0x03 without a valid shift state", Key(0, 0x03, 0), 0x03},
      {"Ctrl+backslash has no letter", Key(0, 0x1c, VALID | LEFT_CTRL), 0x1c},
      {"Backspace is no Ctrl+H", Key(0, CHAR_BACKSPACE, VALID), CHAR_BACKSPACE},
      {"a letter with Ctrl stays", Key(0, u'c', VALID | LEFT_CTRL), u'c'},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    EFI_KEY_DATA extended = ExtendedKey(row.key);
    EXPECT_EQ(extended.Key.UnicodeChar, row.ch);
    // Ctrl stays in the shift state although the character changed, so the caller can still tell
    // Ctrl+C from a plain c.
    EXPECT_EQ(extended.KeyState.KeyShiftState, row.key.KeyState.KeyShiftState);
  }
}

// Notify functions record what they saw, and may act on the input while it delivers.
struct NOTIFY_LOG {
  // Kept apart so that a test can tell which registration ran; each holds the characters in call
  // order.
  std::vector<CHAR16> first, second;
  // FirstNotify dereferences this, so it must point at the delivering object before a key reaches
  // that function.
  KEY_INPUT* input = nullptr;
  // A handle for FirstNotify to unregister from inside a delivery; null means it removes nothing.
  VOID* remove_in_first = nullptr;
  bool queue_had_key = false;
};
// Global because a notify function is a plain function pointer that gets the key and nothing else,
// so it cannot be handed a test object.
NOTIFY_LOG Log;

EFI_STATUS EFIAPI FirstNotify(EFI_KEY_DATA* key) {
  Log.first.push_back(key->Key.UnicodeChar);
  Log.queue_had_key = !Log.input->Empty();
  if (Log.remove_in_first) Log.input->Unregister(Log.remove_in_first);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SecondNotify(EFI_KEY_DATA* key) {
  Log.second.push_back(key->Key.UnicodeChar);
  return EFI_SUCCESS;
}

class ConsoleKeyInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Log outlives a test, so the records and handles of the last one have to go before input is
    // attached.
    Log = {};
    Log.input = &input;
  }
  std::vector<CHAR16> Drain() {
    std::vector<CHAR16> keys;
    EFI_KEY_DATA key;
    while (input.Take(&key)) keys.push_back(key.Key.UnicodeChar);
    return keys;
  }
  KEY_INPUT input;
};

TEST_F(ConsoleKeyInputTest, NotifiedKeyIsAlsoQueued) {
  input.Register(Key(0, u'c', VALID | LEFT_CTRL), FirstNotify);
  input.Deliver(Key(0, u'x', VALID));
  input.Deliver(Key(0, u'c', VALID | LEFT_CTRL));
  EXPECT_EQ(Log.first, std::vector<CHAR16>{u'c'});
  EXPECT_TRUE(Log.queue_had_key) << "the key is queued before its notification runs";
  EXPECT_EQ(Drain(), (std::vector<CHAR16>{u'x', u'c'}));
}

TEST_F(ConsoleKeyInputTest, EveryMatchingRegistrationRuns) {
  input.Register(Key(0, u'c', VALID | LEFT_CTRL), FirstNotify);
  input.Register(Key(0, u'c'), SecondNotify);
  input.Deliver(Key(0, u'c', VALID | LEFT_CTRL));
  input.Deliver(Key(0, u'c', VALID | RIGHT_CTRL));
  EXPECT_EQ(Log.first, std::vector<CHAR16>{u'c'});
  // The left Ctrl press matches both registrations; the right Ctrl press matches only the second,
  // which asked for no shift state.
  EXPECT_EQ(Log.second, (std::vector<CHAR16>{u'c', u'c'}));
}

TEST_F(ConsoleKeyInputTest, UnregisteredNotificationStopsAtOnce) {
  VOID* first = input.Register(Key(0, u'c'), FirstNotify);
  VOID* second = input.Register(Key(0, u'c'), SecondNotify);
  EXPECT_NE(first, second);
  EXPECT_TRUE(input.Unregister(second));
  input.Deliver(Key(0, u'c', VALID));
  EXPECT_EQ(Log.first.size(), 1u);
  EXPECT_TRUE(Log.second.empty());

  // Removed by a notification that runs before it, in the same delivery.
  second = input.Register(Key(0, u'c'), SecondNotify);
  // FirstNotify was registered earlier and runs first, so the second handle disappears while
  // Deliver is still at work. Deliver must notice that and not call a function already removed.
  Log.remove_in_first = second;
  input.Deliver(Key(0, u'c', VALID));
  EXPECT_EQ(Log.first.size(), 2u);
  EXPECT_TRUE(Log.second.empty());
  EXPECT_FALSE(input.Unregister(second)) << "already gone";
}

TEST_F(ConsoleKeyInputTest, UnregisterRefusesUnknownHandles) {
  VOID* handle = input.Register(Key(0, u'c'), FirstNotify);
  int local = 0;
  EXPECT_FALSE(input.Unregister(nullptr));
  EXPECT_FALSE(input.Unregister(&local));
  EXPECT_TRUE(input.Unregister(handle));
  EXPECT_FALSE(input.Unregister(handle));
}

TEST_F(ConsoleKeyInputTest, SameRegistrationTwiceGivesTheSameHandle) {
  VOID* handle = input.Register(Key(0, u's', VALID | LEFT_CTRL), FirstNotify);
  // The key, its shift state and the function all agree, so the existing handle is returned; a
  // different Ctrl side makes a new registration.
  EXPECT_EQ(input.Register(Key(0, u's', VALID | LEFT_CTRL), FirstNotify), handle);
  EXPECT_NE(input.Register(Key(0, u's', VALID | RIGHT_CTRL), FirstNotify), handle);
  input.Deliver(Key(0, u's', VALID | LEFT_CTRL));
  EXPECT_EQ(Log.first.size(), 1u) << "one registration, one call";
}

TEST_F(ConsoleKeyInputTest, NotificationsGoThroughTheCallHook) {
  std::vector<EFI_KEY_NOTIFY_FUNCTION> called;
  KEY_INPUT hooked([&called](EFI_KEY_NOTIFY_FUNCTION function, EFI_KEY_DATA* key) {
    called.push_back(function);
    // The hook has to make the call itself. The single q in Log.second shows that Deliver does not
    // call the function as well.
    function(key);
  });
  Log.input = &hooked;
  hooked.Register(Key(0, u'q'), SecondNotify);
  hooked.Deliver(Key(0, u'q', VALID));
  EXPECT_EQ(called, std::vector<EFI_KEY_NOTIFY_FUNCTION>{SecondNotify});
  EXPECT_EQ(Log.second, std::vector<CHAR16>{u'q'});
}

TEST_F(ConsoleKeyInputTest, ClearEmptiesTheQueueButKeepsRegistrations) {
  input.Register(Key(0, u'a'), FirstNotify);
  input.Deliver(Key(0, u'a', VALID));
  input.Clear();
  EXPECT_TRUE(input.Empty());
  input.Deliver(Key(0, u'a', VALID));
  EXPECT_EQ(Log.first.size(), 2u);
  // The first a went with Clear. Both deliveries still notified, since registrations do not depend
  // on what the queue holds.
  EXPECT_EQ(Drain(), std::vector<CHAR16>{u'a'});
}

}  // namespace
}  // namespace hostfw::console

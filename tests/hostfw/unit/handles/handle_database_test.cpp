// The handle database: install, reinstall and uninstall (single and multiple), stale handles,
// protocol notifies, the configuration table and the deletion of an image's handle.
#include <functional>
#include <set>
#include <string>

#include "core_services_fixture.h"

namespace hostfw::testing_support {
namespace {

using HandleDatabaseTest = CoreServicesTest;

// Null can mean that the lookup failed or that the installed interface is itself null, so the
// tests using this install the address of a real variable.
VOID* Interface(EFI_HANDLE handle, const EFI_GUID& guid) {
  VOID* found = nullptr;
  return BootServices.HandleProtocol(handle, &guid, &found) == EFI_SUCCESS ? found : nullptr;
}

// Copies the GUIDs out before the array is freed. The array is pool memory that the caller must
// release; the GUIDs it points to are not freed here. An empty list also stands for a failed call.
std::vector<EFI_GUID> ProtocolsOn(EFI_HANDLE handle) {
  EFI_GUID** guids = nullptr;
  UINTN count = 0;
  std::vector<EFI_GUID> list;
  if (BootServices.ProtocolsPerHandle(handle, &guids, &count) != EFI_SUCCESS) return list;
  for (UINTN i = 0; i < count; ++i) list.push_back(*guids[i]);
  BootServices.FreePool(guids);
  return list;
}

// ---- Single install, uninstall, reinstall ---------------------------------------------------

TEST_F(HandleDatabaseTest, InstallAndUninstall) {
  // Interfaces are only compared by address in these tests, so plain integers will do.
  int a = 0, b = 0;
  EFI_HANDLE handle = NewHandle(PROTOCOL_A, &a);
  ASSERT_TRUE(IsValidHandle(handle));
  EXPECT_EQ(BootServices.InstallProtocolInterface(&handle, &PROTOCOL_B, EFI_NATIVE_INTERFACE, &b),
            EFI_SUCCESS);
  EXPECT_EQ(BootServices.InstallProtocolInterface(&handle, &PROTOCOL_A, EFI_NATIVE_INTERFACE, &b),
            EFI_INVALID_PARAMETER);  // one interface per protocol
  // EFI_NATIVE_INTERFACE, value 0, is the only interface type accepted.
  EXPECT_EQ(BootServices.InstallProtocolInterface(&handle, &PROTOCOL_C, EFI_INTERFACE_TYPE(1), &b),
            EFI_INVALID_PARAMETER);
  // The refused second install of PROTOCOL_A must not have replaced &a with &b.
  EXPECT_EQ(Interface(handle, PROTOCOL_A), &a);
  EXPECT_EQ(ProtocolsOn(handle), (std::vector<EFI_GUID>{PROTOCOL_A, PROTOCOL_B}));

  // The protocol is there but with another interface, and that counts as not found just like a
  // protocol that is absent. Neither call may remove anything.
  EXPECT_EQ(BootServices.UninstallProtocolInterface(handle, &PROTOCOL_A, &b), EFI_NOT_FOUND);
  EXPECT_EQ(BootServices.UninstallProtocolInterface(handle, &PROTOCOL_C, &b), EFI_NOT_FOUND);
  EXPECT_EQ(BootServices.UninstallProtocolInterface(handle, &PROTOCOL_A, &a), EFI_SUCCESS);
  // PROTOCOL_B still holds the handle; only the removal of the last protocol deletes it.
  EXPECT_TRUE(IsValidHandle(handle));
  EXPECT_EQ(BootServices.UninstallProtocolInterface(handle, &PROTOCOL_B, &b), EFI_SUCCESS);
  EXPECT_FALSE(IsValidHandle(handle)) << "a handle with no protocol left is deleted";
}

TEST_F(HandleDatabaseTest, HandlesAreNeverIssuedAgain) {
  std::set<EFI_HANDLE> seen;
  for (int i = 0; i < 200; ++i) {
    EFI_HANDLE handle = NewHandle(PROTOCOL_A);
    // insert reports false in second when the value is already in the set, that is, when a deleted
    // handle's value came back.
    EXPECT_TRUE(seen.insert(handle).second) << "handle issued twice";
    ASSERT_EQ(BootServices.UninstallProtocolInterface(handle, &PROTOCOL_A, nullptr), EFI_SUCCESS);
    // The install takes the handle by address, and a null handle asks for a new one. A stale value
    // must be refused and not taken as such a request, so a copy is passed in.
    EFI_HANDLE stale = handle;
    EXPECT_EQ(
        BootServices.InstallProtocolInterface(&stale, &PROTOCOL_A, EFI_NATIVE_INTERFACE, nullptr),
        EFI_INVALID_PARAMETER);
  }
}

TEST_F(HandleDatabaseTest, EveryServiceRefusesAStaleHandle) {
  // Fills the remaining handle arguments in the rows that test an agent or driver handle, so that
  // the bad one is the only reason for a refusal.
  EFI_HANDLE live = NewHandle(PROTOCOL_A);
  EFI_HANDLE stale = NewHandle(PROTOCOL_B);
  ASSERT_EQ(BootServices.UninstallProtocolInterface(stale, &PROTOCOL_B, nullptr), EFI_SUCCESS);
  int on_stack = 0;
  VOID* interface = nullptr;
  EFI_GUID** guids = nullptr;
  UINTN count = 0;
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* info = nullptr;

  // Three kinds of bad handle: one that was valid and has been deleted, an address that never was
  // a handle, and null.
  for (EFI_HANDLE bad : {stale, static_cast<EFI_HANDLE>(&on_stack), EFI_HANDLE(nullptr)}) {
    struct ROW {
      const char* name;
      // The calls capture bad by reference and are run within the same round of the outer loop,
      // while it still has the value under test.
      std::function<EFI_STATUS()> call;
    } rows[] = {
        {"HandleProtocol",
         [&] { return BootServices.HandleProtocol(bad, &PROTOCOL_A, &interface); }},
        {"Uninstall",
         [&] { return BootServices.UninstallProtocolInterface(bad, &PROTOCOL_A, nullptr); }},
        {"Reinstall",
         [&] {
           return BootServices.ReinstallProtocolInterface(bad, &PROTOCOL_A, nullptr, nullptr);
         }},
        {"OpenProtocol",
         [&] {
           return BootServices.OpenProtocol(bad, &PROTOCOL_A, &interface, live, nullptr,
                                            EFI_OPEN_PROTOCOL_GET_PROTOCOL);
         }},
        {"OpenProtocol agent",
         [&] {
           return BootServices.OpenProtocol(live, &PROTOCOL_A, &interface, bad, live,
                                            EFI_OPEN_PROTOCOL_BY_DRIVER);
         }},
        {"CloseProtocol",
         [&] { return BootServices.CloseProtocol(bad, &PROTOCOL_A, live, nullptr); }},
        {"CloseProtocol agent",
         [&] { return BootServices.CloseProtocol(live, &PROTOCOL_A, bad, nullptr); }},
        {"OpenProtocolInformation",
         [&] { return BootServices.OpenProtocolInformation(bad, &PROTOCOL_A, &info, &count); }},
        {"ProtocolsPerHandle",
         [&] { return BootServices.ProtocolsPerHandle(bad, &guids, &count); }},
        {"ConnectController",
         [&] { return BootServices.ConnectController(bad, nullptr, nullptr, TRUE); }},
        {"DisconnectController",
         [&] { return BootServices.DisconnectController(bad, nullptr, nullptr); }},
        {"DisconnectController driver",
         [&] { return BootServices.DisconnectController(live, bad ? bad : stale, nullptr); }},
        {"UninstallMultiple",
         [&] {
           // The first nullptr is the interface paired with PROTOCOL_A; the second ends the
           // argument list.
           return BootServices.UninstallMultipleProtocolInterfaces(bad, &PROTOCOL_A, nullptr,
                                                                   nullptr);
         }},
    };
    for (const ROW& row : rows) {
      SCOPED_TRACE(row.name);
      EXPECT_EQ(row.call(), EFI_INVALID_PARAMETER);
    }
  }
}

TEST_F(HandleDatabaseTest, ReinstallReplacesTheInterfaceAndNotifies) {
  int old_interface = 0, new_interface = 0;
  EFI_HANDLE handle = NewHandle(PROTOCOL_A, &old_interface);
  // Only the address matters: it serves as the event handle, and SignalledEvents lists the handles
  // that were signalled.
  int event = 0;
  VOID* registration = nullptr;
  // Registered after the handle was made, so the first install is not reported and the one signal
  // expected below belongs to the reinstall.
  ASSERT_EQ(BootServices.RegisterProtocolNotify(&PROTOCOL_A, &event, &registration), EFI_SUCCESS);

  // Names an interface that is not the installed one, so nothing is replaced and no event is
  // signalled.
  EXPECT_EQ(
      BootServices.ReinstallProtocolInterface(handle, &PROTOCOL_A, &new_interface, &new_interface),
      EFI_NOT_FOUND);
  EXPECT_EQ(
      BootServices.ReinstallProtocolInterface(handle, &PROTOCOL_A, &old_interface, &new_interface),
      EFI_SUCCESS);
  EXPECT_EQ(Interface(handle, PROTOCOL_A), &new_interface);
  EXPECT_EQ(SignalledEvents(), std::vector<EFI_EVENT>{&event});
  VOID* notified = nullptr;
  // The registration hands out the changed handle, and the lookup gives its new interface.
  EXPECT_EQ(BootServices.LocateProtocol(&PROTOCOL_A, registration, &notified), EFI_SUCCESS);
  EXPECT_EQ(notified, &new_interface);
}

// ---- Drivers holding an interface -----------------------------------------------------------

TEST_F(HandleDatabaseTest, UninstallStopsTheDriverOrIsRefused) {
  struct ROW {
    const char* name;
    EFI_STATUS stop_status;
    EFI_STATUS expected;
  } rows[] = {
      {"the driver stops", EFI_SUCCESS, EFI_SUCCESS},
      {"the driver refuses to stop", EFI_DEVICE_ERROR, EFI_ACCESS_DENIED},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    InstallCoreServices(Machine::object());  // no driver of an earlier row is left
    int interface = 0;
    EFI_HANDLE controller = NewHandle(PROTOCOL_A, &interface);
    FAKE_DRIVER driver;
    InstallFakeDriver(&driver, PROTOCOL_A, 1);
    ASSERT_EQ(BootServices.ConnectController(controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
    // Changed only after the connect, so the driver starts normally and the status applies to the
    // stop that the uninstall asks for.
    driver.stop_status = row.stop_status;
    // The uninstall first asks the driver to stop. Whatever error the driver gives, here
    // EFI_DEVICE_ERROR, the caller sees EFI_ACCESS_DENIED.
    EXPECT_EQ(BootServices.UninstallProtocolInterface(controller, &PROTOCOL_A, &interface),
              row.expected);
    EXPECT_EQ(driver.stops, std::vector<UINTN>{0});
    // PROTOCOL_A is the controller's only protocol, so a successful uninstall deletes the handle
    // as well, while a refused one leaves both in place.
    EXPECT_EQ(IsValidHandle(controller), row.expected != EFI_SUCCESS);
    if (row.expected != EFI_SUCCESS) {
      EXPECT_EQ(Interface(controller, PROTOCOL_A), &interface);
    }
  }
}

TEST_F(HandleDatabaseTest, ReinstallRestartsTheDriverOnTheNewInterface) {
  int old_interface = 0, new_interface = 0;
  EFI_HANDLE controller = NewHandle(PROTOCOL_A, &old_interface);
  FAKE_DRIVER driver;
  InstallFakeDriver(&driver, PROTOCOL_A, 1);
  ASSERT_EQ(BootServices.ConnectController(controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  ASSERT_EQ(BootServices.ReinstallProtocolInterface(controller, &PROTOCOL_A, &old_interface,
                                                    &new_interface),
            EFI_SUCCESS);
  EXPECT_EQ(driver.stops, std::vector<UINTN>{0});
  // One start from the connect and one from the reinstall. The restart has to come after the swap,
  // or started_with would still be the old interface.
  EXPECT_EQ(driver.starts, 2);
  EXPECT_EQ(driver.started_with, &new_interface);

  driver.stop_status = EFI_DEVICE_ERROR;
  // This tries to put the old interface back; since the driver will not stop, the replacement is
  // refused and new_interface stays.
  EXPECT_EQ(BootServices.ReinstallProtocolInterface(controller, &PROTOCOL_A, &new_interface,
                                                    &old_interface),
            EFI_ACCESS_DENIED);
  EXPECT_EQ(Interface(controller, PROTOCOL_A), &new_interface);
}

TEST_F(HandleDatabaseTest, ExclusiveOpenBlocksUninstall) {
  int interface = 0;
  EFI_HANDLE handle = NewHandle(PROTOCOL_A, &interface);
  // The opening agent must be a live handle, so it gets a protocol of its own.
  EFI_HANDLE agent = NewHandle(PROTOCOL_B);
  VOID* opened = nullptr;
  ASSERT_EQ(BootServices.OpenProtocol(handle, &PROTOCOL_A, &opened, agent, nullptr,
                                      EFI_OPEN_PROTOCOL_EXCLUSIVE),
            EFI_SUCCESS);
  // An exclusive open by an agent that is no driver cannot be stopped, so the uninstall is refused
  // until the agent closes it.
  EXPECT_EQ(BootServices.UninstallProtocolInterface(handle, &PROTOCOL_A, &interface),
            EFI_ACCESS_DENIED);
  ASSERT_EQ(BootServices.CloseProtocol(handle, &PROTOCOL_A, agent, nullptr), EFI_SUCCESS);
  // Records of mere look-ups do not hold an interface.
  ASSERT_EQ(BootServices.OpenProtocol(handle, &PROTOCOL_A, &opened, agent, nullptr,
                                      EFI_OPEN_PROTOCOL_GET_PROTOCOL),
            EFI_SUCCESS);
  EXPECT_EQ(BootServices.UninstallProtocolInterface(handle, &PROTOCOL_A, &interface), EFI_SUCCESS);
}

// ---- Multiple install and uninstall ---------------------------------------------------------

TEST_F(HandleDatabaseTest, InstallMultipleIsAllOrNothing) {
  int a = 0, b = 0;
  int event = 0;
  VOID* registration = nullptr;
  ASSERT_EQ(BootServices.RegisterProtocolNotify(&PROTOCOL_A, &event, &registration), EFI_SUCCESS);
  // The count is compared after the failed call to show that the handle created for it is gone
  // too.
  const size_t handles_before = LiveHandles().size();

  // A new handle: the same protocol twice fails the second time; nothing stays.
  EFI_HANDLE handle = nullptr;
  // The first two pairs succeed and the third repeats PROTOCOL_A, so both have to be taken out
  // again and the caller's handle is left null.
  EXPECT_EQ(BootServices.InstallMultipleProtocolInterfaces(&handle, &PROTOCOL_A, &a, &PROTOCOL_B,
                                                           &b, &PROTOCOL_A, &b, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(LiveHandles().size(), handles_before);
  EXPECT_TRUE(SignalledEvents().empty()) << "no notify for an install taken back";
  VOID* notified = nullptr;
  // The undone install must leave nothing queued on the registration either, not just no signal.
  EXPECT_EQ(BootServices.LocateProtocol(&PROTOCOL_A, registration, &notified), EFI_NOT_FOUND);

  // An existing handle keeps only what it had.
  EFI_HANDLE existing = NewHandle(PROTOCOL_C);
  EFI_HANDLE target = existing;
  // PROTOCOL_A goes in, then PROTOCOL_C fails because the handle already has it. Undoing this
  // removes PROTOCOL_A and keeps the original PROTOCOL_C.
  EXPECT_EQ(BootServices.InstallMultipleProtocolInterfaces(&target, &PROTOCOL_A, &a, &PROTOCOL_C,
                                                           &b, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(target, existing);
  EXPECT_EQ(ProtocolsOn(existing), std::vector<EFI_GUID>{PROTOCOL_C});

  EXPECT_EQ(BootServices.InstallMultipleProtocolInterfaces(&target, &PROTOCOL_A, &a, &PROTOCOL_B,
                                                           &b, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(ProtocolsOn(existing), (std::vector<EFI_GUID>{PROTOCOL_C, PROTOCOL_A, PROTOCOL_B}));
  // One signal for three attempts: only the install that succeeded as a whole is announced.
  EXPECT_EQ(SignalledEvents(), std::vector<EFI_EVENT>{&event});
}

TEST_F(HandleDatabaseTest, InstallMultipleRefusesADevicePathAlreadyInstalled) {
  std::vector<UINT8> path = MakeDevicePath({{2, 1, 0xd0, 0x41, 0x03, 0x0a, 0, 0, 0, 0}});
  // A copy with the same bytes at another address, so the duplicate has to be found by content and
  // not by pointer.
  std::vector<UINT8> same = path;
  std::vector<UINT8> longer =
      MakeDevicePath({{2, 1, 0xd0, 0x41, 0x03, 0x0a, 0, 0, 0, 0}, {1, 1, 0, 2}});
  EFI_HANDLE first = nullptr;
  ASSERT_EQ(BootServices.InstallMultipleProtocolInterfaces(&first, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                           path.data(), nullptr),
            EFI_SUCCESS);
  EFI_HANDLE second = nullptr;
  // The device path is the second pair, so the refusal must also leave nothing of PROTOCOL_A, and
  // second stays null for the next call to use.
  EXPECT_EQ(
      BootServices.InstallMultipleProtocolInterfaces(
          &second, &PROTOCOL_A, nullptr, &EFI_DEVICE_PATH_PROTOCOL_GUID, same.data(), nullptr),
      EFI_ALREADY_STARTED);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(BootServices.InstallMultipleProtocolInterfaces(&second, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                           longer.data(), nullptr),
            EFI_SUCCESS)
      << "a child's longer path is another device";
}

TEST_F(HandleDatabaseTest, UninstallMultipleIsAllOrNothing) {
  int a = 0, b = 0, c = 0;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(BootServices.InstallMultipleProtocolInterfaces(&handle, &PROTOCOL_A, &a, &PROTOCOL_B,
                                                           &b, &PROTOCOL_C, &c, nullptr),
            EFI_SUCCESS);
  // The last pair names the wrong interface: the two removed before it come back, in place.
  EXPECT_EQ(BootServices.UninstallMultipleProtocolInterfaces(handle, &PROTOCOL_A, &a, &PROTOCOL_B,
                                                             &b, &PROTOCOL_C, &a, nullptr),
            EFI_INVALID_PARAMETER);
  // The handle had no other protocols, so removing a pair at a time brings it close to empty; it
  // may be deleted only once the whole call has succeeded.
  ASSERT_TRUE(IsValidHandle(handle)) << "emptied for a moment, yet never deleted";
  // The restored protocols are back in their original order, not added at the end.
  EXPECT_EQ(ProtocolsOn(handle), (std::vector<EFI_GUID>{PROTOCOL_A, PROTOCOL_B, PROTOCOL_C}));
  EXPECT_EQ(Interface(handle, PROTOCOL_A), &a);

  // The pairs need not cover every protocol or be neighbours: PROTOCOL_B lies between the two and
  // stays.
  EXPECT_EQ(BootServices.UninstallMultipleProtocolInterfaces(handle, &PROTOCOL_A, &a, &PROTOCOL_C,
                                                             &c, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(ProtocolsOn(handle), std::vector<EFI_GUID>{PROTOCOL_B});
  EXPECT_EQ(BootServices.UninstallMultipleProtocolInterfaces(handle, &PROTOCOL_B, &b, nullptr),
            EFI_SUCCESS);
  EXPECT_FALSE(IsValidHandle(handle));
}

TEST_F(HandleDatabaseTest, UninstallMultipleRestartsDriversItStopped) {
  int a = 0, b = 0;
  EFI_HANDLE controller = nullptr;
  ASSERT_EQ(BootServices.InstallMultipleProtocolInterfaces(&controller, &PROTOCOL_A, &a,
                                                           &PROTOCOL_B, &b, nullptr),
            EFI_SUCCESS);
  FAKE_DRIVER driver;
  InstallFakeDriver(&driver, PROTOCOL_A, 1);
  ASSERT_EQ(BootServices.ConnectController(controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  // Removing PROTOCOL_A stops the driver, then the second pair fails because &a is not the
  // interface of PROTOCOL_B. Restoring PROTOCOL_A must also connect the driver again, which brings
  // starts from 1 to 2.
  EXPECT_EQ(BootServices.UninstallMultipleProtocolInterfaces(controller, &PROTOCOL_A, &a,
                                                             &PROTOCOL_B, &a, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(driver.stops, std::vector<UINTN>{0});
  EXPECT_EQ(driver.starts, 2) << "the driver manages the restored interface again";
}

// ---- Notifies -------------------------------------------------------------------------------

TEST_F(HandleDatabaseTest, NotifyRegistrationsSeeEachNewInterfaceOnce) {
  int event = 0, other_event = 0;
  VOID* registration = nullptr;
  VOID* other = nullptr;
  EXPECT_EQ(BootServices.RegisterProtocolNotify(&PROTOCOL_A, nullptr, &registration),
            EFI_INVALID_PARAMETER);
  ASSERT_EQ(BootServices.RegisterProtocolNotify(&PROTOCOL_A, &event, &registration), EFI_SUCCESS);
  ASSERT_EQ(BootServices.RegisterProtocolNotify(&PROTOCOL_B, &other_event, &other), EFI_SUCCESS);
  EFI_HANDLE existing = NewHandle(PROTOCOL_B);
  EXPECT_EQ(SignalledEvents(), std::vector<EFI_EVENT>{&other_event});
  // Drops the signal for PROTOCOL_B so that the next check sees only those for PROTOCOL_A.
  SignalledEvents().clear();

  int first = 0, second = 0;
  EFI_HANDLE one = NewHandle(PROTOCOL_A, &first);
  EFI_HANDLE two = NewHandle(PROTOCOL_A, &second);
  EXPECT_EQ(SignalledEvents(), (std::vector<EFI_EVENT>{&event, &event}));

  // LocateHandle hands them out one at a time; a probe takes nothing.
  UINTN size = 0;
  EFI_HANDLE found[2] = {};
  // With a size of 0 this only asks for the space needed. Two handles are waiting, but the answer
  // is the size of one, because each call hands out one.
  EXPECT_EQ(BootServices.LocateHandle(ByRegisterNotify, nullptr, registration, &size, found),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, sizeof(EFI_HANDLE));
  size = sizeof found;
  EXPECT_EQ(BootServices.LocateHandle(ByRegisterNotify, nullptr, registration, &size, found),
            EFI_SUCCESS);
  EXPECT_EQ(size, sizeof(EFI_HANDLE));
  // The oldest unread handle comes first. That it is still one shows that the size query did not
  // use it up.
  EXPECT_EQ(found[0], one);
  VOID* interface = nullptr;
  // LocateProtocol reads the same queue as LocateHandle: one is already taken, so this gives the
  // interface of two, and the next call finds nothing.
  EXPECT_EQ(BootServices.LocateProtocol(&PROTOCOL_A, registration, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &second);
  EXPECT_EQ(BootServices.LocateProtocol(&PROTOCOL_A, registration, &interface), EFI_NOT_FOUND);
  EXPECT_EQ(BootServices.LocateHandle(ByRegisterNotify, nullptr, nullptr, &size, found),
            EFI_INVALID_PARAMETER);

  // An interface uninstalled before anyone looked is not reported.
  int third = 0;
  EFI_HANDLE three = NewHandle(PROTOCOL_A, &third);
  // The uninstall must remove the unread entry, or the registration would lead to an interface
  // that no longer exists.
  ASSERT_EQ(BootServices.UninstallProtocolInterface(three, &PROTOCOL_A, &third), EFI_SUCCESS);
  EXPECT_EQ(BootServices.LocateProtocol(&PROTOCOL_A, registration, &interface), EFI_NOT_FOUND);
  (void)two;
  (void)existing;
}

// A registration made before the install hears of the install and of each reinstall: each is
// one new interface, so the handle is given once for each (once for both when nobody looked in
// between), then EFI_NOT_FOUND.
TEST_F(HandleDatabaseTest, NotifyRegistrationsGiveAReinstalledHandleOncePerChange) {
  struct ROW {
    const char* name;
    bool look_after_install;  // the registration is read between the install and the reinstall
    // Row one reads r, then after the other install and the reinstall reads o and r, giving "ror".
    // In row two nobody reads in between, so the reinstall moves the unread r behind o and leaves
    // "or".
    const char* expected;     // the handles given in order: 'r' the reinstalled one, 'o' the other
  } rows[] = {
      {"read after each change", true, "ror"},
      {"read once after both", false, "or"},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    InstallCoreServices(Machine::object());
    int event = 0, first = 0, second = 0, third = 0;
    VOID* registration = nullptr;
    ASSERT_EQ(BootServices.RegisterProtocolNotify(&PROTOCOL_A, &event, &registration),
              EFI_SUCCESS);
    // Declared before read_all, which captures them by reference and compares against the values
    // they have when it runs.
    EFI_HANDLE reinstalled = nullptr, other = nullptr;
    std::string found;
    auto read_all = [&] {
      // The bound makes a registration that never runs dry fail the comparison instead of looping
      // for ever; at most two handles are waiting at a time.
      for (int guard = 0; guard < 8; ++guard) {
        EFI_HANDLE handle = nullptr;
        UINTN size = sizeof handle;
        EFI_STATUS status =
            BootServices.LocateHandle(ByRegisterNotify, nullptr, registration, &size, &handle);
        if (status == EFI_NOT_FOUND) return;
        // Within the lambda an ASSERT returns only from the lambda, so the test goes on to the
        // comparison of found.
        ASSERT_EQ(status, EFI_SUCCESS);
        found += handle == reinstalled ? 'r' : handle == other ? 'o' : '?';
      }
    };
    reinstalled = NewHandle(PROTOCOL_A, &first);
    if (row.look_after_install) read_all();
    other = NewHandle(PROTOCOL_A, &third);
    ASSERT_EQ(BootServices.ReinstallProtocolInterface(reinstalled, &PROTOCOL_A, &first, &second),
              EFI_SUCCESS);
    read_all();
    EXPECT_EQ(found, row.expected);
    // Two installs and one reinstall give three signals in both rows: signals are not merged, even
    // when the handles to be read are.
    EXPECT_EQ(SignalledEvents(), (std::vector<EFI_EVENT>{&event, &event, &event}));
  }
}

TEST_F(HandleDatabaseTest, ForgottenEventsAreNotSignalled) {
  int event = 0;
  VOID* registration = nullptr;
  ASSERT_EQ(BootServices.RegisterProtocolNotify(&PROTOCOL_A, &event, &registration), EFI_SUCCESS);
  // Drops the registration by its event, so the install that follows has nobody to tell.
  ForgetProtocolNotifies(&event);
  NewHandle(PROTOCOL_A);
  EXPECT_TRUE(SignalledEvents().empty());
}

// ---- Configuration table --------------------------------------------------------------------

TEST_F(HandleDatabaseTest, ConfigurationTableAddReplaceRemove) {
  int first = 0, second = 0;
  EXPECT_EQ(BootServices.InstallConfigurationTable(nullptr, &first), EFI_INVALID_PARAMETER);
  // A null table asks for removal, and there is no entry for this GUID yet.
  EXPECT_EQ(BootServices.InstallConfigurationTable(&PROTOCOL_A, nullptr), EFI_NOT_FOUND);
  ASSERT_EQ(BootServices.InstallConfigurationTable(&PROTOCOL_A, &first), EFI_SUCCESS);
  ASSERT_EQ(BootServices.InstallConfigurationTable(&PROTOCOL_B, &second), EFI_SUCCESS);
  ASSERT_EQ(SystemTable.NumberOfTableEntries, 2u);
  // Checks that the whole array, both entries of it, lies within the arena.
  EXPECT_TRUE(ArenaContains(SystemTable.ConfigurationTable, 2 * sizeof(EFI_CONFIGURATION_TABLE)));
  ASSERT_EQ(BootServices.InstallConfigurationTable(&PROTOCOL_A, &second), EFI_SUCCESS);
  EXPECT_EQ(SystemTable.NumberOfTableEntries, 2u);
  // The entry is replaced where it stood, so the count stays 2 and PROTOCOL_A keeps index 0.
  EXPECT_EQ(SystemTable.ConfigurationTable[0].VendorTable, &second);
  ASSERT_EQ(BootServices.InstallConfigurationTable(&PROTOCOL_A, nullptr), EFI_SUCCESS);
  ASSERT_EQ(SystemTable.NumberOfTableEntries, 1u);
  // Removing entry 0 closes the gap: PROTOCOL_B moves down from index 1.
  EXPECT_EQ(SystemTable.ConfigurationTable[0].VendorGuid, PROTOCOL_B);

  // Grows past its first capacity, keeping every entry.
  std::vector<EFI_GUID> guids(40, PROTOCOL_C);
  for (size_t i = 0; i < guids.size(); ++i) {
    // Gives each of the 40 GUIDs a different first field, 0 to 39, so that each adds an entry and
    // none replaces another.
    guids[i].Data1 = UINT32(i);
    ASSERT_EQ(BootServices.InstallConfigurationTable(&guids[i], &first), EFI_SUCCESS);
  }
  ASSERT_EQ(SystemTable.NumberOfTableEntries, 41u);
  EXPECT_EQ(SystemTable.ConfigurationTable[0].VendorGuid, PROTOCOL_B);
  // PROTOCOL_B has index 0 and guids[i] has index i + 1, so the last one, guids[39], is at 40 of
  // 41 entries.
  EXPECT_EQ(SystemTable.ConfigurationTable[40].VendorGuid, guids[39]);
}

TEST_F(HandleDatabaseTest, ConfigurationTableChangesSignalTheTablesGroup) {
  // Static because the lambdas below have to convert to plain function pointers and so cannot
  // capture anything. Statics keep their values between runs, hence the reset that follows.
  static std::vector<EFI_GUID> created_groups;
  static int open_events;
  created_groups.clear();
  open_events = 0;
  // Replaces the service in the table to watch how a table change signals a group: it creates an
  // event in that group, signals it and closes it. The handle given out is the address of
  // open_events, which is what SignalledEvents shows later.
  BootServices.CreateEventEx = [](UINT32 type, EFI_TPL, EFI_EVENT_NOTIFY notify, const VOID*,
                                  const EFI_GUID* group, EFI_EVENT* event) EFIAPI -> EFI_STATUS {
    EXPECT_EQ(type, EVT_NOTIFY_SIGNAL);
    EXPECT_NE(notify, nullptr);
    created_groups.push_back(*group);
    ++open_events;
    *event = &open_events;
    return EFI_SUCCESS;
  };
  BootServices.CloseEvent = [](EFI_EVENT) EFIAPI -> EFI_STATUS {
    --open_events;
    return EFI_SUCCESS;
  };
  int table = 0;
  ASSERT_EQ(BootServices.InstallConfigurationTable(&PROTOCOL_A, &table), EFI_SUCCESS);
  // Removing the entry has to signal the group just as adding it did, so two events are expected
  // in all.
  ASSERT_EQ(BootServices.InstallConfigurationTable(&PROTOCOL_A, nullptr), EFI_SUCCESS);
  EXPECT_EQ(created_groups, (std::vector<EFI_GUID>{PROTOCOL_A, PROTOCOL_A}));
  EXPECT_EQ(SignalledEvents(), (std::vector<EFI_EVENT>{&open_events, &open_events}));
  EXPECT_EQ(open_events, 0) << "the signalling event is closed again";
}

// ---- An image's handle going away -----------------------------------------------------------

TEST_F(HandleDatabaseTest, DeletingAHandleTakesEverythingWithIt) {
  int a = 0, b = 0;
  EFI_HANDLE image = NewHandle(PROTOCOL_A, &a);
  // Someone else installed a protocol on the image handle too.
  ASSERT_EQ(BootServices.InstallProtocolInterface(&image, &PROTOCOL_B, EFI_NATIVE_INTERFACE, &b),
            EFI_SUCCESS);
  EFI_HANDLE device = NewHandle(PROTOCOL_C);
  VOID* opened = nullptr;
  // Here the image is the agent: the open is recorded on the device's protocol, not on the image
  // handle, so deleting the image has to clear records held by other handles.
  ASSERT_EQ(BootServices.OpenProtocol(device, &PROTOCOL_C, &opened, image, nullptr,
                                      EFI_OPEN_PROTOCOL_EXCLUSIVE),
            EFI_SUCCESS);

  DeleteHandleAndProtocols(image);
  EXPECT_FALSE(IsValidHandle(image));
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* info = nullptr;
  // Starts at 99 so that the expected 0 must have been written by the call.
  UINTN count = 99;
  ASSERT_EQ(BootServices.OpenProtocolInformation(device, &PROTOCOL_C, &info, &count), EFI_SUCCESS);
  EXPECT_EQ(count, 0u) << "the image's exclusive open went with it";
  BootServices.FreePool(info);
  // An exclusive open left behind would make this fail with EFI_ACCESS_DENIED, as in
  // ExclusiveOpenBlocksUninstall.
  EXPECT_EQ(BootServices.UninstallProtocolInterface(device, &PROTOCOL_C, nullptr), EFI_SUCCESS);
}

}  // namespace
}  // namespace hostfw::testing_support

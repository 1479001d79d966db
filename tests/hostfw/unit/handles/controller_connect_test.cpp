// ConnectController and DisconnectController over fake drivers.
#include "core_services_fixture.h"

namespace hostfw::testing_support {
namespace {

using ControllerConnectTest = CoreServicesTest;

TEST_F(ControllerConnectTest, TheBestDriverWins) {
  struct ROW {
    const char* name;
    bool override_with_low;
    int low_starts;
    int high_starts;
  } rows[] = {
      {"highest version first", false, 0, 1},
      {"the caller's override list first", true, 1, 0},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts each row with an empty set of drivers; the fakes are locals of the loop body and do
    // not outlive their row.
    InstallCoreServices(Machine::object());
    EFI_HANDLE controller = NewHandle(PROTOCOL_A);
    FAKE_DRIVER low, high, middle;
    EFI_HANDLE low_handle = InstallFakeDriver(&low, PROTOCOL_A, 0x10);
    // The highest version is installed between the two others, so picking the first or the last
    // installed driver would fail the row.
    InstallFakeDriver(&high, PROTOCOL_A, 0x30);
    InstallFakeDriver(&middle, PROTOCOL_A, 0x20);
    // The override list ends with a null handle. It holds only the lowest version, which then
    // beats 0x30 and 0x20.
    EFI_HANDLE overrides[] = {low_handle, nullptr};
    EXPECT_EQ(BootServices.ConnectController(
                  controller, row.override_with_low ? overrides : nullptr, nullptr, FALSE),
              EFI_SUCCESS);
    EXPECT_EQ(low.starts, row.low_starts);
    EXPECT_EQ(high.starts, row.high_starts);
    EXPECT_EQ(middle.starts, 0) << "the controller is taken: the others are not supported";
  }
}

TEST_F(ControllerConnectTest, NothingToStart) {
  EFI_HANDLE controller = NewHandle(PROTOCOL_B);
  EXPECT_EQ(BootServices.ConnectController(controller, nullptr, nullptr, TRUE), EFI_NOT_FOUND)
      << "no drivers at all";
  FAKE_DRIVER driver;
  InstallFakeDriver(&driver, PROTOCOL_A, 1);
  // The driver supports PROTOCOL_A and the controller carries only PROTOCOL_B, so the result is
  // the same as with no driver.
  EXPECT_EQ(BootServices.ConnectController(controller, nullptr, nullptr, TRUE), EFI_NOT_FOUND);
  // With no nodes given, the path consists of the end node alone. Connecting then succeeds
  // although no driver was started.
  std::vector<UINT8> end = MakeDevicePath({});
  EXPECT_EQ(BootServices.ConnectController(controller, nullptr, AsPath(end), FALSE), EFI_SUCCESS)
      << "an end node asks for no child";

  EFI_HANDLE managed = NewHandle(PROTOCOL_A);
  ASSERT_EQ(BootServices.ConnectController(managed, nullptr, nullptr, FALSE), EFI_SUCCESS);
  EXPECT_EQ(BootServices.ConnectController(managed, nullptr, nullptr, FALSE), EFI_NOT_FOUND)
      << "already managed";
  // The second connect neither started the driver again nor reported success for the management
  // already in place.
  EXPECT_EQ(driver.starts, 1);
}

// A bus driver on PROTOCOL_A makes a child with PROTOCOL_B; a device driver takes PROTOCOL_B.
TEST_F(ControllerConnectTest, RecursiveConnectReachesChildren) {
  struct ROW {
    const char* name;
    BOOLEAN recursive;
    int device_starts;
  } rows[] = {{"recursive", TRUE, 1}, {"not recursive", FALSE, 0}};
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    InstallCoreServices(Machine::object());
    EFI_HANDLE controller = NewHandle(PROTOCOL_A);
    FAKE_DRIVER bus, device;
    // Makes the fake act as a bus driver: starting it creates one child handle that carries this
    // protocol.
    bus.produces = &PROTOCOL_B;
    InstallFakeDriver(&bus, PROTOCOL_A, 1);
    InstallFakeDriver(&device, PROTOCOL_B, 1);
    EXPECT_EQ(BootServices.ConnectController(controller, nullptr, nullptr, row.recursive),
              EFI_SUCCESS);
    ASSERT_EQ(bus.children.size(), 1u);
    EXPECT_EQ(device.starts, row.device_starts);
    // A later recursive connect still reaches the child, though the bus starts nothing new.
    EXPECT_EQ(BootServices.ConnectController(controller, nullptr, nullptr, TRUE), EFI_NOT_FOUND);
    // One start in both rows. In the recursive row the child was already managed and is left
    // alone; in the other row this later connect is what started the device driver, even though
    // the call returned EFI_NOT_FOUND.
    EXPECT_EQ(device.starts, 1);
  }
}

TEST_F(ControllerConnectTest, DisconnectStopsChildrenThenTheDriver) {
  struct ROW {
    const char* name;
    bool only_the_child;
    EFI_STATUS bus_stop;
    EFI_STATUS expected;
    // The number of children passed to each Stop call, in order. {1, 0} is one call for the single
    // child and then one for the driver itself; a failure in the first call ends the sequence at
    // {1}.
    std::vector<UINTN> bus_stops;
  } rows[] = {
      {"the whole controller", false, EFI_SUCCESS, EFI_SUCCESS, {1, 0}},
      {"its only child: the bus goes too", true, EFI_SUCCESS, EFI_SUCCESS, {1, 0}},
      {"a bus that will not stop", false, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR, {1}},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    InstallCoreServices(Machine::object());
    EFI_HANDLE controller = NewHandle(PROTOCOL_A);
    FAKE_DRIVER bus;
    bus.produces = &PROTOCOL_B;
    EFI_HANDLE bus_handle = InstallFakeDriver(&bus, PROTOCOL_A, 1);
    ASSERT_EQ(BootServices.ConnectController(controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
    ASSERT_EQ(bus.children.size(), 1u);
    EFI_HANDLE child = bus.children[0];
    // Set only after the connect, since it concerns the Stop calls made by the disconnect.
    bus.stop_status = row.bus_stop;
    EXPECT_EQ(BootServices.DisconnectController(controller, bus_handle,
                                                row.only_the_child ? child : nullptr),
              row.expected);
    EXPECT_EQ(bus.stops, row.bus_stops);
    // The child disappears when the bus stops and has to survive when the bus refuses.
    EXPECT_EQ(IsValidHandle(child), row.expected != EFI_SUCCESS);
  }
}

TEST_F(ControllerConnectTest, DisconnectWithNothingToStopSucceeds) {
  EFI_HANDLE controller = NewHandle(PROTOCOL_A);
  FAKE_DRIVER driver, bystander;
  InstallFakeDriver(&driver, PROTOCOL_A, 1);
  EFI_HANDLE bystander_handle = InstallFakeDriver(&bystander, PROTOCOL_C, 1);
  // Nothing manages the controller yet; a null driver handle means whichever drivers do.
  EXPECT_EQ(BootServices.DisconnectController(controller, nullptr, nullptr), EFI_SUCCESS);
  ASSERT_EQ(BootServices.ConnectController(controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  // The bystander is a valid driver but does not manage this controller, so there is nothing to do
  // and the real driver keeps running.
  EXPECT_EQ(BootServices.DisconnectController(controller, bystander_handle, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(driver.stops.empty()) << "only the named driver is stopped";
  EXPECT_EQ(BootServices.DisconnectController(controller, nullptr, nullptr), EFI_SUCCESS);
  // One Stop call with no children, because this driver made none.
  EXPECT_EQ(driver.stops, std::vector<UINTN>{0});
}

}  // namespace
}  // namespace hostfw::testing_support

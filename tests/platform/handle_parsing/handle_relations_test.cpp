// Driver-model relationships on the host firmware's handle database: a bus driver that manages
// two controllers (the first without children, the second with three), a second driver that
// also manages the second controller and created one of the same children, and a driver of the
// usual kind connected through ConnectController.
#include "support/handle_parsing/handle_relations.h"

#include <algorithm>
#include <vector>

#include "core_services_fixture.h"
#include "hostfw/firmware.h"
#include "hostfw/memory/memory.h"
#include "kit/platform_globals.h"
#include "platform_fixture.h"
#include "support/handle_parsing/protocol_guids.h"
#include "uefi/protocol/component_name.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/driver_binding.h"
#include "uefi/protocol/loaded_image.h"

namespace {

using hostfw::testing_support::AsPath;
using hostfw::testing_support::MakeDevicePath;
using Handles = std::vector<EFI_HANDLE>;

// Builds a small driver-model graph from open-protocol records and checks the roles, parents and
// children that the queries derive from it. SetUp creates the handles first and then opens
// protocols between them; the order of creation matters, because expected lists follow the
// database order and one test needs second to be the last handle. Array results come from the
// pool, so the tests copy them with TakeTerminated or FromArray and free them, and TearDown checks
// that none is left. Some tests replace a boot service for a few calls to make a query fail.
constexpr EFI_GUID BUS_IO = {0x7f1e0001, 0x5a5a, 0x4b4b, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID SIDE_IO = {0x7f1e0002, 0x5a5a, 0x4b4b, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID PRODUCED = {0x7f1e0003, 0x5a5a, 0x4b4b, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID NOBODYS = {0x7f1e00ff, 0x5a5a, 0x4b4b, {1, 2, 3, 4, 5, 6, 7, 8}};

// A binding that declines every controller, so ConnectController passes the hand-made drivers by.
EFI_STATUS EFIAPI DeclineEveryController(EFI_DRIVER_BINDING_PROTOCOL*, EFI_HANDLE,
                                         EFI_DEVICE_PATH_PROTOCOL*) {
  return EFI_UNSUPPORTED;
}

// Leaves the array with the caller, who still has to free it. A null array gives an empty vector
// whatever the count says.
Handles FromArray(const EFI_HANDLE* array, UINTN count) {
  return array == nullptr ? Handles{} : Handles(array, array + count);
}
// A NULL-terminated array as a vector; the array is freed.
Handles TakeTerminated(EFI_HANDLE* array) {
  Handles out;
  // Testing h itself first lets a null array count as an empty one.
  for (EFI_HANDLE* h = array; h != nullptr && *h != nullptr; ++h) out.push_back(*h);
  gBS->FreePool(array);
  return out;
}

class HandleRelationsTest : public PlatformTest {
 protected:
  void SetUp() override {
    StartMachine();
    // The two drivers carry different extra protocols, a component name here and configuration and
    // diagnostics on side, so that the role tests can tell them apart.
    bus = NewHandle({{&EFI_DRIVER_BINDING_PROTOCOL_GUID, InertBinding(&bus_binding)},
                     {&EFI_COMPONENT_NAME2_PROTOCOL_GUID, &dummy}});
    side = NewHandle({{&EFI_DRIVER_BINDING_PROTOCOL_GUID, InertBinding(&side_binding)},
                      {&known_protocol_guids::EFI_DRIVER_CONFIGURATION2_PROTOCOL_GUID, &dummy},
                      {&known_protocol_guids::EFI_DRIVER_DIAGNOSTICS_PROTOCOL_GUID, &dummy}});
    first = NewDevice(1, {&BUS_IO});
    // The children carry a device path and nothing else; their ties to a driver come from the open
    // records below.
    for (UINT8 i = 0; i < 3; ++i) children.push_back(NewDevice(UINT8(0x10 + i), {}));
    // Created last, so that it is the last handle of the database.
    second = NewDevice(2, {&BUS_IO, &SIDE_IO});

    // Each record names the opened handle, the driver as agent, and a controller. With BY_DRIVER
    // the controller is the opened handle itself, which marks it as managed. With
    // BY_CHILD_CONTROLLER it is the child, which makes the opened handle, second, the parent.
    Open(first, BUS_IO, bus, first, EFI_OPEN_PROTOCOL_BY_DRIVER);
    Open(second, BUS_IO, bus, second, EFI_OPEN_PROTOCOL_BY_DRIVER);
    for (EFI_HANDLE child : children)
      Open(second, BUS_IO, bus, child, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    Open(second, SIDE_IO, side, second, EFI_OPEN_PROTOCOL_BY_DRIVER);
    Open(second, SIDE_IO, side, children[0], EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    // Begins after the setup, so blocks taken for these handles and records are not counted
    // against the test.
    hostfw::BeginImageAccounting();
  }
  void TearDown() override {
    EXPECT_TRUE(hostfw::UnfreedPoolBlocks().empty()) << "pool blocks left behind";
    PlatformTest::TearDown();
  }

  // Of the three functions just the first, the support check, is filled in. It declines, so
  // ConnectController does not go on to the start function, which is null. The argument is
  // returned so that the call fits into an initializer list.
  static EFI_DRIVER_BINDING_PROTOCOL* InertBinding(EFI_DRIVER_BINDING_PROTOCOL* binding) {
    *binding = {DeclineEveryController, nullptr, nullptr, 0x10, nullptr, nullptr};
    return binding;
  }

  struct INSTALL {
    const EFI_GUID* guid;
    VOID* interface;
  };
  // The first install turns the null handle into a new one and the following installs add to it.
  // An empty list would return null.
  EFI_HANDLE NewHandle(std::initializer_list<INSTALL> protocols) {
    EFI_HANDLE handle = nullptr;
    for (const INSTALL& p : protocols)
      EXPECT_EQ(gBS->InstallProtocolInterface(&handle, p.guid, EFI_NATIVE_INTERFACE, p.interface),
                EFI_SUCCESS);
    return handle;
  }
  // A device with a path of its own and the given protocols.
  EFI_HANDLE NewDevice(UINT8 device, std::initializer_list<const EFI_GUID*> protocols) {
    // The protocol refers to these bytes by pointer, so they are kept in the fixture and not in a
    // local.
    paths.push_back(MakeDevicePath({{HARDWARE_DEVICE_PATH, HW_PCI_DP, 0, device}}));
    EFI_HANDLE handle = NewHandle({{&EFI_DEVICE_PATH_PROTOCOL_GUID, AsPath(paths.back())}});
    for (const EFI_GUID* guid : protocols)
      EXPECT_EQ(gBS->InstallProtocolInterface(&handle, guid, EFI_NATIVE_INTERFACE, &dummy),
                EFI_SUCCESS);
    return handle;
  }
  void Open(EFI_HANDLE handle, const EFI_GUID& guid, EFI_HANDLE agent, EFI_HANDLE controller,
            UINT32 attributes) {
    // The interface is not needed; the call is made for the open record it leaves. ASSERT_EQ needs
    // a function that returns void, and it ends this helper alone, not the caller.
    VOID* interface = nullptr;
    ASSERT_EQ(gBS->OpenProtocol(handle, &guid, &interface, agent, controller, attributes),
              EFI_SUCCESS);
  }
  // Asks the same question twice, once for the array and once for the count alone, and requires
  // equal status and count. The array must end with a null entry, as TakeTerminated walks up to
  // it.
  Handles Roles(EFI_HANDLE driver, EFI_HANDLE controller, UINT64 mask, EFI_STATUS expected) {
    // Both outputs start with values that are plainly wrong, so a call that fails without clearing
    // them is noticed: the expected empty result needs a count of 0 and a null array.
    UINTN count = 99;
    EFI_HANDLE* array = reinterpret_cast<EFI_HANDLE*>(&count);
    EXPECT_EQ(HandlesWithRoles(driver, controller, mask, &count, &array), expected);
    Handles found = TakeTerminated(array);
    EXPECT_EQ(count, found.size());
    UINTN count_only = 99;
    EXPECT_EQ(HandlesWithRoles(driver, controller, mask, &count_only, nullptr), expected);
    EXPECT_EQ(count_only, count);
    return found;
  }
  static bool Holds(const Handles& all, EFI_HANDLE handle) {
    return std::find(all.begin(), all.end(), handle) != all.end();
  }

  // Serves as the interface wherever the presence of a GUID is what counts.
  UINT32 dummy = 0;
  EFI_DRIVER_BINDING_PROTOCOL bus_binding{}, side_binding{};
  // Growing the outer vector moves the inner ones but leaves their bytes in place, so paths that
  // are already installed stay valid.
  std::vector<std::vector<UINT8>> paths;
  EFI_HANDLE bus = nullptr, side = nullptr, first = nullptr, second = nullptr;
  Handles children;
};

// The driver and controller arguments set the point of view, and null leaves one open. The
// children of side on second are children[0] alone, because side opened second for that child
// only, while bus did so for all three. The same records read from the child's end give its parent
// second and its creators bus and side.
TEST_F(HandleRelationsTest, RolesRelativeToADriverOrAController) {
  struct ROW {
    const char* label;
    EFI_HANDLE driver;
    EFI_HANDLE controller;
    UINT64 mask;
    Handles expected;
  } rows[] = {
      {"managing_drivers_of_second", nullptr, second, 0xC, {bus, side}},
      {"managing_drivers_of_first", nullptr, first, 0xC, {bus}},
      {"controllers_of_bus", bus, nullptr, 0x500, {first, second}},
      {"controllers_of_side", side, nullptr, 0x500, {second}},
      {"children_of_bus_on_second", bus, second, 0x900, {children[0], children[1], children[2]}},
      {"children_of_side_on_second", side, second, 0x900, {children[0]}},
      {"parents_of_shared_child", nullptr, children[0], 0x200, {second}},
      {"creators_of_shared_child", nullptr, children[0], 0x10, {bus, side}},
      {"creators_of_other_child", nullptr, children[2], 0x10, {bus}},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Roles(row.driver, row.controller, row.mask, EFI_SUCCESS), row.expected);
  }
}

// Bits in a mask add up as conditions: in both_bits, side has the driver binding but no component
// name, so one match of two is not enough.
TEST_F(HandleRelationsTest, RolesFromTheProtocolsAHandleCarries) {
  struct ROW {
    const char* label;
    UINT64 mask;
    Handles holders;
    Handles others;
  } rows[] = {
      {"image", HANDLE_ROLE_IMAGE, {image_handle}, {bus, side, first}},
      {"driver_binding", HANDLE_ROLE_DRIVER_BINDING, {bus, side}, {first, image_handle}},
      {"configuration", HANDLE_ROLE_CONFIGURATION, {side}, {bus}},
      {"diagnostics", HANDLE_ROLE_DIAGNOSTICS, {side}, {bus}},
      {"component_name", HANDLE_ROLE_COMPONENT_NAME, {bus}, {side}},
      {"device", HANDLE_ROLE_DEVICE, {first, second, children[2]}, {bus, side}},
      {"both_bits", HANDLE_ROLE_DRIVER_BINDING | HANDLE_ROLE_COMPONENT_NAME, {bus}, {side}},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.label);
    // Other handles of the machine may match too: only ours are judged.
    Handles found = Roles(nullptr, nullptr, row.mask, EFI_SUCCESS);
    for (EFI_HANDLE h : row.holders) EXPECT_TRUE(Holds(found, h));
    for (EFI_HANDLE h : row.others) EXPECT_FALSE(Holds(found, h));
  }
  // Mask 0 demands no bit, so the result has to equal the firmware's own list, order included.
  UINTN all = 0;
  EFI_HANDLE* buffer = nullptr;
  ASSERT_EQ(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &all, &buffer), EFI_SUCCESS);
  EXPECT_EQ(Roles(nullptr, nullptr, 0, EFI_SUCCESS), FromArray(buffer, all)) << "mask 0: all";
  gBS->FreePool(buffer);
}

// A refused mask and a search without a match both come back empty, and the status tells them
// apart. 0x501 shows that the lowest bit is refused even beside the bits of a valid mask. In
// nobody_matches a device is passed as the driver; it manages nothing, so the search itself is
// valid but finds no handle.
TEST_F(HandleRelationsTest, MasksThatAreRefusedOrMatchNothing) {
  struct ROW {
    const char* label;
    EFI_HANDLE driver;
    EFI_HANDLE controller;
    UINT64 mask;
    EFI_STATUS status;
  } rows[] = {
      {"bit_one", nullptr, nullptr, 0x1, EFI_INVALID_PARAMETER},
      {"above_valid_bits", nullptr, nullptr, 0x1000, EFI_INVALID_PARAMETER},
      {"valid_with_bit_one", bus, nullptr, 0x501, EFI_INVALID_PARAMETER},
      {"child_without_driver", nullptr, second, 0x800, EFI_INVALID_PARAMETER},
      {"nobody_matches", first, nullptr, 0x500, EFI_NOT_FOUND},
      {"no_children_on_first", bus, first, 0x900, EFI_NOT_FOUND},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Roles(row.driver, row.controller, row.mask, row.status), Handles{});
  }
  // The count is required, while the array may be left out, as Roles does on its second call.
  EXPECT_EQ(HandlesWithRoles(nullptr, nullptr, 0, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(HandleRelationsTest, ChildrenOfControllersAndDrivers) {
  UINTN count = 99;
  EFI_HANDLE* array = nullptr;
  // The shared child is listed once per driver that created it.
  ASSERT_EQ(ChildHandlesOfController(second, &count, &array), EFI_SUCCESS);
  EXPECT_EQ(FromArray(array, count), (Handles{children[0], children[1], children[2], children[0]}));
  gBS->FreePool(array);
  // A null array pointer asks for the count alone, so there is nothing to free.
  EXPECT_EQ(ChildHandlesOfController(second, &count, nullptr), EFI_SUCCESS);
  EXPECT_EQ(count, 4u);

  // Being managed by a driver is enough for success, even with no children. children[1] is itself
  // a child but has no managing driver, so the call after this one reports EFI_NOT_FOUND.
  EXPECT_EQ(ChildHandlesOfController(first, &count, &array), EFI_SUCCESS);
  EXPECT_EQ(count, 0u) << "managed, but without children";
  gBS->FreePool(array);
  EXPECT_EQ(ChildHandlesOfController(children[1], &count, &array), EFI_NOT_FOUND);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ChildHandlesOfController(second, nullptr, &array), EFI_INVALID_PARAMETER);

  // The bus driver: no children on its first controller, three on its second.
  ASSERT_EQ(ChildCountOfDriver(bus, &count, &array), EFI_SUCCESS);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(FromArray(array, count), (Handles{children[0], children[1], children[2]}));
  gBS->FreePool(array);
  // The shared child counts for side as well: 3 for bus and 1 for side make the 4 entries listed
  // for second above.
  EXPECT_EQ(ChildCountOfDriver(side, &count, nullptr), EFI_SUCCESS);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(ChildCountOfDriver(image_handle, &count, &array), EFI_NOT_FOUND);
  EXPECT_EQ(count, 0u);
}

// Which query of the classification walk fails, on the last handle of the database.
enum FAULT { PROTOCOLS_PER_HANDLE, OPEN_INFORMATION };
// The replacement services are plain functions with fixed signatures, so they learn the handle to
// fail on and the real services through these globals, which have to be set before a replacement
// goes in.
EFI_HANDLE failing_handle = nullptr;
EFI_PROTOCOLS_PER_HANDLE real_protocols_per_handle = nullptr;
EFI_OPEN_PROTOCOL_INFORMATION real_open_information = nullptr;

// Passes the other handles on to the real service, so the walk sees true data everywhere but on
// the failing handle.
EFI_STATUS EFIAPI FailingProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID*** buffer, UINTN* count) {
  if (handle == failing_handle) return EFI_DEVICE_ERROR;
  return real_protocols_per_handle(handle, buffer, count);
}
EFI_STATUS EFIAPI FailingOpenInformation(EFI_HANDLE handle, const EFI_GUID* protocol,
                                         EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** entries,
                                         UINTN* count) {
  if (handle == failing_handle) return EFI_DEVICE_ERROR;
  return real_open_information(handle, protocol, entries, count);
}

// The walk has to go on past a handle it cannot query and still return success. With the failure
// on the last handle, the test also shows that the status of the final query is not what the
// function returns.
TEST_F(HandleRelationsTest, AFailingQueryOnTheLastHandleOnlySkipsThatHandle) {
  UINTN all = 0;
  EFI_HANDLE* buffer = nullptr;
  ASSERT_EQ(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &all, &buffer), EFI_SUCCESS);
  failing_handle = buffer[all - 1];
  gBS->FreePool(buffer);
  // Holds because SetUp creates second after the other handles.
  ASSERT_EQ(failing_handle, second);
  real_protocols_per_handle = gBS->ProtocolsPerHandle;
  real_open_information = gBS->OpenProtocolInformation;

  // Without its protocol list nothing is known about second, so its role is 0. With the list but
  // no open records its device path still makes it a device, but it no longer shows as managed by
  // bus.
  struct ROW {
    const char* label;
    FAULT fault;
    HANDLE_ROLE second_role;  // what the failing handle still shows
  } rows[] = {
      {"protocols_per_handle", PROTOCOLS_PER_HANDLE, 0},
      {"open_information", OPEN_INFORMATION, HANDLE_ROLE_DEVICE},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.label);
    if (row.fault == PROTOCOLS_PER_HANDLE) gBS->ProtocolsPerHandle = FailingProtocolsPerHandle;
    if (row.fault == OPEN_INFORMATION) gBS->OpenProtocolInformation = FailingOpenInformation;
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    HANDLE_ROLE* roles = nullptr;
    EXPECT_EQ(ClassifyAllHandles(bus, nullptr, &count, &handles, &roles), EFI_SUCCESS);
    // The real services go back before the ASSERT lines, which could otherwise end the test with a
    // replacement still in the table.
    gBS->ProtocolsPerHandle = real_protocols_per_handle;
    gBS->OpenProtocolInformation = real_open_information;
    ASSERT_EQ(count, all);
    ASSERT_NE(roles, nullptr);
    for (UINTN i = 0; i < count; ++i) {
      // Starts as the actual role, so handles other than first, second and bus pass without being
      // judged.
      HANDLE_ROLE expected = roles[i];
      // Roles are computed relative to bus, passed as the driver above, so first shows as a
      // controller it manages.
      if (handles[i] == first) expected = HANDLE_ROLE_DEVICE | HANDLE_ROLE_MANAGED_CONTROLLER;
      if (handles[i] == second) expected = row.second_role;
      if (handles[i] == bus) expected = HANDLE_ROLE_DRIVER_BINDING | HANDLE_ROLE_COMPONENT_NAME;
      EXPECT_EQ(roles[i], expected) << "handle " << i;
    }
    gBS->FreePool(handles);
    gBS->FreePool(roles);
  }
}

// Fails without writing its outputs, so whatever is cleared afterwards was cleared by the
// functions under test.
EFI_STATUS EFIAPI NoHandleList(EFI_LOCATE_SEARCH_TYPE, const EFI_GUID*, VOID*, UINTN*,
                               EFI_HANDLE**) {
  return EFI_OUT_OF_RESOURCES;
}

TEST_F(HandleRelationsTest, ClassifyWithoutHandleListClearsItsOutputs) {
  // The outputs start as a count of 5 and two pointers that are not null, so the zero and the
  // nulls checked at the end must have been written despite the failure.
  UINTN count = 5;
  EFI_HANDLE* handles = reinterpret_cast<EFI_HANDLE*>(&count);
  HANDLE_ROLE* roles = reinterpret_cast<HANDLE_ROLE*>(&count);
  EFI_LOCATE_HANDLE_BUFFER original = gBS->LocateHandleBuffer;
  gBS->LocateHandleBuffer = NoHandleList;
  EXPECT_EQ(ClassifyAllHandles(nullptr, nullptr, &count, &handles, &roles), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(HandlesWithRoles(nullptr, nullptr, 0, &count, nullptr), EFI_OUT_OF_RESOURCES);
  gBS->LocateHandleBuffer = original;
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(handles, nullptr);
  EXPECT_EQ(roles, nullptr);
}

// Handles are gathered GUID by GUID and a handle already found is skipped. For PRODUCED then
// SIDE_IO the first gives both and produced_only, and the second finds second and both but adds
// just second. In the reverse order, second and both come first and produced_only follows.
TEST_F(HandleRelationsTest, HandlesWithProtocolAndWithAnyProtocol) {
  EFI_HANDLE both = NewHandle({{&PRODUCED, &dummy}, {&SIDE_IO, &dummy}});
  EFI_HANDLE produced_only = NewHandle({{&PRODUCED, &dummy}});
  // second carries SIDE_IO and came before both.
  struct ROW {
    const char* label;
    std::vector<const EFI_GUID*> guids;
    Handles expected;
  } rows[] = {
      {"one_guid", {&PRODUCED}, {both, produced_only}},
      {"handle_carrying_both_listed_once", {&PRODUCED, &SIDE_IO}, {both, produced_only, second}},
      {"first_guid_decides_the_order", {&SIDE_IO, &PRODUCED}, {second, both, produced_only}},
      {"unused_guid_adds_nothing", {&NOBODYS, &PRODUCED}, {both, produced_only}},
      {"only_unused", {&NOBODYS}, {}},
      {"no_guids", {}, {}},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.label);
    // The function takes a list that ends with a null pointer, so the row's GUIDs are copied and
    // the end mark is added; an empty row becomes a list of the end mark alone.
    std::vector<const EFI_GUID*> list = row.guids;
    list.push_back(nullptr);
    EFI_HANDLE* array = HandlesWithAnyProtocol(list.data());
    // No match is a null array, not an empty one. This has to be checked apart, since
    // TakeTerminated treats the two alike.
    EXPECT_EQ(array == nullptr, row.expected.empty());
    EXPECT_EQ(TakeTerminated(array), row.expected);
  }

  EXPECT_EQ(TakeTerminated(HandlesWithProtocol(&PRODUCED)), (Handles{both, produced_only}));
  EXPECT_EQ(HandlesWithProtocol(&NOBODYS), nullptr);
  UINTN all = 0;
  EFI_HANDLE* buffer = nullptr;
  ASSERT_EQ(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &all, &buffer), EFI_SUCCESS);
  // A null protocol means no filter: the result is the whole database in the firmware's order.
  EXPECT_EQ(TakeTerminated(HandlesWithProtocol(nullptr)), FromArray(buffer, all));
  gBS->FreePool(buffer);
}

// A driver of the usual kind, started by ConnectController, and the same questions about it.
TEST_F(HandleRelationsTest, AConnectedDriverAndTheChildItMade) {
  hostfw::testing_support::FAKE_DRIVER driver;
  // Set before the driver is installed and connected, so that the child it makes can carry this
  // protocol.
  driver.produces = &PRODUCED;
  EFI_HANDLE driver_handle = hostfw::testing_support::InstallFakeDriver(&driver, NOBODYS, 0x10);
  EFI_HANDLE controller = NewDevice(0x20, {&NOBODYS});
  // The bindings of bus and side decline every controller, so they do not compete for this one;
  // the first check below requires the fake driver to be its sole manager.
  ASSERT_EQ(gBS->ConnectController(controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  ASSERT_EQ(driver.children.size(), 1u);
  EFI_HANDLE child = driver.children[0];

  EXPECT_EQ(Roles(nullptr, controller, 0xC, EFI_SUCCESS), Handles{driver_handle});
  EXPECT_EQ(Roles(nullptr, child, 0x200, EFI_SUCCESS), Handles{controller});
  UINTN count = 0;
  EFI_HANDLE* array = nullptr;
  ASSERT_EQ(ChildHandlesOfController(controller, &count, &array), EFI_SUCCESS);
  EXPECT_EQ(FromArray(array, count), Handles{child});
  gBS->FreePool(array);
  ASSERT_EQ(ChildCountOfDriver(driver_handle, &count, nullptr), EFI_SUCCESS);
  EXPECT_EQ(count, 1u);

  // Disconnecting ends the driver's hold on the controller, and with it the records the queries
  // read. Both went from one child to EFI_NOT_FOUND, not to success with 0, because the controller
  // is no longer managed at all.
  ASSERT_EQ(gBS->DisconnectController(controller, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(ChildHandlesOfController(controller, &count, &array), EFI_NOT_FOUND);
  EXPECT_EQ(ChildCountOfDriver(driver_handle, &count, nullptr), EFI_NOT_FOUND);
}

}  // namespace

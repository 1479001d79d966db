// OpenProtocol's checks and exclusivity rules, CloseProtocol and the open-information records.
#include "core_services_fixture.h"

namespace hostfw::testing_support {
namespace {

constexpr UINT32 BY_HANDLE = EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL;
constexpr UINT32 GET = EFI_OPEN_PROTOCOL_GET_PROTOCOL;
constexpr UINT32 TEST = EFI_OPEN_PROTOCOL_TEST_PROTOCOL;
constexpr UINT32 CHILD = EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER;
constexpr UINT32 DRIVER = EFI_OPEN_PROTOCOL_BY_DRIVER;
constexpr UINT32 EXCLUSIVE = EFI_OPEN_PROTOCOL_EXCLUSIVE;
// The one combination of attribute bits these tests expect to be accepted; two look-up bits
// together are refused.
constexpr UINT32 DRIVER_EXCLUSIVE = DRIVER | EXCLUSIVE;

using ProtocolOpenTest = CoreServicesTest;

// Copies the open records into a vector and frees the service's buffer, so callers have nothing to
// release. The checks are EXPECT because googletest's fatal ASSERT macros cannot be used in a
// function that returns a value.
std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> OpenRecords(EFI_HANDLE handle,
                                                             const EFI_GUID& guid) {
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
  UINTN count = 0;
  EXPECT_EQ(BootServices.OpenProtocolInformation(handle, &guid, &entries, &count), EFI_SUCCESS);
  // The copy has to come before FreePool, as entries points into the block being freed.
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> list(entries, entries + count);
  EXPECT_EQ(BootServices.FreePool(entries), EFI_SUCCESS) << "the buffer is a pool block";
  return list;
}

TEST_F(ProtocolOpenTest, ParametersAreChecked) {
  int interface = 0;
  EFI_HANDLE handle = NewHandle(PROTOCOL_A, &interface);
  EFI_HANDLE agent = NewHandle(PROTOCOL_B);
  EFI_HANDLE controller = NewHandle(PROTOCOL_C);
  int on_stack = 0;
  // The address of a local variable is not null but was never handed out as a handle, so it tests
  // the look-up of handles rather than the null check.
  EFI_HANDLE unknown = &on_stack;
  struct ROW {
    const char* name;
    const EFI_GUID* protocol;
    // When false, the call gets a null pointer in place of the address of opened.
    bool with_interface;
    EFI_HANDLE agent;
    EFI_HANDLE controller;
    UINT32 attributes;
    EFI_STATUS expected;
  } rows[] = {
      {"no protocol", nullptr, true, agent, controller, GET, EFI_INVALID_PARAMETER},
      {"no interface pointer", &PROTOCOL_A, false, agent, controller, GET, EFI_INVALID_PARAMETER},
      {"test needs no interface pointer", &PROTOCOL_A, false, agent, controller, TEST, EFI_SUCCESS},
      {"protocol not on the handle", &PROTOCOL_C, true, agent, controller, GET, EFI_UNSUPPORTED},
      {"no attributes", &PROTOCOL_A, true, agent, controller, 0, EFI_INVALID_PARAMETER},
      {"unknown attribute bit", &PROTOCOL_A, true, agent, controller, 0x40, EFI_INVALID_PARAMETER},
      {"two look-up bits", &PROTOCOL_A, true, agent, controller, GET | TEST, EFI_INVALID_PARAMETER},
      {"look-ups need no agent", &PROTOCOL_A, true, nullptr, nullptr, BY_HANDLE, EFI_SUCCESS},
      {"by driver without agent", &PROTOCOL_A, true, nullptr, controller, DRIVER,
       EFI_INVALID_PARAMETER},
      {"by driver without controller", &PROTOCOL_A, true, agent, nullptr, DRIVER,
       EFI_INVALID_PARAMETER},
      {"by driver, unknown controller", &PROTOCOL_A, true, agent, unknown, DRIVER,
       EFI_INVALID_PARAMETER},
      {"child controller is the handle", &PROTOCOL_A, true, agent, handle, CHILD,
       EFI_INVALID_PARAMETER},
      {"exclusive needs no controller", &PROTOCOL_A, true, agent, nullptr, EXCLUSIVE, EFI_SUCCESS},
      {"exclusive, unknown agent", &PROTOCOL_A, true, unknown, nullptr, EXCLUSIVE,
       EFI_INVALID_PARAMETER},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts as a non-null address that is not the interface, so the check below can tell a
    // cleared pointer from one that was never written.
    VOID* opened = &on_stack;
    EXPECT_EQ(BootServices.OpenProtocol(handle, row.protocol,
                                        row.with_interface ? &opened : nullptr, row.agent,
                                        row.controller, row.attributes),
              row.expected);
    if (row.with_interface) {
      EXPECT_EQ(opened, row.expected == EFI_SUCCESS ? &interface : nullptr);
    }
    // Successful opens are closed again so that, for example, the exclusive row leaves nothing
    // behind to influence the row after it. The result is not checked because the test row also
    // comes here, and a test open leaves no record to close.
    if (row.expected == EFI_SUCCESS && row.agent)
      BootServices.CloseProtocol(handle, &PROTOCOL_A, row.agent, row.controller);
  }
}

// One open made first, then a second by the same or another agent.
TEST_F(ProtocolOpenTest, ExclusivityRules) {
  struct ROW {
    const char* name;
    UINT32 first;
    bool first_stops;  // the first agent is a driver that agrees to stop
    UINT32 second;
    bool same_agent;
    EFI_STATUS expected;
  } rows[] = {
      {"driver twice, same driver", DRIVER, false, DRIVER, true, EFI_ALREADY_STARTED},
      {"driver, then another driver", DRIVER, false, DRIVER, false, EFI_ACCESS_DENIED},
      {"driver-exclusive twice, same", DRIVER_EXCLUSIVE, false, DRIVER_EXCLUSIVE, true,
       EFI_ALREADY_STARTED},
      {"driver-exclusive, then another", DRIVER_EXCLUSIVE, true, DRIVER_EXCLUSIVE, false,
       EFI_ACCESS_DENIED},
      {"driver-exclusive, then a driver", DRIVER_EXCLUSIVE, true, DRIVER, false, EFI_ACCESS_DENIED},
      {"exclusive, then exclusive", EXCLUSIVE, false, EXCLUSIVE, false, EFI_ACCESS_DENIED},
      {"exclusive, then a driver", EXCLUSIVE, false, DRIVER, false, EFI_ACCESS_DENIED},
      {"exclusive, then a look-up", EXCLUSIVE, false, GET, false, EFI_SUCCESS},
      {"driver-exclusive, then handle protocol", DRIVER_EXCLUSIVE, false, BY_HANDLE, false,
       EFI_SUCCESS},
      {"driver-exclusive, then a test", DRIVER_EXCLUSIVE, false, TEST, false, EFI_SUCCESS},
      {"driver-exclusive, then a child", DRIVER_EXCLUSIVE, false, CHILD, false, EFI_SUCCESS},
      {"a driver that will not stop keeps it", DRIVER, false, EXCLUSIVE, false, EFI_ACCESS_DENIED},
      {"a driver that stops gives way to exclusive", DRIVER, true, EXCLUSIVE, false, EFI_SUCCESS},
      {"... and to driver-exclusive", DRIVER, true, DRIVER_EXCLUSIVE, false, EFI_SUCCESS},
      {"look-up, then exclusive", GET, false, EXCLUSIVE, false, EFI_SUCCESS},
      {"child, then a driver", CHILD, false, DRIVER, false, EFI_SUCCESS},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row needs a database without the opens of the row before. The fake driver also lives
    // for just one pass of the loop, while InstallFakeDriver is given its address.
    InstallCoreServices(Machine::object());
    int interface = 0;
    EFI_HANDLE handle = NewHandle(PROTOCOL_A, &interface);
    FAKE_DRIVER driver;
    // A bare handle with PROTOCOL_B plays an agent that cannot be stopped, so its driver open
    // stays in force; the fake driver plays one that can be asked to let go.
    EFI_HANDLE first_agent =
        row.first_stops ? InstallFakeDriver(&driver, PROTOCOL_A, 1) : NewHandle(PROTOCOL_B);
    EFI_HANDLE second_agent = row.same_agent ? first_agent : NewHandle(PROTOCOL_B);
    EFI_HANDLE child = NewHandle(PROTOCOL_C);
    // A child open needs a controller other than the handle itself, which would be refused as
    // invalid. The other kinds use the handle as its own controller, so apart from the attributes
    // only the agent differs between the two opens.
    auto controller_for = [&](UINT32 attributes) { return attributes == CHILD ? child : handle; };

    VOID* opened = nullptr;
    ASSERT_EQ(BootServices.OpenProtocol(handle, &PROTOCOL_A, &opened, first_agent,
                                        controller_for(row.first), row.first),
              EFI_SUCCESS);
    // Clears the interface left by the first open; otherwise a second open that wrote nothing
    // could pass the check below.
    opened = nullptr;
    EXPECT_EQ(BootServices.OpenProtocol(handle, &PROTOCOL_A, &opened, second_agent,
                                        controller_for(row.second), row.second),
              row.expected);
    // ALREADY_STARTED still hands out the interface, as drivers expect.
    if (row.second != TEST) {
      EXPECT_EQ(opened, row.expected == EFI_ACCESS_DENIED ? nullptr : &interface);
    }
    // When the second open succeeds against a stoppable driver, the driver must have been stopped
    // exactly once, with 0 recorded. The rows where a stoppable driver-exclusive agent keeps the
    // protocol check only the refusal.
    if (row.first_stops && row.expected == EFI_SUCCESS) {
      EXPECT_EQ(driver.stops, std::vector<UINTN>{0});
    }
  }
}

TEST_F(ProtocolOpenTest, RecordsCountRepeatedOpensAndCloseTogether) {
  EFI_HANDLE handle = NewHandle(PROTOCOL_A);
  EFI_HANDLE agent = NewHandle(PROTOCOL_B);
  EFI_HANDLE driver = NewHandle(PROTOCOL_B);
  VOID* opened = nullptr;
  // Three identical opens by one agent are expected to share one record with a count of 3 instead
  // of making three records.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(BootServices.OpenProtocol(handle, &PROTOCOL_A, &opened, agent, nullptr, GET),
              EFI_SUCCESS);
  ASSERT_EQ(BootServices.OpenProtocol(handle, &PROTOCOL_A, nullptr, agent, nullptr, TEST),
            EFI_SUCCESS);
  ASSERT_EQ(BootServices.OpenProtocol(handle, &PROTOCOL_A, &opened, driver, handle, DRIVER),
            EFI_SUCCESS);
  // HandleProtocol takes no agent argument, yet it is expected to leave a record too, marked with
  // the by-handle attribute.
  ASSERT_EQ(BootServices.HandleProtocol(handle, &PROTOCOL_A, &opened), EFI_SUCCESS);

  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> records = OpenRecords(handle, PROTOCOL_A);
  // Six opens come down to three records: three look-ups merge into one, the test leaves none, and
  // the driver and HandleProtocol add one each.
  ASSERT_EQ(records.size(), 3u) << "a test open leaves no record";
  EXPECT_EQ(records[0].AgentHandle, agent);
  EXPECT_EQ(records[0].ControllerHandle, nullptr);
  EXPECT_EQ(records[0].Attributes, GET);
  EXPECT_EQ(records[0].OpenCount, 3u);
  EXPECT_EQ(records[1].AgentHandle, driver);
  EXPECT_EQ(records[1].ControllerHandle, handle);
  EXPECT_EQ(records[1].Attributes, DRIVER);
  EXPECT_EQ(records[1].OpenCount, 1u);
  EXPECT_EQ(records[2].Attributes, BY_HANDLE);

  // The agent is right but its record has a null controller, so naming the handle as controller
  // must not match: a close has to agree on both.
  EXPECT_EQ(BootServices.CloseProtocol(handle, &PROTOCOL_A, agent, handle), EFI_NOT_FOUND);
  // One close removes the whole record although its count is 3, which is why the same call
  // straight afterwards finds nothing.
  EXPECT_EQ(BootServices.CloseProtocol(handle, &PROTOCOL_A, agent, nullptr), EFI_SUCCESS);
  EXPECT_EQ(BootServices.CloseProtocol(handle, &PROTOCOL_A, agent, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(BootServices.CloseProtocol(handle, &PROTOCOL_C, agent, nullptr), EFI_NOT_FOUND);
  // The driver's record and the one from HandleProtocol remain, 3 - 1 = 2, so the close touched no
  // other agent's opens.
  EXPECT_EQ(OpenRecords(handle, PROTOCOL_A).size(), 2u);

  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
  UINTN count = 0;
  // Called directly because OpenRecords expects success, while a protocol that is not on the
  // handle has to be reported as not found.
  EXPECT_EQ(BootServices.OpenProtocolInformation(handle, &PROTOCOL_C, &entries, &count),
            EFI_NOT_FOUND);
}

}  // namespace
}  // namespace hostfw::testing_support

// The handle database's searches: LocateHandle (and its size probe), LocateHandleBuffer,
// LocateProtocol, ProtocolsPerHandle and LocateDevicePath's longest-prefix match.
#include <cstring>

#include "core_services_fixture.h"

namespace hostfw::testing_support {
namespace {

using HandleLocateTest = CoreServicesTest;

// The handle with PROTOCOL_B is made between the two with PROTOCOL_A, so a search that failed to
// filter would put it in slot 1, where the test expects the second match.
TEST_F(HandleLocateTest, LocateHandleProbesThenFills) {
  int a1 = 0, a2 = 0;
  EFI_HANDLE first = NewHandle(PROTOCOL_A, &a1);
  EFI_HANDLE other = NewHandle(PROTOCOL_B);
  EFI_HANDLE second = NewHandle(PROTOCOL_A, &a2);

  // A size of 0 makes the first call fail and write the needed size back. The second call depends
  // on that result: size now fits both matches, so only the null buffer is left to object to.
  UINTN size = 0;
  EXPECT_EQ(BootServices.LocateHandle(ByProtocol, &PROTOCOL_A, nullptr, &size, nullptr),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 2 * sizeof(EFI_HANDLE));
  EXPECT_EQ(BootServices.LocateHandle(ByProtocol, &PROTOCOL_A, nullptr, &size, nullptr),
            EFI_INVALID_PARAMETER);  // big enough, but nowhere to put them
  // Four slots for two matches show that size is cut to what was written: with 8-byte handles, 32
  // goes in and 16 comes out.
  std::vector<EFI_HANDLE> found(4);
  size = found.size() * sizeof(EFI_HANDLE);
  ASSERT_EQ(BootServices.LocateHandle(ByProtocol, &PROTOCOL_A, nullptr, &size, found.data()),
            EFI_SUCCESS);
  EXPECT_EQ(size, 2 * sizeof(EFI_HANDLE));
  EXPECT_EQ(found[0], first);
  EXPECT_EQ(found[1], second);

  // The last call left size at two handles, too little for the three expected now, so it is set
  // back to the full buffer.
  size = found.size() * sizeof(EFI_HANDLE);
  ASSERT_EQ(BootServices.LocateHandle(AllHandles, nullptr, nullptr, &size, found.data()),
            EFI_SUCCESS);
  EXPECT_EQ(std::vector<EFI_HANDLE>(found.begin(), found.begin() + 3),
            (std::vector<EFI_HANDLE>{first, other, second}))
      << "in creation order";

  struct ROW {
    const char* name;
    EFI_LOCATE_SEARCH_TYPE type;
    const EFI_GUID* protocol;
    // A pointer rather than a value, so that one row can pass null while the others share the size
    // variable above.
    UINTN* size;
    EFI_STATUS expected;
  } rows[] = {
      {"unknown protocol", ByProtocol, &PROTOCOL_C, &size, EFI_NOT_FOUND},
      {"no protocol", ByProtocol, nullptr, &size, EFI_INVALID_PARAMETER},
      {"no size", AllHandles, nullptr, nullptr, EFI_INVALID_PARAMETER},
      {"unknown search type", EFI_LOCATE_SEARCH_TYPE(7), nullptr, &size, EFI_INVALID_PARAMETER},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    // The calls write through size, so each row starts from the whole buffer again and cannot fail
    // merely because an earlier row shrank it.
    size = found.size() * sizeof(EFI_HANDLE);
    EXPECT_EQ(BootServices.LocateHandle(row.type, row.protocol, nullptr, row.size, found.data()),
              row.expected);
  }
}

TEST_F(HandleLocateTest, LocateHandleBufferAndLocateProtocol) {
  int a1 = 0, a2 = 0;
  // This handle is the oldest but lacks PROTOCOL_A, so buffer[0] equals first only if the search
  // skips it.
  NewHandle(PROTOCOL_B);
  EFI_HANDLE first = NewHandle(PROTOCOL_A, &a1);
  NewHandle(PROTOCOL_A, &a2);

  UINTN count = 0;
  EFI_HANDLE* buffer = nullptr;
  ASSERT_EQ(BootServices.LocateHandleBuffer(ByProtocol, &PROTOCOL_A, nullptr, &count, &buffer),
            EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(buffer[0], first);
  // The service allocates the handle array and the caller has to give it back with FreePool.
  EXPECT_EQ(BootServices.FreePool(buffer), EFI_SUCCESS);
  // count is still 2 and buffer still holds the freed address here, so the two checks below prove
  // that a failed search resets both.
  EXPECT_EQ(BootServices.LocateHandleBuffer(ByProtocol, &PROTOCOL_C, nullptr, &count, &buffer),
            EFI_NOT_FOUND);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buffer, nullptr);

  VOID* interface = nullptr;
  EXPECT_EQ(BootServices.LocateProtocol(&PROTOCOL_A, nullptr, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &a1) << "the oldest handle's";
  // interface still points to a1 from the successful call, so finding null afterwards shows that a
  // failure clears it.
  EXPECT_EQ(BootServices.LocateProtocol(&PROTOCOL_C, nullptr, &interface), EFI_NOT_FOUND);
  EXPECT_EQ(interface, nullptr);
  EXPECT_EQ(BootServices.LocateProtocol(&PROTOCOL_A, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(HandleLocateTest, ProtocolsPerHandleGivesLastingGuids) {
  EFI_HANDLE handle = NewHandle(PROTOCOL_B);
  // A handle that is not null gets the protocol added to it instead of a new handle being made.
  // PROTOCOL_B was there first, which sets the order expected below.
  ASSERT_EQ(
      BootServices.InstallProtocolInterface(&handle, &PROTOCOL_A, EFI_NATIVE_INTERFACE, nullptr),
      EFI_SUCCESS);
  EFI_GUID** guids = nullptr;
  UINTN count = 0;
  ASSERT_EQ(BootServices.ProtocolsPerHandle(handle, &guids, &count), EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(*guids[0], PROTOCOL_B);
  EXPECT_EQ(*guids[1], PROTOCOL_A);
  // The returned GUID has to lie in the arena, not at the address of the constant the test passed
  // in.
  EXPECT_TRUE(ArenaContains(guids[0], sizeof(EFI_GUID)));
  // Only the array of pointers is freed; the GUIDs it points to are not the caller's to free.
  EXPECT_EQ(BootServices.FreePool(guids), EFI_SUCCESS);
  EXPECT_EQ(BootServices.ProtocolsPerHandle(handle, nullptr, &count), EFI_INVALID_PARAMETER);
}

// Handles: the root (with PROTOCOL_A), a bridge below it (with PROTOCOL_A) and a disk below the
// bridge without PROTOCOL_A; the search is for PROTOCOL_A.
TEST_F(HandleLocateTest, LocateDevicePathFindsTheLongestPrefix) {
  // Each list holds a node's type, subtype and data without the two-byte length field, which is
  // why the sizes expected below add 2 per node: the root takes 10 + 2 = 12 bytes and the bridge 4
  // + 2 = 6.
  const std::vector<UINT8> root_node = {2, 1, 0xd0, 0x41, 0x03, 0x0a, 0, 0, 0, 0};
  const std::vector<UINT8> bridge_node = {1, 1, 0, 0x1f};
  const std::vector<UINT8> other_bridge = {1, 1, 0, 0x1e};
  const std::vector<UINT8> disk_node = {3, 0x12, 0, 0, 0xff, 0xff, 0, 0};
  const std::vector<UINT8> file_node = {4, 4, 'a', 0, 0, 0};
  std::vector<UINT8> root = MakeDevicePath({root_node});
  std::vector<UINT8> bridge = MakeDevicePath({root_node, bridge_node});
  std::vector<UINT8> disk = MakeDevicePath({root_node, bridge_node, disk_node});
  EFI_HANDLE root_handle = nullptr, bridge_handle = nullptr, disk_handle = nullptr;
  // The arguments are pairs of GUID and interface, ended by a null in a GUID's place. The null
  // after PROTOCOL_A is its interface and does not end the list.
  ASSERT_EQ(BootServices.InstallMultipleProtocolInterfaces(&root_handle, &PROTOCOL_A, nullptr,
                                                           &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                           root.data(), nullptr),
            EFI_SUCCESS);
  ASSERT_EQ(BootServices.InstallMultipleProtocolInterfaces(&bridge_handle, &PROTOCOL_A, nullptr,
                                                           &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                           bridge.data(), nullptr),
            EFI_SUCCESS);
  // The disk has the longest path but carries PROTOCOL_B, so a search for PROTOCOL_A has to pass
  // over it and settle for the bridge.
  ASSERT_EQ(BootServices.InstallMultipleProtocolInterfaces(&disk_handle, &PROTOCOL_B, nullptr,
                                                           &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                           disk.data(), nullptr),
            EFI_SUCCESS);

  struct ROW {
    const char* name;
    std::vector<UINT8> query;
    EFI_STATUS expected;
    EFI_HANDLE device;
    // For the first row this is 12 + 6 = 18, which leaves the path at the disk node. The exact
    // match also gives 18, since the 4-byte end node is not consumed.
    size_t consumed;  // bytes the path moves on
  } rows[] = {
      {"below the disk: the bridge", MakeDevicePath({root_node, bridge_node, disk_node, file_node}),
       EFI_SUCCESS, bridge_handle, root_node.size() + 2 + bridge_node.size() + 2},
      {"exactly the bridge", bridge, EFI_SUCCESS, bridge_handle, bridge.size() - 4},
      {"another bridge: the root", MakeDevicePath({root_node, other_bridge}), EFI_SUCCESS,
       root_handle, root_node.size() + 2},
      {"shorter than every path", MakeDevicePath({}), EFI_NOT_FOUND, nullptr, 0},
      {"nothing in common", MakeDevicePath({bridge_node}), EFI_NOT_FOUND, nullptr, 0},
      {"a node shorter than its header",
       {1, 1, 2, 0, 0x7f, 0xff, 4, 0},
       EFI_INVALID_PARAMETER,
       nullptr,
       0},
  };
  for (ROW& row : rows) {
    SCOPED_TRACE(row.name);
    EFI_DEVICE_PATH_PROTOCOL* path = AsPath(row.query);
    EFI_HANDLE device = nullptr;
    EXPECT_EQ(BootServices.LocateDevicePath(&PROTOCOL_A, &path, &device), row.expected);
    EXPECT_EQ(device, row.device);
    // The path is moved within the row's own query bytes, so the difference is the length matched;
    // 0 on the failing rows means the path was left alone.
    EXPECT_EQ(reinterpret_cast<UINT8*>(path) - row.query.data(), ptrdiff_t(row.consumed));
  }

  std::vector<UINT8> query = disk;
  EFI_DEVICE_PATH_PROTOCOL* path = AsPath(query);
  EFI_HANDLE device = nullptr;
  // All three handles carry the device path protocol itself, so this time the disk qualifies and
  // wins as the longest match.
  EXPECT_EQ(BootServices.LocateDevicePath(&EFI_DEVICE_PATH_PROTOCOL_GUID, &path, &device),
            EFI_SUCCESS);
  EXPECT_EQ(device, disk_handle);
  // The search above moved path to the end node, where no handle's path is a prefix any more. The
  // result is therefore not found, and the null device pointer goes unreported.
  EXPECT_EQ(BootServices.LocateDevicePath(&PROTOCOL_A, &path, nullptr), EFI_NOT_FOUND);
  // Rewinding the path lets the bridge match again, and only then does the missing device pointer
  // become the error.
  path = AsPath(query);
  EXPECT_EQ(BootServices.LocateDevicePath(&PROTOCOL_A, &path, nullptr), EFI_INVALID_PARAMETER)
      << "a match with nowhere to put it";
  EXPECT_EQ(BootServices.LocateDevicePath(&PROTOCOL_A, nullptr, &device), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace hostfw::testing_support

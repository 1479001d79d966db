// Device-path utilities and the bounded walk: well-formed paths, and malformed ones that must
// give 0 or NULL without a read past their bytes (the sanitizers watch every fixture).
#include <gtest/gtest.h>

#include <optional>

#include "core_services_fixture.h"
#include "hostfw/device_path/device_path_nodes.h"
#include "hostfw/device_path/device_path_text.h"

namespace hostfw {
namespace {

using BYTES = std::vector<uint8_t>;

// 12 + 6 + 4 = 22 bytes, the sizes SizeRows adds up by hand.
const BYTES A = Concat({PciRootNode(), PciNode(1, 1), EndNode()});
const BYTES B = Concat({AtaNode(false, true), EndNode()});
// A bare node without an end node, as AppendDeviceNode expects for its second argument.
const BYTES NODE = SataNode(2);

// Writes a header with whatever length the test wants to claim, true or not, and no data after it.
// The length goes low byte first, so 0x40 becomes 40 00.
BYTES Header(UINT8 type, UINT8 subtype, UINT16 length) {
  return {type, subtype, UINT8(length), UINT8(length >> 8)};
}

// ---- PathSize with an explicit limit: fixtures are exactly as long as the limit ------------
struct SIZE_ROW {
  const char* name;
  BYTES bytes;
  // 0 means the walk must refuse the bytes. No valid path has that size, as the end node alone
  // takes 4.
  size_t expected;
};

std::vector<SIZE_ROW> SizeRows() {
  // An end-instance node is counted and the walk goes on. The final end node counts as 4 bytes
  // even when it claims 0x40. A length below 4 is refused, and a length of 0 would otherwise keep
  // the walk on the same node forever. The last malformed rows run out of bytes: a node claiming
  // 64 with 4 left, no end node, and half a header.
  return {
      {"EndOnly", EndNode(), 4},
      {"TwoNodes", A, 12 + 6 + 4},
      {"MultiInstance", Concat({PciNode(1, 0), EndInstanceNode(), PciNode(2, 0), EndNode()}),
       6 + 4 + 6 + 4},
      {"EndNodeLengthIgnored", Concat({PciNode(1, 0), Header(END_DEVICE_PATH_TYPE, 0xFF, 0x40)}),
       6 + 4},
      {"NodeShorterThanHeader",
       Concat({PciNode(1, 0), Header(HARDWARE_DEVICE_PATH, 1, 3), EndNode()}), 0},
      {"ZeroLengthNode", Concat({Header(HARDWARE_DEVICE_PATH, 1, 0), EndNode()}), 0},
      {"NodeRunsPastTheEnd", Concat({PciNode(1, 0), Header(HARDWARE_DEVICE_PATH, 1, 0x40)}), 0},
      {"NoEndNode", Concat({PciNode(1, 0), PciNode(2, 0)}), 0},
      {"HeaderCutShort", Concat({PciNode(1, 0), {0x7F, 0xFF}}), 0},
      {"Empty", {}, 0},
  };
}

class BoundedWalk : public ::testing::TestWithParam<SIZE_ROW> {};

TEST_P(BoundedWalk, PathSize) {
  const SIZE_ROW& row = GetParam();
  // A copy on the heap of exactly this size, so that a read past it is caught.
  auto* copy = new uint8_t[row.bytes.size() + (row.bytes.empty() ? 1 : 0)];
  std::copy(row.bytes.begin(), row.bytes.end(), copy);
  const auto* path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(copy);
  // These checks are EXPECT so that a failure still reaches the delete[] below.
  EXPECT_EQ(PathSize(path, row.bytes.size()), row.expected);
  std::vector<const EFI_DEVICE_PATH_PROTOCOL*> nodes;
  // Both walks must agree on which paths are valid. The node pointers lead into `copy` and are
  // dead once it is deleted.
  EXPECT_EQ(SplitNodes(path, row.bytes.size(), &nodes), row.expected != 0);
  delete[] copy;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BoundedWalk, ::testing::ValuesIn(SizeRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// The end-instance node between the two instances stays, because the path still needs it when
// something is appended. A malformed path, here a node claiming 3 bytes, gives an empty result.
TEST(BoundedWalk, WithoutEndStripsOnlyTheFinalEndNode) {
  BYTES two = Concat({PciNode(1, 0), EndInstanceNode(), PciNode(2, 0), EndNode()});
  EXPECT_EQ(WithoutEnd(two), Concat({PciNode(1, 0), EndInstanceNode(), PciNode(2, 0)}));
  EXPECT_EQ(WithoutEnd(BYTES{1, 1, 3, 0}), BYTES{});
}

// ---- The protocol ----------------------------------------------------------------------------
class DevicePathUtilities : public testing_support::CoreServicesTest {
 protected:
  EFI_DEVICE_PATH_UTILITIES_PROTOCOL& utilities = DevicePathUtilitiesProtocol;

  // The result's bytes (freed); nullopt for NULL.
  std::optional<BYTES> Take(EFI_DEVICE_PATH_PROTOCOL* path) {
    if (path == nullptr) return std::nullopt;
    // PathBytes finds the length by walking to the end node, so this works for whole paths and not
    // for a bare node. The copy has to come before the free.
    BYTES bytes = PathBytes(path);
    EXPECT_EQ(BootServices.FreePool(path), EFI_SUCCESS);
    return bytes;
  }
  // A malformed path followed by zeros: a walk stops at the bad node, or at the zeros.
  static BYTES Malformed() {
    // The bad node claims 2 bytes, less than its header. The 32 zeros leave room behind it, so a
    // walk that took the claim at its word would still land inside the buffer, on a header of
    // length 0.
    return Concat({PciNode(1, 0), Header(HARDWARE_DEVICE_PATH, 1, 2), BYTES(32, 0)});
  }
  // The pointer leads into `bytes`, which must stay alive during the call; the tests keep their
  // malformed paths in a local for that reason.
  static const EFI_DEVICE_PATH_PROTOCOL* P(const BYTES& bytes) { return AsDevicePath(bytes); }
};

TEST_F(DevicePathUtilities, GetDevicePathSize) {
  EXPECT_EQ(utilities.GetDevicePathSize(nullptr), 0u);
  EXPECT_EQ(utilities.GetDevicePathSize(P(A)), A.size());
  BYTES malformed = Malformed();
  EXPECT_EQ(utilities.GetDevicePathSize(P(malformed)), 0u);
}

// No end node within the walk's limit: the path is refused, however long the buffer.
TEST_F(DevicePathUtilities, PathLongerThanTheLimitIsRefused) {
  // Header and GUID take 20 bytes, so this data makes the node 65535 bytes long, the most its
  // 16-bit length can state. Large nodes pass the limit in few rounds.
  BYTES big_node =
      VendorNode(HARDWARE_DEVICE_PATH, EFI_DEVICE_PATH_PROTOCOL_GUID, BYTES(0xFFFF - 20));
  BYTES path;
  while (path.size() <= DEVICE_PATH_SIZE_LIMIT)
    path.insert(path.end(), big_node.begin(), big_node.end());
  // The path is well formed and does have an end node, but it lies beyond the limit, so the limit
  // alone causes the refusal.
  path = Concat({path, EndNode()});
  EXPECT_EQ(utilities.GetDevicePathSize(P(path)), 0u);
  EXPECT_EQ(utilities.DuplicateDevicePath(P(path)), nullptr);
}

TEST_F(DevicePathUtilities, DuplicateDevicePath) {
  EXPECT_EQ(Take(utilities.DuplicateDevicePath(P(A))), A);
  EXPECT_EQ(Take(utilities.DuplicateDevicePath(nullptr)), std::nullopt);
  BYTES malformed = Malformed();
  EXPECT_EQ(Take(utilities.DuplicateDevicePath(P(malformed))), std::nullopt);
}

struct APPEND_ROW {
  const char* name;
  std::optional<BYTES> first, second;  // nullopt: NULL
  std::optional<BYTES> expected;
};

// Turns nullopt into NULL. Otherwise the pointer leads into the row's own bytes, which outlive the
// call.
const EFI_DEVICE_PATH_PROTOCOL* Arg(const std::optional<BYTES>& bytes) {
  return bytes ? AsDevicePath(*bytes) : nullptr;
}

TEST_F(DevicePathUtilities, AppendDevicePath) {
  // One NULL argument gives a copy of the other, and two give a lone end node. When both are
  // present, the end node of the first must go, or a reader would stop before reaching the second.
  const APPEND_ROW rows[] = {
      {"BothNull", std::nullopt, std::nullopt, EndNode()},
      {"SecondNull", A, std::nullopt, A},
      {"FirstNull", std::nullopt, B, B},
      {"Both", A, B, Concat({WithoutEnd(A), B})},
      {"FirstMalformed", Malformed(), B, std::nullopt},
      {"SecondMalformed", A, Malformed(), std::nullopt},
  };
  for (const APPEND_ROW& row : rows)
    EXPECT_EQ(Take(utilities.AppendDevicePath(Arg(row.first), Arg(row.second))), row.expected)
        << row.name;
}

TEST_F(DevicePathUtilities, AppendDeviceNode) {
  // The second argument is a bare node, so the result needs an end node added after it. A node
  // whose length is below its header is refused.
  const APPEND_ROW rows[] = {
      {"BothNull", std::nullopt, std::nullopt, EndNode()},
      {"PathNull", std::nullopt, NODE, Concat({NODE, EndNode()})},
      {"NodeNull", A, std::nullopt, A},
      {"Both", A, NODE, Concat({WithoutEnd(A), NODE, EndNode()})},
      {"NodeShorterThanHeader", A, Header(MESSAGING_DEVICE_PATH, MSG_SATA_DP, 2), std::nullopt},
      {"PathMalformed", Malformed(), NODE, std::nullopt},
  };
  for (const APPEND_ROW& row : rows)
    EXPECT_EQ(Take(utilities.AppendDeviceNode(Arg(row.first), Arg(row.second))), row.expected)
        << row.name;
}

TEST_F(DevicePathUtilities, AppendDevicePathInstance) {
  // Here a NULL instance gives NULL instead of a copy of the path. When both are present, an
  // end-instance node takes the place of the first path's end node, keeping the two apart.
  const APPEND_ROW rows[] = {
      {"InstanceNull", A, std::nullopt, std::nullopt},
      {"PathNull", std::nullopt, B, B},
      {"Both", A, B, Concat({WithoutEnd(A), EndInstanceNode(), B})},
      {"InstanceMalformed", A, Malformed(), std::nullopt},
  };
  for (const APPEND_ROW& row : rows)
    EXPECT_EQ(Take(utilities.AppendDevicePathInstance(Arg(row.first), Arg(row.second))),
              row.expected)
        << row.name;
}

TEST_F(DevicePathUtilities, GetNextDevicePathInstanceWalksEachInstance) {
  BYTES two = Concat({WithoutEnd(A), EndInstanceNode(), B});
  auto* cursor = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(two.data());
  // A value no call should leave behind, so the checks show that the size was really written.
  UINTN size = 99;
  // The copy is closed by a true end node where `two` has the end-instance node, so it equals A.
  EXPECT_EQ(Take(utilities.GetNextDevicePathInstance(&cursor, &size)), A);
  EXPECT_EQ(size, A.size());
  // Both kinds of end node take 4 bytes, so the second instance starts A.size() = 22 bytes in.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(cursor), two.data() + A.size());
  EXPECT_EQ(Take(utilities.GetNextDevicePathInstance(&cursor, &size)), B);
  EXPECT_EQ(size, B.size());
  // A NULL cursor marks the last instance as taken; calling again with it gives NULL and size 0,
  // which ends a caller's loop.
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(Take(utilities.GetNextDevicePathInstance(&cursor, &size)), std::nullopt);
  EXPECT_EQ(size, 0u);
}

TEST_F(DevicePathUtilities, GetNextDevicePathInstanceStopsAtMalformedPath) {
  BYTES malformed = Malformed();
  auto* cursor = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(malformed.data());
  UINTN size = 99;
  EXPECT_EQ(Take(utilities.GetNextDevicePathInstance(&cursor, &size)), std::nullopt);
  // The cursor is cleared on a malformed path too, so a loop over the instances ends instead of
  // trying the same bytes again.
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(utilities.GetNextDevicePathInstance(nullptr, &size), nullptr);
}

TEST_F(DevicePathUtilities, IsDevicePathMultiInstance) {
  BYTES two = Concat({WithoutEnd(A), EndInstanceNode(), B});
  BYTES malformed = Malformed();
  EXPECT_TRUE(utilities.IsDevicePathMultiInstance(P(two)));
  EXPECT_FALSE(utilities.IsDevicePathMultiInstance(P(A)));
  EXPECT_FALSE(utilities.IsDevicePathMultiInstance(nullptr));
  EXPECT_FALSE(utilities.IsDevicePathMultiInstance(P(malformed)));
}

TEST_F(DevicePathUtilities, CreateDeviceNode) {
  EFI_DEVICE_PATH_PROTOCOL* node =
      utilities.CreateDeviceNode(MESSAGING_DEVICE_PATH, MSG_SATA_DP, 10);
  ASSERT_NE(node, nullptr);
  // The 10 bytes are the 4-byte header and 6 data bytes, which must be zero. They are copied by
  // length because a bare node has no end node for Take to walk to.
  BYTES bytes(reinterpret_cast<uint8_t*>(node), reinterpret_cast<uint8_t*>(node) + 10);
  EXPECT_EQ(bytes, Concat({Header(MESSAGING_DEVICE_PATH, MSG_SATA_DP, 10), BYTES(6, 0)}));
  EXPECT_EQ(BootServices.FreePool(node), EFI_SUCCESS);
  EXPECT_EQ(utilities.CreateDeviceNode(MESSAGING_DEVICE_PATH, MSG_SATA_DP, 3), nullptr);
}

TEST_F(DevicePathUtilities, InstalledOnOneHandle) {
  // The handle database is new for each test, so the protocols must be installed before they can
  // be located.
  InstallDevicePathProtocols();
  const EFI_GUID* guids[] = {&EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID,
                             &EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID,
                             &EFI_DEVICE_PATH_UTILITIES_PROTOCOL_GUID};
  const void* expected[] = {&DevicePathToTextProtocol, &DevicePathFromTextProtocol,
                            &DevicePathUtilitiesProtocol};
  for (int i = 0; i < 3; ++i) {
    VOID* found = nullptr;
    EXPECT_EQ(BootServices.LocateProtocol(guids[i], nullptr, &found), EFI_SUCCESS);
    // Compares addresses, so the located interface must be the global table itself. The two arrays
    // have to keep the same order.
    EXPECT_EQ(found, expected[i]);
  }
}

}  // namespace
}  // namespace hostfw

/*
 * Checks device path walking and building against paths written out byte by byte. Small helpers
 * make nodes and join them, well formed or deliberately broken, and the results are compared as
 * whole byte vectors. The walking tests need no firmware. The building tests run on the
 * pool-checked fixture, where Take copies each returned path and frees it. The last test also
 * replaces the boot services' HandleProtocol with a table lookup and has to put the old pointer
 * back before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/pool_checked_fixture.h"
#include "kit/device_path/handle_paths.h"
#include "kit/device_path/path_build.h"
#include "kit/device_path/path_nodes.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"

namespace {

using Bytes = std::vector<UINT8>;

// The length field gets the length asked for, low byte first: 0x0123 is stored as 0x23, 0x01. The
// buffer never has fewer than 4 bytes, so a node claiming length 0 or 3 still has a complete
// header to read.
Bytes Node(UINT8 type, UINT8 sub_type, size_t length, UINT8 fill = 0xAB) {
  Bytes node(length < 4 ? 4 : length, fill);
  node[0] = type;
  node[1] = sub_type;
  node[2] = static_cast<UINT8>(length);
  node[3] = static_cast<UINT8>(length >> 8);
  return node;
}
// A node header alone, claiming any length.
Bytes Header(UINT8 type, UINT8 sub_type, UINT16 claimed_length) {
  return {type, sub_type, static_cast<UINT8>(claimed_length),
          static_cast<UINT8>(claimed_length >> 8)};
}
Bytes Pci() { return Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 6, 0x01); }
Bytes Acpi() { return Node(ACPI_DEVICE_PATH, ACPI_DP, 12, 0x02); }
Bytes End() { return Node(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4); }
Bytes EndInstance() { return Node(END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 4); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The result points into the vector, so the vector must stay alive and unchanged while the path is
// in use. That is why tests keep paths in named variables.
const EFI_DEVICE_PATH_PROTOCOL* AsPath(const Bytes& bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data());
}

// Copies exactly the size given and does not look for an end node, so it also works for a single
// node.
Bytes BytesOf(const EFI_DEVICE_PATH_PROTOCOL* path, size_t size) {
  auto* p = reinterpret_cast<const UINT8*>(path);
  return Bytes(p, p + size);
}

// Each node is a bare 4-byte header, so the node limit is tested with as few bytes as possible.
// The final end node comes on top of the count.
Bytes ManyNodes(size_t count) {
  Bytes all;
  for (size_t i = 0; i < count; ++i) {
    Bytes n = Node(MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, 4);
    all.insert(all.end(), n.begin(), n.end());
  }
  return Join({all, End()});
}

// A path longer than the walk's byte bound, made of maximal nodes.
Bytes OversizedPath() {
  Bytes all;
  // Stops once the nodes alone exceed the byte bound, so the path is too long even before its end
  // node is added.
  while (all.size() <= DEVICE_PATH_MAX_BYTES) {
    Bytes n = Node(MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, 0xFFFF);
    all.insert(all.end(), n.begin(), n.end());
  }
  return Join({all, End()});
}

// A size of 0 marks a path that must be rejected; the two counts are then not checked.
struct SizeRow {
  const char* name;
  Bytes path;
  UINTN size;       // PathByteSizeWithin(path, its own length)
  UINTN nodes;      // before the final end
  UINTN instances;
};

// An end-instance node counts as a node and starts another instance: two_instances is 6 + 4 + 12 +
// 4 = 26 bytes, 3 nodes and 2 instances. The end node uses up one place of the node limit, so
// DEVICE_PATH_MAX_NODES - 1 nodes plus the end pass and one more node fails.
const SizeRow SIZE_ROWS[] = {
    {"end_only", End(), 4, 0, 1},
    {"two_nodes", Join({Pci(), Acpi(), End()}), 22, 2, 1},
    {"two_instances", Join({Pci(), EndInstance(), Acpi(), End()}), 26, 3, 2},
    {"node_length_zero", Join({Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 0), End()}), 0, 0, 0},
    {"node_length_three", Join({Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 3), End()}), 0, 0, 0},
    {"later_node_length_zero", Join({Pci(), Node(ACPI_DEVICE_PATH, ACPI_DP, 0), End()}), 0, 0, 0},
    {"missing_end", Join({Pci(), Acpi()}), 0, 0, 0},
    {"runaway_length", Join({Pci(), Header(ACPI_DEVICE_PATH, ACPI_DP, 0xFFFF), End()}), 0, 0, 0},
    {"header_cut_by_data_end", Join({Pci(), Bytes{0x7F, 0xFF}}), 0, 0, 0},
    {"end_node_too_long",
     Join({Pci(), Node(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 8)}), 0, 0, 0},
    {"end_instance_only_no_final_end", Join({Pci(), EndInstance()}), 0, 0, 0},
    {"most_nodes_allowed", ManyNodes(DEVICE_PATH_MAX_NODES - 1),
     (DEVICE_PATH_MAX_NODES - 1) * 4 + 4, DEVICE_PATH_MAX_NODES - 1, 1},
    {"too_many_nodes", ManyNodes(DEVICE_PATH_MAX_NODES), 0, 0, 0},
};

TEST(DevicePathNodes, ByteSizeValidatesEveryNode) {
  for (const SizeRow& row : SIZE_ROWS) {
    SCOPED_TRACE(row.name);
    // The bound is the vector's real length, so a node that claims more, such as 0xFFFF, must be
    // refused without reading past the data.
    EXPECT_EQ(PathByteSizeWithin(AsPath(row.path), row.path.size()), row.size);
    // The unbounded walks may only run over data that holds a whole path or fails early.
    if (row.size != 0) {
      EXPECT_EQ(PathByteSize(AsPath(row.path)), row.size);
      EXPECT_EQ(PathNodeCount(AsPath(row.path)), row.nodes);
      EXPECT_EQ(PathInstanceCount(AsPath(row.path)), row.instances);
    }
  }
}

TEST(DevicePathNodes, BoundsAndNullGiveZero) {
  Bytes path = Join({Pci(), Acpi(), End()});
  // The path is 6 + 12 + 4 = 22 bytes, so a bound of 21 leaves only 3 bytes of the end node.
  EXPECT_EQ(PathByteSizeWithin(AsPath(path), path.size() - 1), 0u);  // end node cut by the bound
  EXPECT_EQ(PathByteSizeWithin(AsPath(path), 0), 0u);
  EXPECT_EQ(PathByteSize(nullptr), 0u);
  EXPECT_EQ(PathInstanceCount(nullptr), 0u);
  Bytes oversized = OversizedPath();
  // PathByteSize applies the built-in byte limit, while PathByteSizeWithin goes by the caller's
  // bound. The same well-formed path is therefore refused by one and measured in full by the
  // other.
  EXPECT_EQ(PathByteSize(AsPath(oversized)), 0u);
  EXPECT_EQ(PathByteSizeWithin(AsPath(oversized), oversized.size()), oversized.size());
}

TEST(DevicePathNodes, NodeAccessors) {
  // A length above 0xFF makes both bytes of the length field matter; reading them in the wrong
  // order would give 0x2301.
  Bytes path = Join({Node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, 0x0123), End()});
  const EFI_DEVICE_PATH_PROTOCOL* node = AsPath(path);
  EXPECT_EQ(PathNodeType(node), MEDIA_DEVICE_PATH);
  EXPECT_EQ(PathNodeSubType(node), MEDIA_FILEPATH_DP);
  EXPECT_EQ(PathNodeLength(node), 0x0123);
  // The limit is inclusive: a node of 0x0123 bytes is at least 0x0123 long, but not 0x0124.
  EXPECT_TRUE(IsPathNodeAtLeast(node, 0x0123));
  EXPECT_FALSE(IsPathNodeAtLeast(node, 0x0124));
  EXPECT_EQ(reinterpret_cast<const UINT8*>(NextPathNode(node)), path.data() + 0x0123);
  EXPECT_TRUE(IsPathEnd(NextPathNode(node)));
  EXPECT_FALSE(IsPathEndInstance(NextPathNode(node)));

  Bytes stalled = Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 2);
  // A length of 2 is shorter than the header itself, so there is no valid next node. Null tells a
  // walking loop to stop instead of stepping into the middle of a header.
  EXPECT_EQ(NextPathNode(AsPath(stalled)), nullptr);
  Bytes instance = EndInstance();
  EXPECT_TRUE(IsPathEndInstance(AsPath(instance)));
  // IsPathEndType accepts this end-instance node, while IsPathEnd accepts just the end of the
  // entire path. A loop that stops on the former sees one instance only.
  EXPECT_TRUE(IsPathEndType(AsPath(instance)));
  EXPECT_FALSE(IsPathEnd(AsPath(instance)));
}

class DevicePathBuildTest : public PoolCheckedTest {
 protected:
  // The result as bytes (NULL as an empty vector), freed.
  Bytes Take(EFI_DEVICE_PATH_PROTOCOL* path) {
    if (path == nullptr) return {};
    // The bytes are copied before the block is freed. The size comes from walking the path, so a
    // result needs its end node to be measured.
    Bytes bytes = BytesOf(path, PathByteSize(path));
    PoolFree(path);
    return bytes;
  }
};

TEST_F(DevicePathBuildTest, CloneCopiesWholePathsOnly) {
  Bytes path = Join({Pci(), EndInstance(), Acpi(), End()});
  EFI_DEVICE_PATH_PROTOCOL* clone = PathClone(AsPath(path));
  // The clone must be a new block, because Take then frees it.
  EXPECT_NE(clone, AsPath(path));
  EXPECT_EQ(Take(clone), path);
  EXPECT_EQ(PathClone(nullptr), nullptr);
  Bytes broken = Join({Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 0), End()});
  EXPECT_EQ(PathClone(AsPath(broken)), nullptr);
}

TEST_F(DevicePathBuildTest, JoinAppendsSecondAfterFirstsNodes) {
  const Bytes a = Join({Pci(), End()});
  const Bytes b = Join({Acpi(), End()});
  const Bytes multi = Join({Acpi(), EndInstance(), Pci(), End()});
  const Bytes broken = Join({Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 3), End()});
  struct Row {
    const char* name;
    const Bytes* first;
    const Bytes* second;
    Bytes result;  // empty: NULL
  };
  // A null path acts as an empty one, so two nulls give a lone end node, whereas a malformed path
  // makes the whole join fail. The first path's final end is dropped and the second's nodes follow
  // its last instance, which is why first_multi_instance ends in two PCI nodes.
  const Row ROWS[] = {
      {"both", &a, &b, Join({Pci(), Acpi(), End()})},
      {"null_first", nullptr, &b, b},
      {"null_second", &a, nullptr, a},
      {"both_null", nullptr, nullptr, End()},
      {"second_multi_instance", &a, &multi, Join({Pci(), Acpi(), EndInstance(), Pci(), End()})},
      {"first_multi_instance", &multi, &a, Join({Acpi(), EndInstance(), Pci(), Pci(), End()})},
      {"first_malformed", &broken, &b, {}},
      {"second_malformed", &a, &broken, {}},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Take(PathJoin(row.first ? AsPath(*row.first) : nullptr,
                            row.second ? AsPath(*row.second) : nullptr)),
              row.result);
  }
}

TEST_F(DevicePathBuildTest, AddNodeInsertsBeforeTheEnd) {
  const Bytes a = Join({Pci(), End()});
  const Bytes acpi = Acpi();
  const Bytes short_node = Node(ACPI_DEVICE_PATH, ACPI_DP, 3);
  // The second argument is a bare node with no end after it; its own length field tells how much
  // to copy.
  EXPECT_EQ(Take(PathAddNode(AsPath(a), AsPath(acpi))), Join({Pci(), Acpi(), End()}));
  EXPECT_EQ(Take(PathAddNode(nullptr, AsPath(acpi))), Join({Acpi(), End()}));
  // A null node still gives a new copy of the path, which the caller has to free.
  EXPECT_EQ(Take(PathAddNode(AsPath(a), nullptr)), a);
  // A node length of 3 is less than a header, so nothing is built and there is nothing to free.
  EXPECT_EQ(PathAddNode(AsPath(a), AsPath(short_node)), nullptr);
}

TEST_F(DevicePathBuildTest, FilePathNodeHoldsTheText) {
  EFI_DEVICE_PATH_PROTOCOL* node = MakeFilePathNode(u"\\EFI\\a.efi");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(PathNodeType(node), MEDIA_DEVICE_PATH);
  EXPECT_EQ(PathNodeSubType(node), MEDIA_FILEPATH_DP);
  // The text has 10 characters, and with its terminator takes 11 units of 2 bytes: 4 + 22 = 26.
  EXPECT_EQ(PathNodeLength(node), 4 + 11 * 2);
  std::u16string text(11, u'\0');
  std::memcpy(text.data(), reinterpret_cast<UINT8*>(node) + 4, 22);
  EXPECT_EQ(text, std::u16string(u"\\EFI\\a.efi", 11));  // terminator included
  PoolFree(node);

  EXPECT_EQ(MakeFilePathNode(nullptr), nullptr);
  // The node's length field is 16 bits: 4 + 2 * (characters + 1) must fit.
  std::u16string longest(32764, u'x');
  node = MakeFilePathNode(longest.c_str());
  ASSERT_NE(node, nullptr);
  // 32764 characters need 4 + 2 * 32765 = 65534 bytes. One more character would need 65536, past
  // the field's largest value of 65535.
  EXPECT_EQ(PathNodeLength(node), 65534);
  PoolFree(node);
  // This needs 4 + 2 * 32767 = 65538 bytes, which would wrap round to 2 in a 16-bit field, so the
  // function has to refuse it.
  std::u16string too_long(32766, u'x');
  EXPECT_EQ(MakeFilePathNode(too_long.c_str()), nullptr);
}

// HandleProtocol for the device-path protocol, answered from a table of handles.
struct HandlePaths {
  // The table is static because the service is a plain function pointer with no object behind it.
  // It stores pointers to the byte vectors, so those must outlive the lookups.
  static inline std::vector<std::pair<EFI_HANDLE, const Bytes*>> table;
  static EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol,
                                          VOID** interface) {
    // Other protocols are refused, so a lookup with the wrong GUID cannot pass by accident.
    if (*protocol != EFI_DEVICE_PATH_PROTOCOL_GUID) return EFI_UNSUPPORTED;
    for (auto& [h, path] : table)
      if (h == handle) {
        *interface = const_cast<UINT8*>(path->data());
        return EFI_SUCCESS;
      }
    return EFI_UNSUPPORTED;
  }
};

TEST_F(DevicePathBuildTest, PathForFileFollowsTheDevicePath) {
  const Bytes device = Join({Pci(), Acpi(), End()});
  const Bytes broken = Join({Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 0), End()});
  // These handles are made-up values that the table only compares and never dereferences. The
  // second is left out of the table on purpose.
  auto* with_path = reinterpret_cast<EFI_HANDLE>(0x10);
  auto* without_path = reinterpret_cast<EFI_HANDLE>(0x20);
  auto* with_broken_path = reinterpret_cast<EFI_HANDLE>(0x30);
  HandlePaths::table = {{with_path, &device}, {with_broken_path, &broken}};
  // Kept so the last line can restore it. The checks in between are EXPECTs, which do not leave
  // the function, so a failed one does not skip the restore.
  EFI_HANDLE_PROTOCOL saved = gBS->HandleProtocol;
  gBS->HandleProtocol = HandlePaths::HandleProtocol;

  EFI_DEVICE_PATH_PROTOCOL* file_node = MakeFilePathNode(u"x.nsh");
  // A lone node has no end to walk to, so its size is taken from its length field.
  const Bytes file = BytesOf(file_node, PathNodeLength(file_node));
  PoolFree(file_node);

  // PathOfHandle returns the very pointer the handle holds, not a copy, so the caller must not
  // free it.
  EXPECT_EQ(PathOfHandle(with_path), AsPath(device));
  EXPECT_EQ(PathOfHandle(without_path), nullptr);
  EXPECT_EQ(Take(PathForFile(with_path, u"x.nsh")), Join({Pci(), Acpi(), file, End()}));
  // A handle without a device path, like a null handle, gives a path of just the file node.
  EXPECT_EQ(Take(PathForFile(without_path, u"x.nsh")), Join({file, End()}));
  EXPECT_EQ(Take(PathForFile(nullptr, u"x.nsh")), Join({file, End()}));
  // A malformed device path is not treated as a missing one: the call fails instead of returning
  // the file node alone.
  EXPECT_EQ(PathForFile(with_broken_path, u"x.nsh"), nullptr);
  EXPECT_EQ(PathForFile(with_path, nullptr), nullptr);

  gBS->HandleProtocol = saved;
}

}  // namespace

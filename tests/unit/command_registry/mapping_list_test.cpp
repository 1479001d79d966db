// The mapping list: default names from the two counters, adding mappings (with the search path
// they imply) and finding them by name.
#include "support/command_registry/mapping_list.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fixtures/path_fixture.h"
#include "fixtures/pool_checked_fixture.h"
#include "support/shell_layer/bound_protocols.h"

namespace {

using BYTES = std::vector<std::uint8_t>;

// The variables of a fake shell protocol (its members take no instance).
std::map<std::u16string, std::u16string> gVariables;
// One entry for each SetEnv call, including calls that fail, so an empty list proves that no
// update was attempted.
std::vector<BOOLEAN> gSetEnvVolatile;
EFI_STATUS gSetEnvStatus = EFI_SUCCESS;

// The pointer refers to the map's own string and is good only until that variable is changed or
// removed. A variable that is not set gives null.
const CHAR16* EFIAPI FakeGetEnv(const CHAR16* Name) {
  auto found = gVariables.find(Name);
  return found == gVariables.end() ? nullptr : found->second.c_str();
}
EFI_STATUS EFIAPI FakeSetEnv(const CHAR16* Name, const CHAR16* Value, BOOLEAN Volatile) {
  gSetEnvVolatile.push_back(Volatile);
  // The failure comes after the call is recorded but before the map is touched, so a failed update
  // leaves the variable as it was.
  if (EFI_ERROR(gSetEnvStatus)) return gSetEnvStatus;
  // A null or empty value deletes the variable instead of storing an empty one.
  if (Value == nullptr || Value[0] == 0)
    gVariables.erase(Name);
  else
    gVariables[Name] = Value;
  return EFI_SUCCESS;
}

class MappingListTest : public PoolCheckedTest {
 protected:
  // The list, its counters, BoundShell and the fake variables are globals shared by the tests, so
  // each test starts by resetting what an earlier one may have changed.
  MappingListTest() {
    gVariables.clear();
    gSetEnvVolatile.clear();
    gSetEnvStatus = EFI_SUCCESS;
    shell.GetEnv = FakeGetEnv;
    shell.SetEnv = FakeSetEnv;
    BoundShell = &shell;
    ResetMappingCounters();
  }
  ~MappingListTest() override { BoundShell = nullptr; }
  void TearDown() override {
    // The mappings own pool blocks, so they are released before the base class's teardown runs.
    FreeAllMappings();
    PoolCheckedTest::TearDown();
  }
  static const EFI_DEVICE_PATH_PROTOCOL* AsPath(const BYTES& Bytes) {
    return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Bytes.data());
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    // Follows the links from the head, so the names come out in list order.
    for (LIST_ENTRY* link = GetFirstNode(&MappingList); !IsListHead(&MappingList, link);
         link = GetNextNode(&MappingList, link))
      names.push_back(
          NarrowText(RecordFromLink<MAPPING_RECORD, &MAPPING_RECORD::Link>(link)->MapName));
    return names;
  }
  static std::string TakeName(CHAR16* Name) {
    std::string text = NarrowText(Name);
    PoolFree(Name);
    return text;
  }

  FakePathFirmware fake{firmware};
  EFI_SHELL_PROTOCOL shell{};
  const BYTES disk = PATH_BUILDER().PciRoot().Pci(0x1F, 2).Sata(0).Bytes();
};

TEST_F(MappingListTest, EachKindCountsOnItsOwnUntilReset) {
  // The two kinds are interleaved, so a shared counter would show up as gaps: the second FS name
  // must be FS1: although a BLK name was given in between.
  const BOOLEAN kinds[] = {FALSE, TRUE, FALSE, FALSE, TRUE};
  std::vector<std::string> names;
  for (BOOLEAN block : kinds) names.push_back(TakeName(NextMappingName(block)));
  EXPECT_EQ(names, (std::vector<std::string>{"FS0:", "BLK0:", "FS1:", "FS2:", "BLK1:"}));
  ResetMappingCounters();
  EXPECT_EQ(TakeName(NextMappingName(TRUE)), "BLK0:");
  EXPECT_EQ(TakeName(NextMappingName(FALSE)), "FS0:");
}

TEST_F(MappingListTest, AMappingHoldsItsOwnCopiesInTheOrderAdded) {
  CHAR16 name[] = u"FS0:";
  BYTES path = disk;
  ASSERT_EQ(AddMapping(name, AsPath(path), 0, FALSE), EFI_SUCCESS);
  ASSERT_EQ(AddMapping(u"HD0b:", AsPath(path), 0, FALSE), EFI_SUCCESS);
  // The caller's buffers are changed after the add: the name becomes "FS9:" and byte 4 is the
  // first one past the first node's header. The record must still show the original values.
  name[2] = u'9';
  path[4] = 0x55;
  EXPECT_EQ(Names(), (std::vector<std::string>{"FS0:", "HD0b:"}));
  MAPPING_RECORD* record = FindMapping(u"FS0:");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(PathBytes(record->DevicePath), disk);
  EXPECT_EQ(record->CurrentDirectory, nullptr);
  EXPECT_TRUE(gVariables.empty()) << "without add-to-path \"path\" is untouched";
}

TEST_F(MappingListTest, FileSystemsExtendThePathWithTheirThreeFolders) {
  ASSERT_EQ(AddMapping(u"FS0:", AsPath(disk), 0, TRUE), EFI_SUCCESS);
  // With no "path" set, the value starts with the current directory, then come tools, boot and the
  // root of the new mapping.
  EXPECT_EQ(gVariables[u"path"], u".\\;FS0:\\efi\\tools\\;FS0:\\efi\\boot\\;FS0:\\");
  ASSERT_EQ(AddMapping(u"FS1:", AsPath(disk), 0, TRUE), EFI_SUCCESS);
  EXPECT_EQ(gVariables[u"path"],
            u".\\;FS0:\\efi\\tools\\;FS0:\\efi\\boot\\;FS0:\\;"
            u"FS1:\\efi\\tools\\;FS1:\\efi\\boot\\;FS1:\\");
  // Both updates are volatile, so the extended path is not meant to outlast the session.
  EXPECT_EQ(gSetEnvVolatile, (std::vector<BOOLEAN>{TRUE, TRUE}));

  // An existing value stays in front and the new folders follow it; ".\" is not added here.
  gVariables[u"path"] = u"FS7:\\bin";
  ASSERT_EQ(AddMapping(u"FS2:", AsPath(disk), 0, TRUE), EFI_SUCCESS);
  EXPECT_EQ(gVariables[u"path"], u"FS7:\\bin;FS2:\\efi\\tools\\;FS2:\\efi\\boot\\;FS2:\\");
}

TEST_F(MappingListTest, AFailedPathUpdateIsReportedButTheMappingStays) {
  gSetEnvStatus = EFI_WRITE_PROTECTED;
  // This error does not mean that nothing was added. The record is in the list before the path is
  // updated and is not taken out again.
  EXPECT_EQ(AddMapping(u"FS0:", AsPath(disk), 0, TRUE), EFI_WRITE_PROTECTED);
  EXPECT_EQ(Names(), (std::vector<std::string>{"FS0:"}));
  BoundShell = nullptr;
  EXPECT_EQ(AddMapping(u"FS1:", AsPath(disk), 0, TRUE), EFI_NOT_READY);
  EXPECT_EQ(Names(), (std::vector<std::string>{"FS0:", "FS1:"}));
}

TEST_F(MappingListTest, WhatCannotBeCopiedAddsNothingAndLeavesThePath) {
  BYTES malformed = disk;
  malformed[2] = 0;  // first node length 0
  struct ROW {
    const char* name;
    const CHAR16* map_name;
    const EFI_DEVICE_PATH_PROTOCOL* path;
    // Allocations run in the order record, name, device path, so 0, 1 and 2 each stop the add at
    // one of them.
    UINTN successful_allocations;  // before one fails; ~0: none fails
  } rows[] = {
      {"NULL device path", u"FS0:", nullptr, ~UINTN{0}},
      {"malformed device path", u"FS0:", AsPath(malformed), ~UINTN{0}},
      {"NULL name", nullptr, AsPath(disk), ~UINTN{0}},
      {"no memory for the record", u"FS0:", AsPath(disk), 0},
      {"no memory for the name", u"FS0:", AsPath(disk), 1},
      {"no memory for the path", u"FS0:", AsPath(disk), 2},
  };
  for (const ROW& row : rows) {
    if (row.successful_allocations != ~UINTN{0})
      firmware.FailAllocationAfter(row.successful_allocations);
    // Adding to the path is requested in each row, so an update made too early would be seen in
    // gSetEnvVolatile.
    EXPECT_EQ(AddMapping(row.map_name, row.path, 0, TRUE), EFI_OUT_OF_RESOURCES) << row.name;
    firmware.StopFailingAllocations();
    EXPECT_TRUE(Names().empty()) << row.name;
    EXPECT_TRUE(gSetEnvVolatile.empty()) << row.name;
  }
}

TEST_F(MappingListTest, FindingWantsTheColonAndTakesTheFirstOfEqualNames) {
  const BYTES other = PATH_BUILDER().PciRoot().Pci(0x14).Usb(1).Bytes();
  ASSERT_EQ(AddMapping(u"FS0:", AsPath(disk), 0, FALSE), EFI_SUCCESS);
  ASSERT_EQ(AddMapping(u"fs0:", AsPath(other), 0, FALSE), EFI_SUCCESS);
  // Case is ignored, so although the second mapping is spelled exactly like this, the first one is
  // returned. Adding does not reject such duplicates.
  MAPPING_RECORD* first = FindMapping(u"fs0:");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PathBytes(first->DevicePath), disk);
  EXPECT_EQ(FindMapping(u"Fs0:"), first);
  EXPECT_EQ(FindMapping(u"fs0"), nullptr);
  EXPECT_EQ(FindMapping(u"FS1:"), nullptr);
  EXPECT_EQ(FindMapping(nullptr), nullptr);
}

TEST_F(MappingListTest, FreeingTheListClearsTheCurrentMapping) {
  ASSERT_EQ(AddMapping(u"FS0:", AsPath(disk), 0, FALSE), EFI_SUCCESS);
  CurrentMapping = FindMapping(u"FS0:");
  // The 12 bytes are five characters and the terminator. The record takes over the block, and
  // FreeAllMappings must release it along with the name and the device path.
  CurrentMapping->CurrentDirectory = static_cast<CHAR16*>(PoolDuplicate(u"\\efi\\", 12));
  FreeAllMappings();
  // CurrentMapping points into the list and would otherwise refer to a freed record.
  EXPECT_EQ(CurrentMapping, nullptr);
  EXPECT_TRUE(IsListEmpty(&MappingList));
}

}  // namespace

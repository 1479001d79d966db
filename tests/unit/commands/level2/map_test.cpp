// The level-2 set's registration of map, and map's device details that no machine of the host
// firmware shows: the media type of CD-ROM and floppy paths, and removable SCSI devices.
#include "commands/level2/map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/level2/level2_set.h"
#include "fixtures/command_library_fixture.h"
#include "kit/memory/pool.h"

namespace {

// A device path from its nodes (type, subtype and data each), closed by the end node.
struct NODE {
  UINT8 type;
  UINT8 sub_type;
  std::vector<UINT8> data;
};
// Each node gets a four-byte header whose length counts the header itself, low byte first: the 38
// data bytes of HARD_DRIVE give 42, stored as 0x2a, 0x00.
std::vector<UINT8> PathOf(const std::vector<NODE>& nodes) {
  std::vector<UINT8> bytes;
  for (const NODE& node : nodes) {
    const size_t length = 4 + node.data.size();
    bytes.insert(bytes.end(), {node.type, node.sub_type, static_cast<UINT8>(length),
                               static_cast<UINT8>(length >> 8)});
    bytes.insert(bytes.end(), node.data.begin(), node.data.end());
  }
  bytes.insert(bytes.end(), {0x7f, 0xff, 0x04, 0x00});
  return bytes;
}
// The result points into the vector and owns nothing, so the vector must outlive it and must not
// grow meanwhile.
const EFI_DEVICE_PATH_PROTOCOL* AsPath(const std::vector<UINT8>& bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data());
}

// The two ACPI nodes differ just in their third and fourth data bytes, so those alone must
// separate a floppy controller from a PCI root.
const NODE PCI_ROOT = {ACPI_DEVICE_PATH, ACPI_DP, {0xd0, 0x41, 0x03, 0x0a, 0, 0, 0, 0}};
const NODE FLOPPY_CONTROLLER = {ACPI_DEVICE_PATH, ACPI_DP, {0xd0, 0x41, 0x04, 0x06, 0, 0, 0, 0}};
const NODE PCI = {HARDWARE_DEVICE_PATH, HW_PCI_DP, {0x00, 0x1f}};
const NODE SATA = {MESSAGING_DEVICE_PATH, MSG_SATA_DP, {0, 0, 0xff, 0xff, 0, 0}};
const NODE SCSI = {MESSAGING_DEVICE_PATH, MSG_SCSI_DP, {0, 0, 0, 0}};
const NODE USB = {MESSAGING_DEVICE_PATH, MSG_USB_DP, {1, 0}};
// The data of the media nodes is all zero: the answers must follow from the node types, not from
// partition or boot entry contents.
const NODE HARD_DRIVE = {MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, std::vector<UINT8>(38, 0)};
const NODE CD_ROM = {MEDIA_DEVICE_PATH, MEDIA_CDROM_DP, std::vector<UINT8>(20, 0)};

class MapTest : public CommandLibraryTest {
 protected:
  // A failed assertion here skips the test body, but TearDown still runs.
  void SetUp() override { ASSERT_EQ(LoadBasicCommands(gImageHandle, 3), EFI_SUCCESS); }
  void TearDown() override {
    EXPECT_EQ(BasicCommandsOnUnload(gImageHandle, gST), EFI_SUCCESS);
    CommandLibraryTest::TearDown();
  }
};

// The two answers are independent: a hard drive node gives HardDisk on SATA and on USB alike,
// while removable follows the first messaging node, so USB before SATA is true and SATA before USB
// is false. The short ACPI node carries two data bytes, a length of 6, which cannot hold a full
// hardware id; it must come out as Unknown.
TEST_F(MapTest, MediaTypeAndRemovable) {
  const struct ROW {
    const char* name;
    std::vector<NODE> nodes;
    const char16_t* media;
    bool removable;
  } rows[] = {
      {"sata_partition", {PCI_ROOT, PCI, SATA, HARD_DRIVE}, u"HardDisk", false},
      {"whole_sata_disk", {PCI_ROOT, PCI, SATA}, u"Unknown", false},
      {"cd_on_scsi", {PCI_ROOT, PCI, SCSI, CD_ROM}, u"CD-Rom", true},
      {"partition_on_usb", {PCI_ROOT, PCI, USB, HARD_DRIVE}, u"HardDisk", true},
      {"floppy_decides_before_its_partition",
       {PCI_ROOT, FLOPPY_CONTROLLER, HARD_DRIVE},
       u"Floppy",
       false},
      {"first_messaging_node_decides", {PCI_ROOT, PCI, SATA, USB}, u"Unknown", false},
      {"usb_before_sata", {PCI_ROOT, PCI, USB, SATA}, u"Unknown", true},
      {"short_acpi_node", {{ACPI_DEVICE_PATH, ACPI_DP, {0x04, 0x06}}}, u"Unknown", false},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<UINT8> path = PathOf(row.nodes);
    CHAR16* media = MediaTypeText(AsPath(path));
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(std::u16string(media), row.media);
    // The text is the caller's to free; the comparison above has already copied it.
    PoolFree(media);
    EXPECT_EQ(DeviceLooksRemovable(AsPath(path)) != FALSE, row.removable);
  }
}

// The check ends at the count or at the null character, whichever comes first: "new1:" passes with
// a count of 4 and fails with 5, and "ab" passes with 9. An empty name passes too, so this check
// alone does not refuse one.
TEST_F(MapTest, NewNamesAreLettersAndDigits) {
  const struct ROW {
    const char* name;
    const char16_t* text;
    UINTN count;
    bool valid;
  } rows[] = {
      {"letters_and_digits", u"new1", 4, true},           {"underscore", u"new_1", 5, false},
      {"colon_left_out_by_the_count", u"new1:", 4, true}, {"colon_counted", u"new1:", 5, false},
      {"ends_before_the_count", u"ab", 9, true},          {"empty", u"", 0, true},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsLetterDigitName(row.text, row.count) != FALSE, row.valid);
  }
}

}  // namespace

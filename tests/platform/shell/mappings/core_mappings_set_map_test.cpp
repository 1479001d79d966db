// SetMap: the name rules, deleting, replacing (the record moves to the end), the device test,
// and what becomes of the current mapping when its record goes.
#include "core_mappings_fixture.h"

namespace {

// Selects the device path a row passes. NONE stands for a null path, which SetMap takes as a
// request to delete the name.
enum class DEVICE { NONE, VOLUME0, FILE_ON_VOLUME0, DISK, CONSOLE };

class CoreMappingsSetMap : public CoreMappingsTest {
 protected:
  // The device's path; *Made receives a path made for the row, which the caller frees.
  const EFI_DEVICE_PATH_PROTOCOL* PathFor(DEVICE device, EFI_DEVICE_PATH_PROTOCOL** made) const {
    // Just the FILE_ON_VOLUME0 case allocates. The other cases return paths that are not the
    // caller's to free and leave *made untouched, so the caller must set it to null beforehand.
    switch (device) {
      case DEVICE::NONE: return nullptr;
      case DEVICE::VOLUME0: return PathOfHandle(volume0);
      case DEVICE::FILE_ON_VOLUME0: return *made = FileOn(volume0, "\\efi");
      case DEVICE::DISK: return PathOfHandle(disk);
      case DEVICE::CONSOLE: return PathOfHandle(gST->ConsoleOutHandle);
    }
    // Reached just by a value outside the enumerators, since each named case returns above.
    return nullptr;
  }
};

struct SET_MAP_ROW {
  const char* what;
  DEVICE device;
  const char16_t* name;
  EFI_STATUS status;
  const char* names_after;  // MappingList afterwards; FS0: and FS1: exist before
};

// The name rules come before the lookup: deleting "fs0" gives EFI_INVALID_PARAMETER although FS0:
// exists, while the well-formed "FS9:" gets as far as EFI_NOT_FOUND. In the last row "fs0:"
// matches FS0: regardless of case; the old record goes and the new one is appended in the spelling
// given, so "FS0: FS1:" becomes "FS1: fs0:".
const SET_MAP_ROW SET_MAP_ROWS[] = {
    {"name without colon", DEVICE::VOLUME0, u"fs9", EFI_INVALID_PARAMETER, "FS0: FS1:"},
    {"empty name", DEVICE::VOLUME0, u"", EFI_INVALID_PARAMETER, "FS0: FS1:"},
    {"no name", DEVICE::VOLUME0, nullptr, EFI_INVALID_PARAMETER, "FS0: FS1:"},
    {"delete without colon", DEVICE::NONE, u"fs0", EFI_INVALID_PARAMETER, "FS0: FS1:"},
    {"delete absent name", DEVICE::NONE, u"FS9:", EFI_NOT_FOUND, "FS0: FS1:"},
    {"delete any case", DEVICE::NONE, u"fs0:", EFI_SUCCESS, "FS1:"},
    {"device without file system or block I/O", DEVICE::CONSOLE, u"CON:", EFI_INVALID_PARAMETER,
     "FS0: FS1:"},
    {"block device only", DEVICE::DISK, u"BLK7:", EFI_SUCCESS, "FS0: FS1: BLK7:"},
    {"path that leads through a volume", DEVICE::FILE_ON_VOLUME0, u"DEEP:", EFI_SUCCESS,
     "FS0: FS1: DEEP:"},
    {"replacing moves the record to the end", DEVICE::VOLUME0, u"fs0:", EFI_SUCCESS, "FS1: fs0:"},
};

TEST_F(CoreMappingsSetMap, FollowsTheNameAndDeviceRules) {
  for (const SET_MAP_ROW& row : SET_MAP_ROWS) {
    SCOPED_TRACE(row.what);
    // The list is rebuilt for each row, because a successful row leaves it deleted from, extended
    // or reordered.
    FreeAllMappings();
    Map("FS0:", volume0);
    Map("FS1:", volume1);
    EFI_DEVICE_PATH_PROTOCOL* made = nullptr;
    const EFI_DEVICE_PATH_PROTOCOL* device = PathFor(row.device, &made);
    // A null path would silently turn a mapping row into a deletion, so a failed path lookup has
    // to stop the test here.
    if (row.device != DEVICE::NONE) ASSERT_NE(nullptr, device);
    EXPECT_EQ(row.status, SetMap(device, row.name));
    EXPECT_EQ(row.names_after, MappingNames());
    // Stays null except in the FILE_ON_VOLUME0 row. SetMap's result was checked above, so the path
    // is released only after its last use.
    PoolFree(made);
  }
}

TEST_F(CoreMappingsSetMap, DeletingFromAnEmptyListFindsNothing) {
  EXPECT_EQ(EFI_NOT_FOUND, SetMap(nullptr, u"FS0:"));
}

TEST_F(CoreMappingsSetMap, ReplacementTakesTheNewDeviceAndNoFlags) {
  // Starts with flags of 1, so the 0 checked below shows that the replacement did not inherit them
  // from the old record.
  ASSERT_EQ(EFI_SUCCESS, AddMapping(u"FS0:", PathOfHandle(volume0), 1, FALSE));
  ASSERT_EQ(EFI_SUCCESS, SetMap(PathOfHandle(volume1), u"FS0:"));
  MAPPING_RECORD* record = FindMapping(u"FS0:");
  ASSERT_NE(nullptr, record);
  // Compares the text form of the paths, because the record need not hold the same pointer as the
  // volume's handle.
  EXPECT_EQ(Text(PathOfHandle(volume1)), Text(record->DevicePath));
  EXPECT_EQ(0u, record->Flags);
}

// The mapping's own path (as GetDevicePathFromMap hands it out) given back for the same name:
// it must be copied before the old record, which owns it, is freed.
TEST_F(CoreMappingsSetMap, RemappingANameToItsOwnPathKeepsThePath) {
  Map("FS0:", volume0);
  // Held as a string, so the expected text outlives the record whose path it was taken from.
  const std::string before = Text(GetDevicePathFromMap(u"FS0:"));
  ASSERT_EQ(EFI_SUCCESS, SetMap(GetDevicePathFromMap(u"FS0:"), u"FS0:"));
  EXPECT_EQ(before, Text(GetDevicePathFromMap(u"FS0:")));
  EXPECT_EQ("FS0:", MappingNames());
}

struct CURRENT_ROW {
  const char* what;
  BOOLEAN replace;        // else delete
  const char* current;    // CurrentMapping's name afterwards
  const char* cwd;        // "cwd" afterwards
};

// Both rows start with FS0: current and "cwd" at FS0:\efi\. Deleting must clear the current
// mapping and "cwd" together; replacing must keep the name but drop \efi, since that directory
// belonged to the old device.
const CURRENT_ROW CURRENT_ROWS[] = {
    {"deleting the current mapping leaves none", FALSE, "<none>", "<null>"},
    {"replacing it keeps the name current at the new root", TRUE, "FS0:", "FS0:\\"},
};

TEST_F(CoreMappingsSetMap, NeverLeavesTheCurrentMappingOnAFreedRecord) {
  for (const CURRENT_ROW& row : CURRENT_ROWS) {
    SCOPED_TRACE(row.what);
    FreeAllMappings();
    Map("FS0:", volume0);
    Map("FS1:", volume1);
    ASSERT_EQ(EFI_SUCCESS, SetCurDir(nullptr, u"FS0:\\efi"));
    ASSERT_EQ("FS0:\\efi\\", Cwd());
    ASSERT_EQ(EFI_SUCCESS, SetMap(row.replace ? PathOfHandle(volume1) : nullptr, u"FS0:"));
    EXPECT_EQ(row.current, CurrentName());
    EXPECT_EQ(row.cwd, Cwd());
    // Holds in the replacing row. The pointer comparison shows that CurrentMapping is the record
    // now in the list, which a matching name alone would not prove.
    if (CurrentMapping != nullptr) {
      EXPECT_EQ(CurrentMapping, FindMapping(u"FS0:"));
      EXPECT_EQ(Text(PathOfHandle(volume1)), Text(CurrentMapping->DevicePath));
    }
    // A relative directory change needs a current mapping that still exists.
    EXPECT_EQ(row.replace ? EFI_SUCCESS : EFI_NOT_FOUND, SetCurDir(nullptr, u"\\tools"));
  }
}

TEST_F(CoreMappingsSetMap, DeletingAnotherMappingLeavesTheCurrentOne) {
  Map("FS0:", volume0);
  Map("FS1:", volume1);
  ASSERT_EQ(EFI_SUCCESS, SetCurDir(nullptr, u"FS0:\\efi"));
  // FS0: is current here, so removing FS1: must touch neither CurrentMapping nor the subdirectory
  // in "cwd".
  ASSERT_EQ(EFI_SUCCESS, SetMap(nullptr, u"FS1:"));
  EXPECT_EQ("FS0:", CurrentName());
  EXPECT_EQ("FS0:\\efi\\", Cwd());
}

// Expected answers of the two device path tests for one path.
struct DEVICE_TEST_ROW {
  const char* what;
  DEVICE device;
  BOOLEAN file_system;
  BOOLEAN block_io;
};

// A file path gives the same answers as its volume, because the tests look at the handle the path
// leads to and not at its last node. The bare disk separates the two answers: block I/O without a
// file system.
const DEVICE_TEST_ROW DEVICE_TEST_ROWS[] = {
    {"volume", DEVICE::VOLUME0, TRUE, TRUE},
    {"file below a volume", DEVICE::FILE_ON_VOLUME0, TRUE, TRUE},
    {"bare disk", DEVICE::DISK, FALSE, TRUE},
    {"console", DEVICE::CONSOLE, FALSE, FALSE},
    {"no path", DEVICE::NONE, FALSE, FALSE},
};

TEST_F(CoreMappingsSetMap, DevicePathTestsFollowTheLocatedHandle) {
  for (const DEVICE_TEST_ROW& row : DEVICE_TEST_ROWS) {
    SCOPED_TRACE(row.what);
    EFI_DEVICE_PATH_PROTOCOL* made = nullptr;
    const EFI_DEVICE_PATH_PROTOCOL* device = PathFor(row.device, &made);
    EXPECT_EQ(row.file_system, DevicePathHasFileSystem(device));
    EXPECT_EQ(row.block_io, DevicePathHasBlockIo(device));
    PoolFree(made);
  }
}

}  // namespace

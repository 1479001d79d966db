// Translations between mapping names, shell paths and device paths: GetDevicePathFromMap,
// GetMapFromDevicePath, GetDevicePathFromFilePath and GetFilePathFromDevicePath.
#include "core_mappings_fixture.h"

#include "kit/device_path/path_nodes.h"

namespace {

class CoreMappingsTranslation : public CoreMappingsTest {
 protected:
  // The order of the calls matters: names of one volume are later joined in list order, so FS0:
  // before HD0b: gives "FS0:;HD0b:".
  void SetUp() override {
    CoreMappingsTest::SetUp();
    // FS0: and a consistent-style name for the same volume, then FS1:.
    Map("FS0:", volume0);
    Map("HD0b:", volume0);
    Map("FS1:", volume1);
  }
};

TEST_F(CoreMappingsTranslation, FindsAMappingWithOrWithoutItsColon) {
  // Each row points at the fixture's handle variable, which leaves a null pointer free to mean
  // that no path is expected. "FS" is the start of two mapping names and still finds nothing, so a
  // name must match whole, apart from case and the colon.
  const struct {
    const char16_t* name;
    EFI_HANDLE* volume;  // NULL: no path
  } rows[] = {
      {u"FS0:", &volume0}, {u"fs0", &volume0}, {u"hd0B", &volume0}, {u"Fs1:", &volume1},
      {u"FS7", nullptr},    {u"FS", nullptr},    {u"", nullptr},       {nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.name));
    const EFI_DEVICE_PATH_PROTOCOL* path = GetDevicePathFromMap(row.name);
    if (row.volume == nullptr) {
      EXPECT_EQ(nullptr, path);
      continue;
    }
    EXPECT_EQ(Text(PathOfHandle(*row.volume)), Text(path));
  }
  // The mapping's own path, not a copy.
  EXPECT_EQ(FindMapping(u"FS1:")->DevicePath, GetDevicePathFromMap(u"fs1"));
}

TEST_F(CoreMappingsTranslation, JoinsEveryNameOfTheVolumeAndMovesThePointerToTheEnd) {
  // Works on a copy because GetMapFromDevicePath takes a modifiable path and can rewrite an
  // instance end in it.
  EFI_DEVICE_PATH_PROTOCOL* copy = PathClone(PathOfHandle(volume0));
  ASSERT_NE(nullptr, copy);
  const UINTN size = PathByteSize(copy);
  EFI_DEVICE_PATH_PROTOCOL* walker = copy;
  EXPECT_EQ("FS0:;HD0b:", Narrow(GetMapFromDevicePath(&walker)));
  // PathByteSize counts the end node too, so the size less one header is the offset of that end
  // node, where the pointer must stop.
  EXPECT_EQ(reinterpret_cast<UINT8*>(copy) + size - DEVICE_PATH_HEADER_BYTES,
            reinterpret_cast<UINT8*>(walker));
  EXPECT_TRUE(IsPathEnd(walker));
  // A path of one instance keeps its length; the call moved the pointer and cut nothing off.
  EXPECT_EQ(size, PathByteSize(copy));
  PoolFree(copy);

  EFI_DEVICE_PATH_PROTOCOL* usb = PathOfHandle(volume1);
  walker = usb;
  EXPECT_EQ("FS1:", Narrow(GetMapFromDevicePath(&walker)));
}

TEST_F(CoreMappingsTranslation, MatchesWholePathsOnly) {
  EFI_DEVICE_PATH_PROTOCOL* file = FileOn(volume0, "\\efi");
  EFI_DEVICE_PATH_PROTOCOL* disk_path = PathOfHandle(disk);
  EFI_DEVICE_PATH_PROTOCOL* none = nullptr;
  // The file's path continues past a mapped volume and the disk has no mapping, so neither equals
  // a mapping's whole path. A match on the leading part alone would wrongly give FS0: for the
  // file.
  EFI_DEVICE_PATH_PROTOCOL* const rows[] = {file, disk_path};
  for (EFI_DEVICE_PATH_PROTOCOL* path : rows) {
    SCOPED_TRACE(Text(path));
    EFI_DEVICE_PATH_PROTOCOL* walker = path;
    EXPECT_EQ(nullptr, GetMapFromDevicePath(&walker));
    EXPECT_EQ(path, walker);  // untouched without a match
  }
  // Both a pointer to a null path and a null pointer are answered with null.
  EXPECT_EQ(nullptr, GetMapFromDevicePath(&none));
  EXPECT_EQ(nullptr, GetMapFromDevicePath(nullptr));
  PoolFree(file);
}

// A node shorter than its header: no walk may step through it.
TEST_F(CoreMappingsTranslation, RefusesMalformedPaths) {
  // The alignment lets the byte array be read through a device path pointer.
  alignas(8) UINT8 bytes[] = {0x01, 0x01, 0x02, 0x00, 0x7F, 0xFF, 0x04, 0x00};
  auto* malformed = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(bytes);
  EFI_DEVICE_PATH_PROTOCOL* walker = malformed;
  EXPECT_EQ(nullptr, GetMapFromDevicePath(&walker));
  // As with a path that has no match, the caller's pointer must stay at the start.
  EXPECT_EQ(malformed, walker);
  EXPECT_EQ(nullptr, GetFilePathFromDevicePath(malformed));
}

// A mapping of a two-instance path: the caller's copy matches it, and its first instance end
// becomes the end of the entire path, where the pointer then stands.
TEST_F(CoreMappingsTranslation, RewritesTheFirstInstanceEndOfAMatchedPath) {
  // In the text form a comma separates the instances of a path, so the joined text gives one path
  // with two instances, as the count below confirms.
  const std::string two = Text(PathOfHandle(volume0)) + "," + Text(PathOfHandle(volume1));
  EFI_DEVICE_PATH_PROTOCOL* both = PathFromText(two);
  ASSERT_NE(nullptr, both);
  ASSERT_EQ(2u, PathInstanceCount(both));
  ASSERT_EQ(EFI_SUCCESS, AddMapping(u"PAIR:", both, 0, FALSE));
  // The volume's own size includes its end node. Taking one header off gives the offset at which
  // the first instance ends inside the joined path.
  const UINTN first_instance = PathByteSize(PathOfHandle(volume0)) - DEVICE_PATH_HEADER_BYTES;

  EFI_DEVICE_PATH_PROTOCOL* walker = both;
  EXPECT_EQ("PAIR:", Narrow(GetMapFromDevicePath(&walker)));
  EXPECT_EQ(reinterpret_cast<UINT8*>(both) + first_instance, reinterpret_cast<UINT8*>(walker));
  const UINT8* end = reinterpret_cast<const UINT8*>(walker);
  EXPECT_EQ((std::vector<UINT8>{0x7F, 0xFF, 0x04, 0x00}), std::vector<UINT8>(end, end + 4));
  // The second instance is still in the buffer but can no longer be reached by walking, so the
  // path now reads as volume 0 alone. The block still starts at the same address and is freed as
  // usual.
  EXPECT_EQ(Text(PathOfHandle(volume0)), Text(both));
  PoolFree(both);
}

struct FILE_PATH_ROW {
  const char* what;
  const char16_t* cwd;   // "cwd" before (NULL: none)
  const char16_t* path;
  const char* expected;  // "<volume N>" then the node's text; "<null>" for no path
};

const FILE_PATH_ROW FILE_PATH_ROWS[] = {
    {"bare mapping name", nullptr, u"FS0:", "0 \\"},
    {"mapping root", nullptr, u"FS0:\\", "0 \\"},
    {"relative to the root after the colon", nullptr, u"FS0:x", "0 x"},
    {"full path, any case", nullptr, u"fs1:\\tools\\a.efi", "1 \\tools\\a.efi"},
    {"consistent name", nullptr, u"hd0b:\\efi", "0 \\efi"},
    {"relative to cwd", u"FS0:\\efi\\", u"a.txt", "0 \\efi\\a.txt"},
    {"from the root of cwd's mapping", u"FS0:\\efi\\boot\\", u"\\a.txt", "0 \\a.txt"},
    {"empty text is cwd itself", u"FS1:\\tools\\", u"", "1 \\tools\\"},
    {"unknown mapping", nullptr, u"FS9:\\a.txt", "<null>"},
    {"block device has no volume", nullptr, u"BLK0:\\a.txt", "<null>"},
    {"relative without cwd", nullptr, u"a.txt", "<null>"},
    {"no path", u"FS0:\\", nullptr, "<null>"},
};

TEST_F(CoreMappingsTranslation, TurnsShellPathsIntoVolumePathsWithOneFileNode) {
  // Makes BLK0: a mapping that exists, so its row fails for want of a file system and not because
  // the name is unknown.
  ASSERT_EQ(EFI_SUCCESS, AddMapping(u"BLK0:", PathOfHandle(disk), 0, FALSE));
  for (const FILE_PATH_ROW& row : FILE_PATH_ROWS) {
    SCOPED_TRACE(row.what);
    // Set anew for each row, null included, so that no row resolves against the directory of the
    // one before.
    StoreEnvVariable(u"cwd", row.cwd, TRUE);
    EFI_DEVICE_PATH_PROTOCOL* path = GetDevicePathFromFilePath(row.path);
    std::string expected = row.expected;
    if (expected != "<null>") {
      EFI_HANDLE volume = expected[0] == '0' ? volume0 : volume1;
      // Character 0 picks the volume and the text from character 2 on is the file node: "0
      // \efi\a.txt" becomes volume 0's path text, a slash and \efi\a.txt.
      expected = Text(PathOfHandle(volume)) + "/" + expected.substr(2);
      // One node more than the volume's path: directories and file name share a single file node
      // instead of getting one each.
      EXPECT_EQ(PathNodeCount(PathOfHandle(volume)) + 1, PathNodeCount(path));
    }
    EXPECT_EQ(expected, Text(path));
    PoolFree(path);
  }
}

TEST_F(CoreMappingsTranslation, NeedsMappingsForRelativePaths) {
  StoreEnvVariable(u"cwd", u"FS0:\\", TRUE);
  // "cwd" was set to a valid directory first, so what the relative path lacks here is the mapping
  // that this name refers to.
  FreeAllMappings();
  EXPECT_EQ(nullptr, GetDevicePathFromFilePath(u"a.txt"));
}

struct SHELL_PATH_ROW {
  const char* what;
  std::vector<const char16_t*> nodes;  // file-path nodes after volume 0's path
  const char* expected;
};

const SHELL_PATH_ROW SHELL_PATH_ROWS[] = {
    {"node with its own backslash", {u"\\efi"}, "FS0:\\efi"},
    {"node without one", {u"efi"}, "FS0:\\efi"},
    {"several nodes", {u"\\efi", u"boot", u"\\x.efi"}, "FS0:\\efi\\boot\\x.efi"},
    {"node after a trailing backslash", {u"\\efi\\", u"\\x"}, "FS0:\\efi\\x"},
    {"the volume alone", {}, "FS0:"},
};

TEST_F(CoreMappingsTranslation, TurnsFileDevicePathsIntoShellPaths) {
  for (const SHELL_PATH_ROW& row : SHELL_PATH_ROWS) {
    SCOPED_TRACE(row.what);
    EFI_DEVICE_PATH_PROTOCOL* path = PathClone(PathOfHandle(volume0));
    for (const char16_t* text : row.nodes) {
      EFI_DEVICE_PATH_PROTOCOL* node = MakeFilePathNode(text);
      // PathAddNode builds a new path, so the node and the shorter path are both freed on each
      // round before the longer one takes over.
      EFI_DEVICE_PATH_PROTOCOL* longer = PathAddNode(path, node);
      PoolFree(node);
      PoolFree(path);
      path = longer;
    }
    CHAR16* shell_path = GetFilePathFromDevicePath(path);
    // Volume 0 also carries the name HD0b:, yet the shell path begins with FS0: alone, not with
    // the joined list of names.
    EXPECT_EQ(row.expected, Narrow(shell_path));
    PoolFree(shell_path);
    PoolFree(path);
  }
}

TEST_F(CoreMappingsTranslation, GivesNoShellPathForOtherNodesOrUnmappedVolumes) {
  const std::string volume0_text = Text(PathOfHandle(volume0));
  // The first two rows begin with a mapped volume and fail because of what follows it; the third
  // fails because the disk holds no volume that could have a name.
  const std::string rows[] = {
      volume0_text + "/\\efi/Pci(0x0,0x0)",              // a device node below the volume
      volume0_text + "/\\efi," + volume0_text + "/\\x",  // a second instance
      Text(PathOfHandle(disk)) + "/\\a.txt",             // no volume at all
  };
  for (const std::string& text : rows) {
    SCOPED_TRACE(text);
    EFI_DEVICE_PATH_PROTOCOL* path = PathFromText(text);
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(nullptr, GetFilePathFromDevicePath(path));
    PoolFree(path);
  }
  EXPECT_EQ(nullptr, GetFilePathFromDevicePath(nullptr));

  // Removes the one name volume 1 had. Its path stays valid, but no shell path can be written
  // without a mapping name.
  ASSERT_EQ(EFI_SUCCESS, SetMap(nullptr, u"FS1:"));
  EFI_DEVICE_PATH_PROTOCOL* unmapped = FileOn(volume1, "\\tools");
  EXPECT_EQ(nullptr, GetFilePathFromDevicePath(unmapped));
  PoolFree(unmapped);
}

}  // namespace

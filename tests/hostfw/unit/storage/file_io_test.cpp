// The file protocol's Read, Write and positions, for files and for directories.
#include <cstring>

#include "storage_fixture.h"

namespace hostfw::testing_support {
namespace {

using NAMES = std::vector<std::u16string>;

// The tests read, write and move positions through handles on a volume over the fixture's host
// folder, and compare the results with the bytes on the host. Files and directories share the same
// calls but not the same rules: a file position counts bytes, while a directory read returns one
// entry at a time and its position can only be rewound.
class StorageFileIo : public StorageTest {};

TEST_F(StorageFileIo, DirectoryReadsReturnOneEntryAndAskForTheSizeTheyNeed) {
  folder.WriteFile("a.txt", "12345");
  folder.WriteFile("bb.txt", "");
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  alignas(8) uint8_t buffer[512];
  // The name counts with its terminator, so "a.txt" adds 12 bytes to the fixed part of the info.
  const UINTN a_size = SIZE_OF_EFI_FILE_INFO + sizeof(u"a.txt");
  struct STEP {
    const char* what;
    UINTN offered;
    EFI_STATUS expected;
    UINTN reported;
    std::u16string name;
  };
  // The steps run in order on one handle. A read that is too small must not use up the entry, or
  // the third step would return bb.txt. The end of the directory is a success with size 0, and it
  // stays that way.
  const STEP steps[] = {
      {"no room", 0, EFI_BUFFER_TOO_SMALL, a_size, u""},
      {"one byte short", a_size - 1, EFI_BUFFER_TOO_SMALL, a_size, u""},
      {"exact room", a_size, EFI_SUCCESS, a_size, u"a.txt"},
      {"the next entry", sizeof buffer, EFI_SUCCESS, SIZE_OF_EFI_FILE_INFO + sizeof(u"bb.txt"),
       u"bb.txt"},
      {"the end", sizeof buffer, EFI_SUCCESS, 0, u""},
      {"still the end", sizeof buffer, EFI_SUCCESS, 0, u""},
  };
  for (const STEP& step : steps) {
    UINTN size = step.offered;
    EXPECT_EQ(root->Read(root, &size, step.offered ? buffer : nullptr), step.expected) << step.what;
    EXPECT_EQ(size, step.reported) << step.what;
    if (step.expected == EFI_SUCCESS && size != 0) {
      // The fixed part is copied out, and the name is read from the bytes directly behind it.
      EFI_FILE_INFO info;
      std::memcpy(&info, buffer, SIZE_OF_EFI_FILE_INFO);
      EXPECT_EQ(info.Size, step.reported) << step.what;
      EXPECT_EQ(std::u16string(reinterpret_cast<CHAR16*>(buffer + SIZE_OF_EFI_FILE_INFO)),
                step.name);
      if (step.name == u"a.txt") {
        EXPECT_EQ(info.FileSize, 5u);
      }
    }
  }
  root->Close(root);
}

TEST_F(StorageFileIo, DotEntriesLeadInSubdirectoriesOnly) {
  folder.MakeDirectory("sub/inner");
  folder.WriteFile("sub/x.txt", "");
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  EXPECT_EQ(ReadNames(root), (NAMES{u"sub"}));
  EFI_FILE_PROTOCOL* sub = Open(root, u"SUB", READ);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(ReadNames(sub), (NAMES{u".", u"..", u"inner", u"x.txt"}));
  sub->Close(sub);
  root->Close(root);
}

TEST_F(StorageFileIo, DirectoryPositionsRewindOnly) {
  folder.WriteFile("a", "");
  folder.WriteFile("b", "");
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  EXPECT_EQ(ReadNames(root), (NAMES{u"a", u"b"}));
  // The walk above stopped at the end, so without this rewind the next one would find no names.
  EXPECT_EQ(root->SetPosition(root, 0), EFI_SUCCESS);
  EXPECT_EQ(ReadNames(root), (NAMES{u"a", u"b"}));
  EXPECT_EQ(root->SetPosition(root, 1), EFI_UNSUPPORTED);
  // All ones means the end for a file, but has no such meaning for a directory.
  EXPECT_EQ(root->SetPosition(root, ~UINT64(0)), EFI_UNSUPPORTED);
  UINT64 position = 0;
  EXPECT_EQ(root->GetPosition(root, &position), EFI_UNSUPPORTED);
  root->Close(root);
}

TEST_F(StorageFileIo, ADirectoryWalkSurvivesChangesToTheEntries) {
  for (const char* name : {"a", "b", "c"}) folder.WriteFile(name, "");
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  alignas(8) uint8_t buffer[512];
  UINTN size = sizeof buffer;
  // Takes one entry only, so the walk is under way when b is deleted and d is created.
  ASSERT_EQ(root->Read(root, &size, buffer), EFI_SUCCESS);  // "a"
  EFI_FILE_PROTOCOL* b = Open(root, u"b", READ_WRITE);
  ASSERT_EQ(b->Delete(b), EFI_SUCCESS);
  folder.WriteFile("d", "");
  // The walk in progress skips the deleted b and does not pick up the new d. After the rewind the
  // listing is fresh and shows d.
  EXPECT_EQ(ReadNames(root), (NAMES{u"c"}));
  ASSERT_EQ(root->SetPosition(root, 0), EFI_SUCCESS);
  EXPECT_EQ(ReadNames(root), (NAMES{u"a", u"c", u"d"}));
  root->Close(root);
}

TEST_F(StorageFileIo, WritesExtendAndGapsReadAsZeros) {
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  EFI_FILE_PROTOCOL* file = Open(root, u"gap.bin", CREATE);
  ASSERT_EQ(WriteText(file, "abc"), EFI_SUCCESS);
  // The file ends at 3, so writing at 6 leaves bytes 3 to 5 as a gap of zeros and gives a size of
  // 7.
  ASSERT_EQ(file->SetPosition(file, 6), EFI_SUCCESS);
  ASSERT_EQ(WriteText(file, "Z"), EFI_SUCCESS);
  EXPECT_EQ(folder.ReadFile("gap.bin"), std::string("abc\0\0\0Z", 7));
  EXPECT_EQ(Info(file).file_size, 7u);

  ASSERT_EQ(file->SetPosition(file, ~UINT64(0)), EFI_SUCCESS);
  UINT64 position = 0;
  ASSERT_EQ(file->GetPosition(file, &position), EFI_SUCCESS);
  EXPECT_EQ(position, 7u);
  // A caller may pass a pointer that is not aligned for 64 bits, and the position must still be
  // stored correctly.
  MISALIGNED_UINT64 unaligned;
  ASSERT_EQ(file->GetPosition(file, unaligned.Pointer()), EFI_SUCCESS);
  EXPECT_EQ(unaligned.Get(), 7u);
  // Writing in the middle replaces bytes 1 and 2 and must not cut off what follows.
  ASSERT_EQ(file->SetPosition(file, 1), EFI_SUCCESS);
  ASSERT_EQ(WriteText(file, "XY"), EFI_SUCCESS);
  ASSERT_EQ(file->SetPosition(file, 0), EFI_SUCCESS);
  EXPECT_EQ(ReadAll(file), std::string("aXY\0\0\0Z", 7));
  file->Close(file);
  root->Close(root);
}

TEST_F(StorageFileIo, ReadsAtAndPastTheEnd) {
  folder.WriteFile("f", "1234");
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  EFI_FILE_PROTOCOL* file = Open(root, u"f", READ);
  char buffer[16];
  UINTN size = 2;
  ASSERT_EQ(file->Read(file, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(std::string(buffer, size), "12");
  // Each read replaces the size with the count it delivered, so the room has to be given again
  // before the next one.
  size = sizeof buffer;
  ASSERT_EQ(file->Read(file, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(std::string(buffer, size), "34");
  size = sizeof buffer;
  EXPECT_EQ(file->Read(file, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(size, 0u);
  // Moving past the end is allowed by itself; the read from there fails, unlike a read exactly at
  // the end, which succeeds with 0 bytes.
  ASSERT_EQ(file->SetPosition(file, 10), EFI_SUCCESS);
  size = sizeof buffer;
  EXPECT_EQ(file->Read(file, &size, buffer), EFI_DEVICE_ERROR);
  file->Close(file);
  root->Close(root);
}

TEST_F(StorageFileIo, WritesThatAreRefused) {
  folder.WriteFile("f", "1234");
  folder.MakeDirectory("d");
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  EFI_FILE_PROTOCOL* reader = Open(root, u"f", READ);
  EFI_FILE_PROTOCOL* directory = Open(root, u"d", READ_WRITE);
  EXPECT_EQ(WriteText(reader, "x"), EFI_ACCESS_DENIED);
  // The directory was opened for writing, so the refusal comes from what it is and not from the
  // open mode.
  EXPECT_EQ(WriteText(directory, "x"), EFI_UNSUPPORTED);
  EXPECT_EQ(folder.ReadFile("f"), "1234");
  reader->Close(reader);
  directory->Close(directory);
  root->Close(root);
}

TEST_F(StorageFileIo, VolumeFullAfterTheGivenGrowth) {
  folder.WriteFile("old", "0123456789");
  VOLUME_SETTINGS settings;
  // The limit counts growth after the volume is opened, so the 10 bytes already in "old" do not
  // use it up.
  settings.volume_full_after_bytes = 10;
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot(settings);
  EFI_FILE_PROTOCOL* file = Open(root, u"new", CREATE);
  ASSERT_EQ(WriteText(file, "12345678"), EFI_SUCCESS);
  UINTN size = 5;
  // Eight bytes are used and two are left. A write of five is refused whole, with a size of 0, and
  // does not fill the last two.
  EXPECT_EQ(file->Write(file, &size, "abcde"), EFI_VOLUME_FULL);
  EXPECT_EQ(size, 0u);
  // Overwriting what is there needs no room; two more bytes still fit.
  ASSERT_EQ(file->SetPosition(file, 0), EFI_SUCCESS);
  EXPECT_EQ(WriteText(file, "ABCDEFGH"), EFI_SUCCESS);
  // The overwrite ended at position 8, so these two bytes extend the file to 10 and use up the
  // limit.
  EXPECT_EQ(WriteText(file, "ij"), EFI_SUCCESS);
  EXPECT_EQ(WriteText(file, "k"), EFI_VOLUME_FULL);
  // Deleting a file gives its room back.
  EFI_FILE_PROTOCOL* old = Open(root, u"old", READ_WRITE);
  ASSERT_EQ(old->Delete(old), EFI_SUCCESS);
  // The deleted file returns its 10 bytes, which is exactly what this write needs. It continues at
  // position 10, because the refused "k" did not move the position.
  EXPECT_EQ(WriteText(file, "klmnopqrst"), EFI_SUCCESS);
  EXPECT_EQ(folder.ReadFile("new"), "ABCDEFGHijklmnopqrst");
  file->Close(file);
  root->Close(root);
}

}  // namespace
}  // namespace hostfw::testing_support

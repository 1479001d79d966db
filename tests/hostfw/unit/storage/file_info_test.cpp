// GetInfo and SetInfo: attributes, size, times, rename, file-system information and the label,
// and the attributes file that keeps them between runs.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "storage_fixture.h"

namespace hostfw::testing_support {
namespace {

// The tests drive a volume over the host folder of the fixture through file protocol handles,
// starting at the root from OpenVolumeRoot. They change an entry with SetInfo, through EditInfo or
// SetAttributes, and then compare what the protocol reports with what the host folder holds. A
// handle stays open across a change, so many checks also show that it sees the new state without
// being reopened.
class StorageFileInfo : public StorageTest {};

struct RENAME_ROW {
  const char* what;
  std::u16string file;  // opened from the root
  std::u16string new_name;
  EFI_STATUS expected;
  const char* host_after;  // where the entry is on the host afterwards
  // The name the same open handle reports afterwards, without any directory part. For a refused
  // rename it is the old name.
  std::u16string shown_after;
};

TEST_F(StorageFileInfo, RenameRules) {
  const RENAME_ROW rows[] = {
      {"a new name", u"a.txt", u"b.txt", EFI_SUCCESS, "b.txt", u"b.txt"},
      {"only the case", u"a.txt", u"A.TXT", EFI_SUCCESS, "A.TXT", u"A.TXT"},
      {"onto an existing file", u"a.txt", u"taken.txt", EFI_ACCESS_DENIED, "a.txt", u"a.txt"},
      {"onto an existing file in another case", u"a.txt", u"TAKEN.TXT", EFI_ACCESS_DENIED, "a.txt",
       u"a.txt"},
      {"into another directory", u"a.txt", u"\\sub\\moved.txt", EFI_SUCCESS, "sub/moved.txt",
       u"moved.txt"},
      {"relative to the parent", u"sub\\inner.txt", u"..\\up.txt", EFI_SUCCESS, "up.txt",
       u"up.txt"},
      {"a name FAT cannot hold", u"a.txt", u"bad*name", EFI_INVALID_PARAMETER, "a.txt", u"a.txt"},
      {"into a missing directory", u"a.txt", u"\\nodir\\x.txt", EFI_NOT_FOUND, "a.txt", u"a.txt"},
      {"a directory into itself", u"sub", u"sub\\deeper", EFI_ACCESS_DENIED, "sub", u"sub"},
      {"a directory", u"sub", u"renamed", EFI_SUCCESS, "renamed/inner.txt", u"renamed"},
  };
  int index = 0;
  for (const RENAME_ROW& row : rows) {
    // Each row on a fresh copy of the fixture.
    std::string base = "row" + std::to_string(index++) + "/";
    // The row number gives each row its own directory, such as row0/, so a rename in one row
    // cannot disturb the files the next one expects.
    folder.MakeDirectory(base + "sub");
    folder.WriteFile(base + "a.txt", "content");
    folder.WriteFile(base + "taken.txt", "other");
    folder.WriteFile(base + "sub/inner.txt", "i");
    VOLUME_SETTINGS settings;
    // The volume starts at the row's own directory, which is why the paths in the table do not
    // mention it.
    settings.folder = folder.HostPath(base);
    EFI_FILE_PROTOCOL* root = OpenVolumeRoot(settings);
    EFI_FILE_PROTOCOL* file = Open(root, row.file, READ_WRITE);
    ASSERT_NE(file, nullptr) << row.what;
    // The empty function leaves the other fields alone, so the status is that of the rename.
    EXPECT_EQ(EditInfo(
                  file, [](EFI_FILE_INFO&) {}, &row.new_name),
              row.expected)
        << row.what;
    // In the directory row this looks for the file inside the renamed directory, which shows that
    // the contents moved along.
    EXPECT_TRUE(folder.Exists(base + row.host_after)) << row.what;
    EXPECT_EQ(Info(file).name, row.shown_after) << row.what;
    file->Close(file);
    root->Close(root);
  }
}

// The directory is renamed while a file below it is open, so the file's handle must not go on
// using the host path it was opened with.
TEST_F(StorageFileInfo, ARenamedFileKeepsWorkingThroughEveryHandle) {
  folder.MakeDirectory("dir");
  folder.WriteFile("dir/f.txt", "x");
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  EFI_FILE_PROTOCOL* directory = Open(root, u"dir", READ_WRITE);
  EFI_FILE_PROTOCOL* file = Open(root, u"dir\\f.txt", READ_WRITE);
  std::u16string new_name = u"moved";
  ASSERT_EQ(EditInfo(
                directory, [](EFI_FILE_INFO&) {}, &new_name),
            EFI_SUCCESS);
  // A position of all ones means the end of the file, so "y" lands behind the existing "x".
  ASSERT_EQ(file->SetPosition(file, ~UINT64(0)), EFI_SUCCESS);
  ASSERT_EQ(WriteText(file, "y"), EFI_SUCCESS);
  EXPECT_EQ(folder.ReadFile("moved/f.txt"), "xy");
  // The file's handle follows its directory's new name: deleting it works.
  EXPECT_EQ(file->Delete(file), EFI_SUCCESS);
  EXPECT_FALSE(folder.Exists("moved/f.txt"));
  // Delete also closes its handle, even when it fails, so only the directory and the root are left
  // to close.
  directory->Close(directory);
  root->Close(root);
}

TEST_F(StorageFileInfo, SizeChangesTruncateAndExtend) {
  folder.WriteFile("f", "0123456789");
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  EFI_FILE_PROTOCOL* file = Open(root, u"f", READ_WRITE);
  // Shrinking from 10 to 4 bytes keeps the first four.
  ASSERT_EQ(EditInfo(file, [](EFI_FILE_INFO& info) { info.FileSize = 4; }), EFI_SUCCESS);
  EXPECT_EQ(folder.ReadFile("f"), "0123");
  // Growing back to 6 must add two zero bytes, not bring back the "45" that was cut off.
  ASSERT_EQ(EditInfo(file, [](EFI_FILE_INFO& info) { info.FileSize = 6; }), EFI_SUCCESS);
  // The explicit length is needed because a plain literal would end at the first zero byte.
  EXPECT_EQ(folder.ReadFile("f"), std::string("0123\0\0", 6));
  EFI_FILE_PROTOCOL* reader = Open(root, u"f", READ);
  // A new size changes the contents, so a handle opened for reading may not set it, although it
  // may set attributes.
  EXPECT_EQ(EditInfo(reader, [](EFI_FILE_INFO& info) { info.FileSize = 1; }), EFI_ACCESS_DENIED);
  reader->Close(reader);
  file->Close(file);
  root->Close(root);
}

TEST_F(StorageFileInfo, AttributeRules) {
  folder.WriteFile("f", "x");
  folder.MakeDirectory("d");
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  EFI_FILE_PROTOCOL* reader = Open(root, u"f", READ);
  EXPECT_EQ(Info(reader).attributes, 0u);  // none unless set, as U-Boot shows FAT files
  // Attributes change even through a handle opened for reading (attrib works that way).
  ASSERT_EQ(SetAttributes(reader, EFI_FILE_READ_ONLY | EFI_FILE_HIDDEN | EFI_FILE_SYSTEM),
            EFI_SUCCESS);
  EXPECT_EQ(Info(reader).attributes, EFI_FILE_READ_ONLY | EFI_FILE_HIDDEN | EFI_FILE_SYSTEM);
  // The read-only attribute refuses a new open for writing while the reader opened earlier stays
  // usable.
  EXPECT_EQ(OpenStatus(root, u"f", READ_WRITE), EFI_ACCESS_DENIED);
  // The directory bit is a defined attribute but a file cannot take it on, so access is denied.
  // The next value, 0x40, lies outside the bits UEFI defines and is an invalid parameter instead.
  EXPECT_EQ(SetAttributes(reader, EFI_FILE_DIRECTORY), EFI_ACCESS_DENIED);
  EXPECT_EQ(SetAttributes(reader, 0x40), EFI_INVALID_PARAMETER);
  // Clearing works through the reader, which matters because the file cannot be opened for writing
  // while it is read-only.
  ASSERT_EQ(SetAttributes(reader, 0), EFI_SUCCESS);
  EXPECT_EQ(OpenStatus(root, u"f", READ_WRITE), EFI_SUCCESS);
  reader->Close(reader);

  EFI_FILE_PROTOCOL* directory = Open(root, u"d", READ);
  EXPECT_EQ(SetAttributes(directory, 0), EFI_ACCESS_DENIED);  // would make it a file
  // A caller has to pass the directory bit along with whatever it wants to set on a directory.
  EXPECT_EQ(SetAttributes(directory, EFI_FILE_DIRECTORY | EFI_FILE_HIDDEN), EFI_SUCCESS);
  EXPECT_EQ(Info(directory).attributes, EFI_FILE_DIRECTORY | EFI_FILE_HIDDEN);
  directory->Close(directory);
  root->Close(root);
}

TEST_F(StorageFileInfo, ModificationTimeComesFromAndGoesToTheHost) {
  folder.WriteFile("f", "x");
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  EFI_FILE_PROTOCOL* file = Open(root, u"f", READ_WRITE);
  // Zeroing the rest also sets the time zone offset to zero, which fits the UTC value expected
  // from the host.
  EFI_TIME wanted{};
  wanted.Year = 2021;
  wanted.Month = 2;
  wanted.Day = 28;
  wanted.Hour = 13;
  wanted.Minute = 14;
  wanted.Second = 15;
  ASSERT_EQ(EditInfo(file, [&](EFI_FILE_INFO& info) { info.ModificationTime = wanted; }),
            EFI_SUCCESS);
  // The host's own time is read first, so an error made the same way in both conversions cannot
  // hide.
  struct stat status;
  ASSERT_EQ(stat(folder.HostPath("f").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtime, 1614518055);  // 2021-02-28 13:14:15 UTC
  EFI_TIME shown = Info(file).modified;
  EXPECT_EQ(shown.Year, 2021);
  EXPECT_EQ(shown.Day, 28);
  EXPECT_EQ(shown.Second, 15);
  // 30 February has a valid month and a day no larger than 31, so only a check against the length
  // of that month refuses it.
  wanted.Month = 2, wanted.Day = 30;
  EXPECT_EQ(EditInfo(file, [&](EFI_FILE_INFO& info) { info.ModificationTime = wanted; }),
            EFI_INVALID_PARAMETER);
  file->Close(file);
  root->Close(root);
}

// Creation and access times that were never set read as the modification time, but do not
// follow it when it changes: a new modification time leaves the others where they were unless
// the same SetInfo gives them too.
TEST_F(StorageFileInfo, ANewModificationTimeLeavesTheOtherTimes) {
  // The three times differ only in the year, so the year alone tells which of them a field holds.
  EFI_TIME old_time{};
  old_time.Year = 2020, old_time.Month = 5, old_time.Day = 6, old_time.Hour = 7;
  EFI_TIME new_time = old_time;
  new_time.Year = 2022;
  EFI_TIME access_time = old_time;
  access_time.Year = 2021;
  const struct {
    const char* name;
    bool give_access;
    // Without an access time in the call the field keeps 2020, the year of the first modification
    // time, and does not jump to 2022.
    UINT16 access_year_after;
  } rows[] = {
      {"modification_time_alone", false, 2020},
      {"modification_and_access_times", true, 2021},
  };
  int index = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string name = "f" + std::to_string(index++);
    folder.WriteFile(name, "x");
    // The array holds the access time first and the modification time second. UTIME_OMIT leaves
    // the host's access time as it is.
    const struct timespec host_times[2] = {{0, UTIME_OMIT}, {1588748400, 0}};  // 2020-05-06 07:00
    ASSERT_EQ(utimensat(AT_FDCWD, folder.HostPath(name).c_str(), host_times, 0), 0);
    EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
    // Copying character by character widens the name to UTF-16, which is correct because it is
    // plain ASCII.
    EFI_FILE_PROTOCOL* file = Open(root, std::u16string(name.begin(), name.end()), READ_WRITE);
    ASSERT_NE(file, nullptr);
    // Confirms the starting point: the creation time was never set and shows the modification time
    // given to the host.
    ASSERT_EQ(Info(file).created.Year, 2020);
    ASSERT_EQ(EditInfo(file,
                       [&](EFI_FILE_INFO& info) {
                         info.ModificationTime = new_time;
                         if (row.give_access) info.LastAccessTime = access_time;
                       }),
              EFI_SUCCESS);
    const INFO after = Info(file);
    EXPECT_EQ(after.modified.Year, 2022);
    EXPECT_EQ(after.created.Year, 2020);
    EXPECT_EQ(after.created.Hour, 7);
    EXPECT_EQ(after.accessed.Year, row.access_year_after);
    file->Close(file);
    root->Close(root);
  }
}

TEST_F(StorageFileInfo, FileSystemInfoAndLabel) {
  VOLUME_SETTINGS settings;
  settings.label = u"BOOT";
  settings.block_size = 4096;
  settings.size_bytes = 64ull << 20;
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot(settings);
  // Zero bytes and no buffer ask for the needed size, which the call stores in this variable. The
  // second call then passes exactly that much room.
  UINTN size = 0;
  ASSERT_EQ(root->GetInfo(root, &EFI_FILE_SYSTEM_INFO_ID, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  // The label counts with its terminator: five UTF-16 units, 10 bytes.
  EXPECT_EQ(size, SIZE_OF_EFI_FILE_SYSTEM_INFO + sizeof(u"BOOT"));
  std::vector<uint8_t> bytes(size);
  ASSERT_EQ(root->GetInfo(root, &EFI_FILE_SYSTEM_INFO_ID, &size, bytes.data()), EFI_SUCCESS);
  EFI_FILE_SYSTEM_INFO info;
  // Copies only the fixed part; the label follows directly behind it and is read from the bytes
  // below.
  std::memcpy(&info, bytes.data(), SIZE_OF_EFI_FILE_SYSTEM_INFO);
  EXPECT_EQ(info.Size, size);
  EXPECT_EQ(info.ReadOnly, FALSE);
  EXPECT_EQ(info.VolumeSize, 64ull << 20);
  EXPECT_LE(info.FreeSpace, info.VolumeSize);
  EXPECT_EQ(info.BlockSize, 4096u);
  EXPECT_EQ(std::u16string(reinterpret_cast<CHAR16*>(bytes.data() + SIZE_OF_EFI_FILE_SYSTEM_INFO)),
            u"BOOT");

  const char16_t new_label[] = u"DATA";
  ASSERT_EQ(root->SetInfo(root, &EFI_FILE_SYSTEM_VOLUME_LABEL_ID, sizeof new_label, new_label),
            EFI_SUCCESS);
  CHAR16 label[16];
  // The size goes in as the room in the buffer, 32 bytes, and comes back as the 10 bytes of "DATA"
  // with its terminator.
  size = sizeof label;
  ASSERT_EQ(root->GetInfo(root, &EFI_FILE_SYSTEM_VOLUME_LABEL_ID, &size, label), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(label), u"DATA");
  EXPECT_EQ(size, sizeof new_label);
  // A label without its terminator inside the buffer is refused.
  EXPECT_EQ(root->SetInfo(root, &EFI_FILE_SYSTEM_VOLUME_LABEL_ID, 4, new_label),
            EFI_BAD_BUFFER_SIZE);
  // The GUID differs from a known one in a single bit of its last byte, so a comparison that skips
  // part of it would accept it.
  EFI_GUID unknown = EFI_FILE_INFO_ID;
  unknown.Data4[7] ^= 1;
  // The last call reduced the size, so it is reset to keep a short buffer from being the reason
  // for the failure.
  size = sizeof label;
  EXPECT_EQ(root->GetInfo(root, &unknown, &size, label), EFI_UNSUPPORTED);
  root->Close(root);
}

TEST_F(StorageFileInfo, AWriteProtectedVolumeRefusesChanges) {
  folder.WriteFile("f", "x");
  VOLUME_SETTINGS settings;
  settings.read_only = true;
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot(settings);
  EFI_FILE_PROTOCOL* file = Open(root, u"f", READ);
  // The file has no attributes yet, so this is a real change and is refused, while setting zero
  // below asks for what is already there and succeeds.
  EXPECT_EQ(SetAttributes(file, EFI_FILE_HIDDEN), EFI_WRITE_PROTECTED);
  EXPECT_EQ(SetAttributes(file, 0), EFI_SUCCESS);  // no change
  const char16_t label[] = u"X";
  EXPECT_EQ(root->SetInfo(root, &EFI_FILE_SYSTEM_VOLUME_LABEL_ID, sizeof label, label),
            EFI_WRITE_PROTECTED);
  file->Close(file);
  root->Close(root);
}

TEST_F(StorageFileInfo, AttributesAndLabelPersistInTheNamedFile) {
  // A second folder keeps the attributes file out of the volume's own directory.
  TEMP_FOLDER store;
  folder.MakeDirectory("Dir");
  folder.WriteFile("Dir/f.txt", "x");
  VOLUME_SETTINGS settings;
  settings.attributes_file = store.HostPath("attributes.json");
  {
    EFI_FILE_PROTOCOL* root = OpenVolumeRoot(settings);
    // The path is in another case than on the host, and the later open uses the host's spelling.
    // The saved attributes must be found either way.
    EFI_FILE_PROTOCOL* file = Open(root, u"dir\\F.TXT", READ);
    ASSERT_EQ(SetAttributes(file, EFI_FILE_HIDDEN | EFI_FILE_READ_ONLY), EFI_SUCCESS);
    file->Close(file);
    const char16_t label[] = u"KEPT";
    ASSERT_EQ(root->SetInfo(root, &EFI_FILE_SYSTEM_VOLUME_LABEL_ID, sizeof label, label),
              EFI_SUCCESS);
    root->Close(root);
    std::string error;
    // The save comes before the volumes are reset, so the volume opened next has a file to take
    // the attributes and label from.
    ASSERT_TRUE(SaveHostVolumeAttributes(volume, &error)) << error;
  }
  ResetHostVolumes();
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot(settings);
  EFI_FILE_PROTOCOL* file = Open(root, u"Dir\\f.txt", READ);
  EXPECT_EQ(Info(file).attributes, EFI_FILE_HIDDEN | EFI_FILE_READ_ONLY);
  CHAR16 label[16];
  UINTN size = sizeof label;
  ASSERT_EQ(root->GetInfo(root, &EFI_FILE_SYSTEM_VOLUME_LABEL_ID, &size, label), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(label), u"KEPT");
  file->Close(file);
  root->Close(root);

  // With the C++ escapes removed this is well-formed JSON with the key \X. The attribute value "Q"
  // is what makes the load fail.
  store.WriteFile("broken.json", "{\"entries\": {\"\\\\X\": {\"attributes\": \"Q\"}}}");
  settings.attributes_file = store.HostPath("broken.json");
  // CreateHostVolume is called directly here, so the folder is set explicitly.
  settings.folder = folder.Path();
  std::string error;
  EXPECT_EQ(CreateHostVolume(settings, &error), nullptr);
  // Only the file's name is required in the message, not its exact wording.
  EXPECT_NE(error.find("broken.json"), std::string::npos) << error;
}

}  // namespace
}  // namespace hostfw::testing_support

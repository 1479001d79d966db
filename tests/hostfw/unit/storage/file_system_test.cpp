// The file protocol's Open (modes, paths, read-only rules, escapes), Delete and Flush.
#include <unistd.h>

#include <filesystem>
#include <iterator>

#include "storage_fixture.h"

namespace hostfw::testing_support {
namespace {

// Checks the file protocol of a volume that is backed by a temporary host folder, comparing both
// the returned status and what is left on the host. Each test fills `folder`, opens a root handle
// on it through the StorageTest fixture and then acts on handles opened from that root.
// OpenFixture lays out one shared tree and takes the read-only attributes from `store`, while
// tests that need less write their own files and call OpenVolumeRoot. Delete uses up its handle
// whatever it returns, so the tests do not close a handle after deleting through it. The last test
// also raises the TPL, to check what is reported on stderr.
class StorageFileSystem : public StorageTest {
 protected:
  // f.txt, ro.txt (read-only), d/ (empty), rod/ (read-only, empty), a/b/c.txt, top.txt; the
  // read-only attributes come from an attributes file kept outside the folder.
  EFI_FILE_PROTOCOL* OpenFixture(bool read_only_volume = false) {
    folder.WriteFile("f.txt", "f");
    folder.WriteFile("ro.txt", "r");
    folder.MakeDirectory("d");
    folder.MakeDirectory("rod");
    folder.MakeDirectory("a/b");
    folder.WriteFile("a/b/c.txt", "c");
    folder.WriteFile("top.txt", "t");
    // The raw string keeps both backslashes and JSON reads them as one, so the keys are the volume
    // paths \RO.TXT and \ROD. They are written in upper case while the host has ro.txt and rod, so
    // the attributes are matched to entries without regard to case.
    store.WriteFile(
        "attributes.json",
        R"({"entries": {"\\RO.TXT": {"attributes": "RA"}, "\\ROD": {"attributes": "R"}}})");
    VOLUME_SETTINGS settings;
    settings.read_only = read_only_volume;
    settings.attributes_file = store.HostPath("attributes.json");
    return OpenVolumeRoot(settings);
  }
  // A member rather than a local of OpenFixture, so that the folder of the attributes file lives
  // on through the test body while the volume is in use.
  TEMP_FOLDER store;
};

// One Open call and the status it must give. read_only_volume also picks the pass in which the row
// runs, since write protection is a setting of the whole volume.
struct OPEN_ROW {
  const char* what;
  bool read_only_volume;
  std::u16string name;
  UINT64 mode;
  UINT64 attributes;
  EFI_STATUS expected;
};

// Of the modes tried here R, R|W and R|W|C can succeed, while W, R|C and 0 are invalid even on a
// file that exists. The attribute 0x40 lies outside the valid mask 0x37, so it is refused before
// anything is created.
TEST_F(StorageFileSystem, OpenModesAndReadOnlyRules) {
  constexpr UINT64 R = EFI_FILE_MODE_READ, W = EFI_FILE_MODE_WRITE, C = EFI_FILE_MODE_CREATE;
  // Read-only means different things by kind: ro.txt refuses R|W, but the directory rod accepts
  // it. Write protection comes before the file's own attribute, so ro.txt opened R|W gives
  // EFI_ACCESS_DENIED on a normal volume and EFI_WRITE_PROTECTED on a protected one.
  const OPEN_ROW rows[] = {
      {"read an existing file", false, u"f.txt", R, 0, EFI_SUCCESS},
      {"write without read", false, u"f.txt", W, 0, EFI_INVALID_PARAMETER},
      {"create without write", false, u"new.txt", R | C, 0, EFI_INVALID_PARAMETER},
      {"no mode", false, u"f.txt", 0, 0, EFI_INVALID_PARAMETER},
      {"unknown attribute bit", false, u"new.txt", R | W | C, 0x40, EFI_INVALID_PARAMETER},
      {"missing file", false, u"missing.txt", R, 0, EFI_NOT_FOUND},
      {"create in a missing directory", false, u"nodir\\x.txt", R | W | C, 0, EFI_NOT_FOUND},
      {"create a new file", false, u"new.txt", R | W | C, 0, EFI_SUCCESS},
      {"create a name FAT cannot hold", false, u"a*b", R | W | C, 0, EFI_INVALID_PARAMETER},
      {"read-only file for write", false, u"RO.txt", R | W, 0, EFI_ACCESS_DENIED},
      {"read-only file for read", false, u"ro.txt", R, 0, EFI_SUCCESS},
      {"read-only directory for write", false, u"rod", R | W, 0, EFI_SUCCESS},
      {"write-protected volume: read", true, u"f.txt", R, 0, EFI_SUCCESS},
      {"write-protected volume: write", true, u"f.txt", R | W, 0, EFI_WRITE_PROTECTED},
      {"write-protected volume: create", true, u"new.txt", R | W | C, 0, EFI_WRITE_PROTECTED},
      {"write-protected volume: directory", true, u"d", R | W, 0, EFI_WRITE_PROTECTED},
      {"write-protected volume: read-only file", true, u"ro.txt", R | W, 0, EFI_WRITE_PROTECTED},
  };
  for (bool read_only_volume : {false, true}) {
    // Protection is fixed when the volume is set up, so the volume of the previous pass is dropped
    // before OpenFixture makes one with the other setting.
    ResetHostVolumes();
    EFI_FILE_PROTOCOL* root = OpenFixture(read_only_volume);
    ASSERT_NE(root, nullptr);
    for (const OPEN_ROW& row : rows) {
      // Rows meant for the other kind of volume are left to the other pass.
      if (row.read_only_volume != read_only_volume) continue;
      EXPECT_EQ(OpenStatus(root, row.name, row.mode, row.attributes), row.expected) << row.what;
    }
    root->Close(root);
  }
}

TEST_F(StorageFileSystem, CreateKeepsTheCaseAndFindsExistingEntriesWithoutIt) {
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  EFI_FILE_PROTOCOL* created = Open(root, u"MixedCase.Txt", CREATE);
  ASSERT_NE(created, nullptr);
  ASSERT_EQ(WriteText(created, "first"), EFI_SUCCESS);
  created->Close(created);
  EXPECT_EQ(folder.ReadFile("MixedCase.Txt"), "first");

  // Creating it again by another spelling opens the same file, untouched; the handle shows the
  // name as it was opened (as U-Boot does), the directory the name as kept.
  EFI_FILE_PROTOCOL* again = Open(root, u"MIXEDCASE.TXT", CREATE);
  ASSERT_NE(again, nullptr);
  // The handle answers with the spelling passed to Open. The listing below still gives
  // MixedCase.Txt, so opening by another spelling neither renames the entry nor adds a second one.
  EXPECT_EQ(Info(again).name, u"MIXEDCASE.TXT");
  EXPECT_EQ(ReadAll(again), "first");
  again->Close(again);
  EXPECT_EQ(ReadNames(root), (std::vector<std::u16string>{u"MixedCase.Txt"}));
  // Rewinds the directory after ReadNames has read through it. 0 is the one position UEFI lets a
  // directory handle take.
  ASSERT_EQ(root->SetPosition(root, 0), EFI_SUCCESS);

  // EFI_FILE_DIRECTORY in the attributes is what makes Open create a directory; without it the
  // same mode creates a file, as above.
  EFI_FILE_PROTOCOL* directory = Open(root, u"NewDir", CREATE, EFI_FILE_DIRECTORY);
  ASSERT_NE(directory, nullptr);
  // Compared as a whole value, so a new directory must carry no other attribute bit.
  EXPECT_EQ(Info(directory).attributes, EFI_FILE_DIRECTORY);
  directory->Close(directory);
  EXPECT_TRUE(folder.Exists("NewDir"));
}

// shown_name is the name the opened handle reports. It is looked at only when the open succeeds,
// so failing rows leave it empty.
struct PATH_ROW {
  const char* what;
  std::u16string name;
  EFI_STATUS expected;
  std::u16string shown_name;
};

// Names are resolved from `b`, the directory \a\b, and not from the root; a leading backslash
// starts over at the root. For "..\..\top.txt" the first step up reaches \a, the second the root,
// and top.txt is found there. With four steps up the third already has no parent, and the result
// is EFI_NOT_FOUND instead of staying at the root.
TEST_F(StorageFileSystem, PathsResolveInVolumeTerms) {
  EFI_FILE_PROTOCOL* root = OpenFixture();
  ASSERT_NE(root, nullptr);
  EFI_FILE_PROTOCOL* b = Open(root, u"a\\b", READ);
  ASSERT_NE(b, nullptr);
  // The name shown is the last component left after the dots are resolved, spelled as the caller
  // typed it: C.TXT for c.txt. An empty name opens the same directory again and shows b, and a
  // path that ends at the root shows an empty name.
  const PATH_ROW rows[] = {
      {"relative", u"c.txt", EFI_SUCCESS, u"c.txt"},
      {"up twice", u"..\\..\\top.txt", EFI_SUCCESS, u"top.txt"},
      {"absolute", u"\\top.txt", EFI_SUCCESS, u"top.txt"},
      {"up past the root finds nothing, as on U-Boot", u"..\\..\\..\\..\\top.txt", EFI_NOT_FOUND,
       u""},
      {"dot", u".\\c.txt", EFI_SUCCESS, u"c.txt"},
      {"dots inside", u"\\a\\.\\b\\..\\b\\c.txt", EFI_SUCCESS, u"c.txt"},
      {"doubled separators", u"\\\\a\\\\b\\c.txt", EFI_SUCCESS, u"c.txt"},
      {"empty name: the same directory", u"", EFI_SUCCESS, u"b"},
      {"the root", u"\\", EFI_SUCCESS, u""},
      {"dot dot to the root", u"..\\..", EFI_SUCCESS, u""},
      {"any case", u"\\A\\B\\C.TXT", EFI_SUCCESS, u"C.TXT"},
  };
  for (const PATH_ROW& row : rows) {
    EFI_STATUS status;
    EFI_FILE_PROTOCOL* file = Open(b, row.name, READ, 0, &status);
    // The status is compared before the null check, so a row that should succeed but gives no
    // handle is still reported.
    EXPECT_EQ(status, row.expected) << row.what;
    if (file == nullptr) continue;
    EXPECT_EQ(Info(file).name, row.shown_name) << row.what;
    file->Close(file);
  }
  b->Close(b);
}

// Tries to leave the folder by climbing above the root and by following links in the folder that
// point outside. Both must look the same as a name that does not exist.
TEST_F(StorageFileSystem, NothingOutsideTheFolderCanBeReached) {
  TEMP_FOLDER outside;
  outside.WriteFile("secret", "outside");
  ASSERT_EQ(symlink(outside.Path().c_str(), folder.HostPath("link").c_str()), 0);
  ASSERT_EQ(symlink(outside.HostPath("secret").c_str(), folder.HostPath("secret-link").c_str()), 0);
  folder.MakeDirectory("sub");
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  // The last component of the other folder's host path. If the two folders are /tmp/x1 and
  // /tmp/x2, then "..\x2\secret" would reach the file if it were handed to the host unresolved, so
  // these attempts have a real target.
  std::u16string outside_name = Utf8ToUcs2(outside.Path().substr(outside.Path().rfind('/') + 1));
  // The climbs start with "..", after a leading backslash and after first going down into sub,
  // since a check of the first component alone would miss the last form.
  const std::u16string attempts[] = {
      u"..\\" + outside_name + u"\\secret",
      u"\\..\\..\\" + outside_name + u"\\secret",
      u"sub\\..\\..\\" + outside_name + u"\\secret",
      u"link\\secret",
      u"secret-link",
      u"..\\..\\..\\..\\..\\..\\etc\\passwd",
  };
  for (const std::u16string& name : attempts) {
    EXPECT_EQ(OpenStatus(root, name, READ), EFI_NOT_FOUND) << Ucs2ToUtf8(name);
    // Creating by a hidden link's own name fails too: the host entry is in the way.
    EXPECT_TRUE(EFI_ERROR(OpenStatus(root, name, CREATE))) << Ucs2ToUtf8(name);
  }
  // Creating through a link's name cannot write outside either.
  EXPECT_EQ(OpenStatus(root, u"link\\new.txt", CREATE), EFI_NOT_FOUND);
  // The status alone would not show a file that was created before the call failed, so the host
  // side is checked as well.
  EXPECT_FALSE(outside.Exists("new.txt"));
  EXPECT_EQ(outside.ReadFile("secret"), "outside");
  root->Close(root);
}

TEST_F(StorageFileSystem, TheRootHasAnEmptyName) {
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  INFO info = Info(root);
  EXPECT_EQ(info.name, u"");
  // The info structure always ends in a terminated name. Without the name it takes 80 bytes, and
  // an empty name adds one CHAR16 for the terminator, which makes 82.
  EXPECT_EQ(info.size, SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16));
  EXPECT_EQ(info.attributes, EFI_FILE_DIRECTORY);
  root->Close(root);
}

// host_entry is the same entry as a host path below the folder, with forward slashes; an empty
// string stands for the folder itself. make_read_only_first sets the attribute through the open
// handle, because a file that is already read-only could not be opened READ_WRITE.
struct DELETE_ROW {
  const char* what;
  std::u16string name;
  UINT64 mode;
  bool make_read_only_first;
  EFI_STATUS expected;
  const char* host_entry;
  bool host_entry_remains;
};

// A refused Delete returns EFI_WARN_DELETE_FAILURE, which is a warning, so EFI_ERROR does not
// catch it and callers must compare the value. The rod row shows that a read-only directory can be
// opened for writing and still not be deleted.
TEST_F(StorageFileSystem, DeleteRulesAndTheHandleIsAlwaysClosed) {
  EFI_FILE_PROTOCOL* root = OpenFixture();
  ASSERT_NE(root, nullptr);
  const DELETE_ROW rows[] = {
      {"a file", u"f.txt", READ_WRITE, false, EFI_SUCCESS, "f.txt", false},
      {"an empty directory", u"d", READ_WRITE, false, EFI_SUCCESS, "d", false},
      {"a directory with entries", u"a", READ_WRITE, false, EFI_WARN_DELETE_FAILURE, "a", true},
      {"a file opened for reading", u"top.txt", READ, false, EFI_WARN_DELETE_FAILURE, "top.txt",
       true},
      {"a file made read-only", u"a\\b\\c.txt", READ_WRITE, true, EFI_WARN_DELETE_FAILURE,
       "a/b/c.txt", true},
      {"a read-only directory", u"rod", READ_WRITE, false, EFI_WARN_DELETE_FAILURE, "rod", true},
      {"the root", u"\\", READ_WRITE, false, EFI_WARN_DELETE_FAILURE, "", true},
  };
  for (const DELETE_ROW& row : rows) {
    EFI_FILE_PROTOCOL* file = Open(root, row.name, row.mode);
    ASSERT_NE(file, nullptr) << row.what;
    if (row.make_read_only_first) {
      ASSERT_EQ(SetAttributes(file, EFI_FILE_READ_ONLY), EFI_SUCCESS);
    }
    // Taken before Delete, because the handle's memory may be gone afterwards and file->Close
    // could no longer be read. The later call passes only the old pointer value, which must then
    // be unknown.
    EFI_FILE_CLOSE close = file->Close;
    EXPECT_EQ(file->Delete(file), row.expected) << row.what;
    EXPECT_EQ(close(file), EFI_INVALID_PARAMETER) << row.what << ": handle still open";
    EXPECT_EQ(folder.Exists(row.host_entry), row.host_entry_remains) << row.what;
  }
  root->Close(root);
}

TEST_F(StorageFileSystem, DeleteOnAWriteProtectedVolumeWarns) {
  EFI_FILE_PROTOCOL* root = OpenFixture(true);
  // Opened for reading because this volume refuses READ_WRITE. Delete still closes the handle, so
  // only the root is left to close.
  EFI_FILE_PROTOCOL* file = Open(root, u"f.txt", READ);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Delete(file), EFI_WARN_DELETE_FAILURE);
  EXPECT_TRUE(folder.Exists("f.txt"));
  root->Close(root);
}

TEST_F(StorageFileSystem, OtherHandlesOfADeletedFileReportDeviceErrors) {
  folder.WriteFile("x.txt", "data");
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  EFI_FILE_PROTOCOL* first = Open(root, u"x.txt", READ_WRITE);
  // Opened by another spelling, so the two handles must be tied to the same file by the entry
  // found and not by the name typed.
  EFI_FILE_PROTOCOL* second = Open(root, u"X.TXT", READ);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(first->Delete(first), EFI_SUCCESS);
  char buffer[8];
  // 8 bytes are more than the 4 in the file, so a buffer that is too small cannot be the cause of
  // the error.
  UINTN size = sizeof buffer;
  EXPECT_EQ(second->Read(second, &size, buffer), EFI_DEVICE_ERROR);
  EXPECT_EQ(second->SetPosition(second, 0), EFI_DEVICE_ERROR);
  // The file is gone but this handle is still a known one, so its owner can and must close it as
  // usual.
  EXPECT_EQ(second->Close(second), EFI_SUCCESS);
  root->Close(root);
}

TEST_F(StorageFileSystem, FlushNeedsAWritableHandle) {
  folder.WriteFile("x.txt", "data");
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  EFI_FILE_PROTOCOL* reader = Open(root, u"x.txt", READ);
  EFI_FILE_PROTOCOL* writer = Open(root, u"x.txt", READ_WRITE);
  // The writer is open on the same file at this point, so the right to flush belongs to the handle
  // and not to the file.
  EXPECT_EQ(reader->Flush(reader), EFI_ACCESS_DENIED);
  EXPECT_EQ(writer->Flush(writer), EFI_SUCCESS);
  reader->Close(reader);
  writer->Close(writer);
  root->Close(root);
}

TEST_F(StorageFileSystem, NothingIsWrittenIntoTheFolderByTheVolumeItself) {
  folder.WriteFile("x.txt", "data");
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  EFI_FILE_PROTOCOL* file = Open(root, u"x.txt", READ_WRITE);
  // Attributes changed on a volume that was opened without an attributes file. Setting them and
  // saving them must both succeed without leaving a file in the folder.
  ASSERT_EQ(SetAttributes(file, EFI_FILE_HIDDEN | EFI_FILE_SYSTEM), EFI_SUCCESS);
  file->Close(file);
  std::string error;
  EXPECT_TRUE(SaveHostVolumeAttributes(volume, &error));
  // x.txt is hidden and a system file by now and is still listed: attributes do not filter a
  // directory read.
  EXPECT_EQ(ReadNames(root), (std::vector<std::u16string>{u"x.txt"}));
  // Counts host entries directly. directory_iterator skips only "." and "..", so a dot file or a
  // leftover temporary file would make this 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1);
  root->Close(root);
}

TEST_F(StorageFileSystem, ForeignHandlesAreRefused) {
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  // The copy has the same function pointers and revision as the root and differs only in its
  // address, so handles must be recognized by address and not by their contents.
  EFI_FILE_PROTOCOL fake = *root;
  EFI_FILE_PROTOCOL* opened = nullptr;
  EXPECT_EQ(root->Open(&fake, &opened, u"x", READ, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(root->Close(&fake), EFI_INVALID_PARAMETER);
  // With a valid handle, a null result pointer and a null name are each refused as well.
  EXPECT_EQ(root->Open(root, nullptr, u"x", READ, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(root->Open(root, &opened, nullptr, READ, 0), EFI_INVALID_PARAMETER);
  root->Close(root);
}

// File calls are allowed at TPL_CALLBACK and below. Above it every member of a volume's files,
// and OpenVolume, is reported on stderr, once per member however often it is called.
TEST_F(StorageFileSystem, FileCallsAboveTplCallbackAreReportedOncePerMember) {
  InstallEventServices(Machine::object());
  folder.WriteFile("a.txt", "ab");
  EFI_FILE_PROTOCOL* root = OpenVolumeRoot();
  // Close and Delete use up their handle, so each gets one of its own beside `file`, which must
  // last through both rounds. `deleted` is on b.txt because deleting a.txt would cut `file` off
  // from its contents.
  EFI_FILE_PROTOCOL* file = Open(root, u"a.txt", READ_WRITE);
  EFI_FILE_PROTOCOL* closed = Open(root, u"a.txt", READ);
  EFI_FILE_PROTOCOL* deleted = Open(root, u"b.txt", CREATE);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(closed, nullptr);
  ASSERT_NE(deleted, nullptr);
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system = HostVolumeFileSystem(volume);
  char byte = 0;
  UINTN size = 1;
  UINT64 position = 0;
  // EFI_FILE_INFO starts with 64-bit fields, hence the alignment. 512 bytes leave ample room for
  // the fixed 80 bytes and the short name.
  alignas(8) uint8_t info[512];
  UINTN info_size = sizeof info;
  EFI_FILE_PROTOCOL* opened = nullptr;
  EFI_FILE_IO_TOKEN token{};

  ::testing::internal::CaptureStderr();
  // The limit itself is allowed: calls at TPL_CALLBACK work and print nothing.
  EFI_TPL old = BootServices.RaiseTPL(TPL_CALLBACK);
  EXPECT_EQ(file->Read(file, &size, &byte), EFI_SUCCESS);
  EXPECT_EQ(file->GetPosition(file, &position), EFI_SUCCESS);
  BootServices.RestoreTPL(old);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  ::testing::internal::CaptureStderr();
  old = BootServices.RaiseTPL(TPL_NOTIFY);
  // The second round repeats the calls to show that no member is reported twice. Statuses are not
  // checked, since some calls are bound to fail, such as opening x, which does not exist.
  for (int twice = 0; twice < 2; ++twice) {
    file_system->OpenVolume(file_system, &opened);
    // This makes Close the second member called above the limit, which is why it stands second in
    // the expected output.
    if (opened != nullptr) opened->Close(opened);
    opened = nullptr;
    file->Open(file, &opened, u"x", READ, 0);
    // Read stores the number of bytes it read in size, possibly 0 at the end of the file, so size
    // is set again before each transfer.
    size = 1;
    file->Read(file, &size, &byte);
    size = 1;
    file->Write(file, &size, &byte);
    file->GetPosition(file, &position);
    file->SetPosition(file, 0);
    info_size = sizeof info;
    file->GetInfo(file, &EFI_FILE_INFO_ID, &info_size, info);
    file->SetInfo(file, &EFI_FILE_INFO_ID, 0, info);
    file->Flush(file);
    file->OpenEx(file, &opened, u"x", READ, 0, &token);
    file->ReadEx(file, &token);
    file->WriteEx(file, &token);
    file->FlushEx(file, &token);
  }
  // Still at TPL_NOTIFY. Close was reported in the first round and adds no line here; Delete is
  // called for the first time and gives the last one.
  closed->Close(closed);
  deleted->Delete(deleted);
  BootServices.RestoreTPL(old);
  std::string expected;
  // The members stand in the order of their first call, one line each, because the whole captured
  // text is compared. The 16 in each line is the value of TPL_NOTIFY.
  for (const char* member :
       {"EFI_SIMPLE_FILE_SYSTEM_PROTOCOL.OpenVolume", "EFI_FILE_PROTOCOL.Close",
        "EFI_FILE_PROTOCOL.Open", "EFI_FILE_PROTOCOL.Read", "EFI_FILE_PROTOCOL.Write",
        "EFI_FILE_PROTOCOL.GetPosition", "EFI_FILE_PROTOCOL.SetPosition",
        "EFI_FILE_PROTOCOL.GetInfo", "EFI_FILE_PROTOCOL.SetInfo", "EFI_FILE_PROTOCOL.Flush",
        "EFI_FILE_PROTOCOL.OpenEx", "EFI_FILE_PROTOCOL.ReadEx", "EFI_FILE_PROTOCOL.WriteEx",
        "EFI_FILE_PROTOCOL.FlushEx", "EFI_FILE_PROTOCOL.Delete"})
    expected += std::string("uefi-host: ") + member + " called at TPL 16, above TPL_CALLBACK\n";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
  file->Close(file);
  root->Close(root);
}

}  // namespace
}  // namespace hostfw::testing_support

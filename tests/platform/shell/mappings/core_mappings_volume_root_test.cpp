// OpenRoot and OpenRootByHandle: the root of a volume, found by path or handle, remembered under
// the volume's mapping names.
#include "core_mappings_fixture.h"

#include "uefi/protocol/simple_file_system.h"

namespace {

class CoreMappingsVolumeRoot : public CoreMappingsTest {
 protected:
  // What the root reads for hello.txt ("" when it does not open).
  static std::string ReadHello(SHELL_FILE_HANDLE root) {
    // The file name is opened relative to the given directory, so reading the expected text shows
    // that the handle is the root of the right volume.
    EFI_FILE_PROTOCOL* directory = FileObjectOfHandle(root);
    EFI_FILE_PROTOCOL* file = nullptr;
    if (EFI_ERROR(directory->Open(directory, &file, const_cast<CHAR16*>(u"hello.txt"),
                                  EFI_FILE_MODE_READ, 0)))
      return "";
    char buffer[16] = {};
    // Read takes the buffer's size in this variable and returns the number of bytes read in it,
    // which then sets the length of the string.
    UINTN size = sizeof(buffer) - 1;
    file->Read(file, &size, buffer);
    file->Close(file);
    return std::string(buffer, size);
  }

  static void CloseRoot(SHELL_FILE_HANDLE root) {
    // Removes the remembered entry before the file object is closed, so that no entry is left for
    // a handle that has gone.
    ForgetFileHandle(root);
    FileObjectOfHandle(root)->Close(FileObjectOfHandle(root));
  }
};

TEST_F(CoreMappingsVolumeRoot, OpensTheRootUnderEveryMappingNameOfTheVolume) {
  Map("FS0:", volume0);
  Map("FS1:", volume1);
  Map("HD0b:", volume0);
  // The path goes two directories deep, yet OpenRoot must still give the volume's root, where
  // hello.txt is found, and not \efi\boot.
  EFI_DEVICE_PATH_PROTOCOL* below = FileOn(volume0, "\\efi\\boot");
  const struct {
    const char* what;
    const EFI_DEVICE_PATH_PROTOCOL* path;
  } rows[] = {{"the volume's path", PathOfHandle(volume0)}, {"a path below it", below}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    SHELL_FILE_HANDLE root = nullptr;
    ASSERT_EQ(EFI_SUCCESS, OpenRoot(row.path, &root));
    EXPECT_EQ("hello", ReadHello(root));
    // The root is remembered under the joined names of its volume in list order. FS1: lies between
    // them in the list but belongs to volume 1 and is left out.
    EXPECT_EQ("FS0:;HD0b:", Narrow(PathOfFileHandle(root)));
    CloseRoot(root);
  }
  PoolFree(below);
  // The firmware's own path is left whole.
  EXPECT_EQ(Text(FindMapping(u"FS0:")->DevicePath), Text(PathOfHandle(volume0)));
}

TEST_F(CoreMappingsVolumeRoot, RemembersNothingForAnUnmappedVolume) {
  SHELL_FILE_HANDLE root = nullptr;
  ASSERT_EQ(EFI_SUCCESS, OpenRootByHandle(volume1, &root));
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(nullptr, PathOfFileHandle(root));
  // Closed without ForgetFileHandle, since nothing was remembered for this root.
  FileObjectOfHandle(root)->Close(FileObjectOfHandle(root));
}

TEST_F(CoreMappingsVolumeRoot, RefusesWhatHoldsNoVolume) {
  // A file system of its own on a handle without a device path.
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system = nullptr;
  ASSERT_EQ(EFI_SUCCESS, gBS->HandleProtocol(volume0, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
                                             reinterpret_cast<VOID**>(&file_system)));
  EFI_HANDLE pathless = nullptr;
  // Starting from a null handle makes the firmware create a new one. It carries volume 0's file
  // system interface but no device path, so a root could be opened there but not named.
  ASSERT_EQ(EFI_SUCCESS,
            gBS->InstallProtocolInterface(&pathless, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
                                          EFI_NATIVE_INTERFACE, file_system));
  SHELL_FILE_HANDLE root = nullptr;
  // The calls run while the table is being filled, in row order and with the same root variable;
  // the loop below looks just at the stored statuses. That root is still null afterwards shows
  // that no refused call wrote to it.
  const struct {
    const char* what;
    EFI_STATUS status;
  } rows[] = {
      {"bare disk by path", OpenRoot(PathOfHandle(disk), &root)},
      {"no path", OpenRoot(nullptr, &root)},
      {"bare disk by handle", OpenRootByHandle(disk, &root)},
      {"file system without a device path", OpenRootByHandle(pathless, &root)},
      {"no handle", OpenRootByHandle(nullptr, &root)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(EFI_NOT_FOUND, row.status);
  }
  EXPECT_EQ(nullptr, root);
  // A missing place for the result is a caller's error and gets its own status, even for a volume
  // that could be opened.
  EXPECT_EQ(EFI_INVALID_PARAMETER, OpenRoot(PathOfHandle(volume0), nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, OpenRootByHandle(volume0, nullptr));
}

}  // namespace

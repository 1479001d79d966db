// Opening files by shell path: the special stream names, shell paths, creating and deleting,
// and opening by device path.
#include "files_fixture.h"
#include "kit/device_path/path_build.h"
#include "kit/device_path/path_nodes.h"
#include "kit/memory/pool_holder.h"

namespace {

// These three are the combinations that the UEFI file protocol's Open accepts. EFI_FILE_MODE_WRITE
// alone, used below for the console outputs, is not among them and works only for the special
// names.
constexpr UINT64 R = EFI_FILE_MODE_READ;
constexpr UINT64 RW = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
constexpr UINT64 RWC = RW | EFI_FILE_MODE_CREATE;

class FilesOpen : public FilesTest {};

struct SPECIAL_ROW {
  const char* name;
  const CHAR16* file_name;
  UINT64 mode;
  EFI_STATUS status;
  // Null in the rows that fail, where the handle must have been cleared.
  EFI_FILE_PROTOCOL* object;  // what the handle must be on success
};

// A special name is recognized by its exact text and then checked against the mode. Any other
// spelling falls through to an ordinary path in the current directory, where these names don't
// exist.
TEST_F(FilesOpen, SpecialNamesGiveTheirObjectsOrRefuseTheMode) {
  const SPECIAL_ROW rows[] = {
      {"own standard input", u">i", R, EFI_SUCCESS, &ConsoleStdInFile},
      {"standard input is never written", u">i", RW, EFI_INVALID_PARAMETER, nullptr},
      {"console output", u">o", EFI_FILE_MODE_WRITE, EFI_SUCCESS, &ConsoleStdOutFile},
      {"console output is never read", u">o", R, EFI_INVALID_PARAMETER, nullptr},
      {"console error", u">e", EFI_FILE_MODE_WRITE, EFI_SUCCESS, &ConsoleStdErrFile},
      {"console error is never read", u">e", RW, EFI_INVALID_PARAMETER, nullptr},
      {"nul in any mode", u"NUL", RWC, EFI_SUCCESS, &NulFileObject},
      // Compared with case: this is a file "nul" in the current directory, which is missing.
      {"small letters name a path", u"nul", R, EFI_NOT_FOUND, nullptr},
      {"special names need their exact text", u">O", R, EFI_NOT_FOUND, nullptr},
  };
  for (const SPECIAL_ROW& row : rows) {
    SCOPED_TRACE(row.name);
    // Starting from a handle that is not null makes the refused rows prove that OpenFileByName
    // clears it.
    SHELL_FILE_HANDLE handle = &NulFileObject;
    EXPECT_EQ(row.status, OpenFileByName(row.file_name, &handle, row.mode));
    // The object itself is compared, since a special name yields a shared object and not a new
    // handle. That is also why the loop closes nothing.
    EXPECT_EQ(static_cast<SHELL_FILE_HANDLE>(row.object), handle);
  }
  // Neither the special name, opened with the create bit, nor its small-letter spelling may leave
  // a file on the volume.
  EXPECT_FALSE(HostFileExists("fs0/nul"));
}

TEST_F(FilesOpen, VariableFilesRefuseWritingANonVolatileVariable) {
  // The last argument tells whether the variable is volatile: "kept" is not, "passing" is.
  ASSERT_EQ(EFI_SUCCESS, StoreEnvVariable(u"kept", u"disk", FALSE));
  ASSERT_EQ(EFI_SUCCESS, StoreEnvVariable(u"passing", u"memory", TRUE));
  const struct {
    const char* name;
    // Picks CreateFile in place of OpenFileByName; such a row's mode is not used.
    bool create;
    const CHAR16* file_name;
    UINT64 mode;
    EFI_STATUS status;
    std::string content;
  } rows[] = {
      {"non-volatile read", false, u">vkept", R, EFI_SUCCESS, "disk"},
      {"non-volatile written", false, u">vkept", RW, EFI_INVALID_PARAMETER, ""},
      {"volatile written", false, u">vpassing", RW, EFI_SUCCESS, "memory"},
      {"missing written", false, u">vnew", RW, EFI_SUCCESS, ""},
      {"create of non-volatile", true, u">vkept", 0, EFI_INVALID_PARAMETER, ""},
      {"create of volatile", true, u">vpassing", 0, EFI_SUCCESS, "memory"},
  };
  // Only writing to a non-volatile variable is refused. A missing variable may be opened for
  // writing and reads as empty, so success does not mean that the variable exists.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SHELL_FILE_HANDLE handle = nullptr;
    EFI_STATUS status = row.create ? CreateFile(row.file_name, 0, &handle)
                                   : OpenFileByName(row.file_name, &handle, row.mode);
    EXPECT_EQ(row.status, status);
    if (EFI_ERROR(status)) {
      EXPECT_EQ(nullptr, handle);
      continue;
    }
    ASSERT_NE(nullptr, handle);
    // The value is UCS-2 with its terminator: compare its low bytes.
    std::string narrow;
    const std::string bytes = ReadAll(handle);
    // "disk" is stored as 64 00 69 00 73 00 6B 00 and a zero terminator. Each step takes the low
    // byte of a pair and the terminator is dropped. Writing the bound as i + 1 keeps it right for
    // empty content, where size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      if (bytes[i] != 0) narrow += bytes[i];
    EXPECT_EQ(row.content, narrow);
    EXPECT_EQ(EFI_SUCCESS, CloseFile(handle));
  }
}

// An unknown mapping is EFI_NOT_FOUND here, whereas FindFiles answers EFI_INVALID_PARAMETER for
// the same prefix. Names match in any case, and each mapping name of a volume reaches the same
// files.
TEST_F(FilesOpen, ShellPathsOpenCreateAndFail) {
  const struct {
    const char* name;
    const CHAR16* path;
    UINT64 mode;
    EFI_STATUS status;
    std::string content;
  } rows[] = {
      {"full path", u"FS0:\\efi\\a.txt", R, EFI_SUCCESS, "efi a"},
      {"name differs in case", u"fs0:\\EFI\\A.TXT", R, EFI_SUCCESS, "efi a"},
      {"relative to cwd", u"hello.txt", R, EFI_SUCCESS, "hello"},
      {"other name of the volume", u"HD0b:\\hello.txt", R, EFI_SUCCESS, "hello"},
      {"missing file", u"FS0:\\missing.txt", R, EFI_NOT_FOUND, ""},
      {"unknown mapping", u"XY9:\\hello.txt", R, EFI_NOT_FOUND, ""},
      {"created", u"FS0:\\made.txt", RWC, EFI_SUCCESS, ""},
      {"write-protected volume", u"FS1:\\new.txt", RWC, EFI_WRITE_PROTECTED, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Not null at the start, so that a failed open is seen to clear it.
    SHELL_FILE_HANDLE handle = &NulFileObject;
    EXPECT_EQ(row.status, OpenFileByName(row.path, &handle, row.mode));
    if (EFI_ERROR(row.status)) {
      EXPECT_EQ(nullptr, handle);
      continue;
    }
    EXPECT_EQ(row.content, ReadAll(handle));
    EXPECT_EQ(EFI_SUCCESS, CloseFile(handle));
    // The closed handle is only looked up here, to show that the close reached the volume.
    EXPECT_FALSE(IsOpenOnVolume(handle));
  }
  // Empty content alone would not show that the "created" row made a file, so the host's directory
  // is asked.
  EXPECT_TRUE(HostFileExists("fs0/made.txt"));
}

TEST_F(FilesOpen, CreateFileMakesDirectoriesWithTheirAttribute) {
  SHELL_FILE_HANDLE handle = nullptr;
  ASSERT_EQ(EFI_SUCCESS, CreateFile(u"FS0:\\newdir", EFI_FILE_DIRECTORY, &handle));
  // The answer is a status, not a boolean: EFI_SUCCESS means that the handle is a directory.
  EXPECT_EQ(EFI_SUCCESS, CheckFileObjectIsDirectory(handle));
  CloseFile(handle);
  // The variable still holds the handle closed above, so the null check that follows shows that a
  // failed create overwrites it.
  EXPECT_EQ(EFI_NOT_FOUND, CreateFile(u"XY9:\\x", 0, &handle));
  EXPECT_EQ(nullptr, handle);
}

// Success means that the file is not there afterwards, not that something was removed. Only a path
// whose mapping is unknown reports EFI_NOT_FOUND.
TEST_F(FilesOpen, DeleteFileByNameOfAMissingFileSucceedsAndLeavesNothing) {
  EXPECT_EQ(EFI_SUCCESS, DeleteFileByName(u"FS0:\\ghost.txt"));
  EXPECT_FALSE(HostFileExists("fs0/ghost.txt"));
  EXPECT_EQ(EFI_SUCCESS, DeleteFileByName(u"FS0:\\hello.txt"));
  EXPECT_FALSE(HostFileExists("fs0/hello.txt"));
  EXPECT_EQ(EFI_NOT_FOUND, DeleteFileByName(u"XY9:\\hello.txt"));
}

// A device path of the volume followed by one file-path node per name.
EFI_DEVICE_PATH_PROTOCOL* PathWithNodes(EFI_HANDLE volume,
                                        const std::vector<std::u16string>& names) {
  // The volume's own path belongs to its handle, so the work is done on a clone. Without names
  // that clone is the result; either way the caller must free it.
  EFI_DEVICE_PATH_PROTOCOL* path = PathClone(PathOfHandle(volume));
  for (const std::u16string& name : names) {
    EFI_DEVICE_PATH_PROTOCOL* node = MakeFilePathNode(name.c_str());
    // PathAddNode builds a new path and leaves its inputs alone, so the node and the shorter path
    // are both freed on every pass.
    EFI_DEVICE_PATH_PROTOCOL* longer = PathAddNode(path, node);
    PoolFree(node);
    PoolFree(path);
    path = longer;
  }
  return path;
}

// A single node may hold a whole path with several elements, or each element may have its own
// node. The walk opens one node after another, each relative to the one before.
TEST_F(FilesOpen, OpenByDevicePathWalksEveryFileNode) {
  const struct {
    const char* name;
    std::vector<std::u16string> nodes;
    UINT64 mode;
    EFI_STATUS status;
    std::string content;  // "<dir>" for a directory
  } rows[] = {
      {"one node", {u"\\efi\\boot\\bootx64.efi"}, R, EFI_SUCCESS, "boot image"},
      {"one node per element", {u"\\efi", u"boot", u"Readme.txt"}, R, EFI_SUCCESS, "readme"},
      {"no file node gives the root", {}, R, EFI_SUCCESS, "<dir>"},
      {"missing element", {u"\\efi", u"nothing", u"x.txt"}, R, EFI_NOT_FOUND, ""},
      // A missing element on the way is created as a directory, so the walk goes on into it.
      {"created on the way", {u"\\made", u"deeper", u"f.txt"}, RWC, EFI_SUCCESS, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The holder frees the path at the end of each pass, also when the loop continues early.
    PoolHolder<EFI_DEVICE_PATH_PROTOCOL> path(PathWithNodes(volume0, row.nodes));
    SHELL_FILE_HANDLE handle = &NulFileObject;
    // The attributes are 0, those of a plain file, and apply to the last node: "made" and "deeper"
    // become directories all the same.
    EXPECT_EQ(row.status, OpenByDevicePath(path.Get(), &handle, row.mode, 0));
    if (EFI_ERROR(row.status)) {
      EXPECT_EQ(nullptr, handle);
      continue;
    }
    if (row.content == "<dir>")
      EXPECT_EQ(EFI_SUCCESS, CheckFileObjectIsDirectory(handle));
    else
      EXPECT_EQ(row.content, ReadAll(handle));
    CloseFile(handle);
  }
  // Proves both directories and the file of the last row at once.
  EXPECT_TRUE(HostFileExists("fs0/made/deeper/f.txt"));
}

TEST_F(FilesOpen, OpenByDevicePathRefusesOtherNodesBelowTheVolume) {
  // A second copy of the volume's last node stands where a file-path node belongs.
  const EFI_DEVICE_PATH_PROTOCOL* volume_path = PathOfHandle(volume0);
  const EFI_DEVICE_PATH_PROTOCOL* last = volume_path;
  // Stops at the end node with the node before it in last. For a path A, B, end this gives B, and
  // adding it again makes A, B, B, end.
  for (const EFI_DEVICE_PATH_PROTOCOL* node = volume_path; !IsPathEnd(node);
       node = NextPathNode(node))
    last = node;
  PoolHolder<EFI_DEVICE_PATH_PROTOCOL> path(PathAddNode(volume_path, last));
  SHELL_FILE_HANDLE handle = &NulFileObject;
  EXPECT_EQ(EFI_UNSUPPORTED, OpenByDevicePath(path.Get(), &handle, R, 0));
  EXPECT_EQ(nullptr, handle);
  // The path is valid here, so it is the missing handle pointer that is refused.
  EXPECT_EQ(EFI_INVALID_PARAMETER, OpenByDevicePath(path.Get(), nullptr, R, 0));
  EXPECT_EQ(EFI_INVALID_PARAMETER, OpenByDevicePath(nullptr, &handle, R, 0));
}

}  // namespace

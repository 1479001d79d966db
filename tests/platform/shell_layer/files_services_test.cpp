// The library layer's file services on real volumes: opening by path with attributes, making
// directories, the search along "path", the path tests, matching file lists and the break test.
#include "files_fixture.h"
#include "kit/device_path/path_nodes.h"
#include "kit/memory/pool_holder.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/path_services.h"
#include "support/shell_layer/shell_services.h"

namespace {

// The firmware's Open accepts the create bit only together with read and write, so the three
// always go together.
constexpr UINT64 CREATE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;

class FilesServices : public FilesTest {
 protected:
  // The attributes the volume reports for Path, or ~0 when it does not open.
  static UINT64 AttributesOf(const CHAR16* path) {
    SHELL_FILE_HANDLE handle = nullptr;
    // All bits set cannot be mistaken for the attributes a test expects, so a failed open shows up
    // as a mismatch and not as a file without attributes.
    if (EFI_ERROR(OpenFileAtPath(path, &handle, EFI_FILE_MODE_READ, 0))) return ~0ull;
    // The information is fetched while the handle is open. It is a pool buffer of its own that the
    // holder frees, so it can still be read after the close.
    PoolHolder<EFI_FILE_INFO> info(FetchFileInfo(handle));
    CloseFileHandle(&handle);
    return info ? info->Attribute : ~0ull;
  }
  // Takes over the string a search returned: copies it, then frees it. A search without a hit
  // passes null through here, which comes out as the text "<null>" that the tests expect.
  static std::string Found(CHAR16* text) {
    std::string narrow = Narrow(text);
    PoolFree(text);
    return narrow;
  }
};

TEST_F(FilesServices, OpenFileAtPathWritesCreateAttributesBack) {
  SHELL_FILE_HANDLE handle = nullptr;
  // NUL takes any mode; it has no information to set.
  EXPECT_EQ(EFI_SUCCESS, OpenFileAtPath(u"NUL", &handle, CREATE, EFI_FILE_READ_ONLY));
  // The handle is the shared NUL object itself and not a newly opened file, so the test does not
  // close it before using the variable again.
  EXPECT_EQ(static_cast<SHELL_FILE_HANDLE>(&NulFileObject), handle);

  ASSERT_EQ(EFI_SUCCESS, OpenFileAtPath(u"FS0:\\locked.txt", &handle, CREATE, EFI_FILE_READ_ONLY));
  CloseFileHandle(&handle);
  // The archive bit is masked out, so the comparison holds whether or not the volume sets that bit
  // on a new file.
  EXPECT_EQ(EFI_FILE_READ_ONLY, AttributesOf(u"FS0:\\locked.txt") & ~EFI_FILE_ARCHIVE);

  // An existing file opened in create mode without attributes keeps the ones it has.
  ASSERT_EQ(EFI_SUCCESS, OpenFileAtPath(u"FS0:\\hidden.txt", &handle, CREATE, EFI_FILE_HIDDEN));
  CloseFileHandle(&handle);
  ASSERT_EQ(EFI_SUCCESS, OpenFileAtPath(u"FS0:\\hidden.txt", &handle, CREATE, 0));
  CloseFileHandle(&handle);
  EXPECT_EQ(EFI_FILE_HIDDEN, AttributesOf(u"FS0:\\hidden.txt") & ~EFI_FILE_ARCHIVE);

  // An existing directory opened the same way stays a directory and the open succeeds.
  ASSERT_EQ(EFI_SUCCESS, OpenFileAtPath(u"FS0:\\docs", &handle, CREATE, EFI_FILE_READ_ONLY));
  EXPECT_EQ(EFI_SUCCESS, CheckFileObjectIsDirectory(handle));
  CloseFileHandle(&handle);
}

TEST_F(FilesServices, CreateWithTheDirectoryAttributeMakesADirectory) {
  SHELL_FILE_HANDLE handle = nullptr;
  ASSERT_EQ(EFI_SUCCESS, OpenFileAtPath(u"FS0:\\made", &handle, CREATE, EFI_FILE_DIRECTORY));
  EXPECT_EQ(EFI_SUCCESS, CheckFileObjectIsDirectory(handle));
  CloseFileHandle(&handle);
  // On success MakeDirectory hands back an open handle to the new directory, which the caller has
  // to close.
  ASSERT_EQ(EFI_SUCCESS, MakeDirectory(u"FS0:\\made\\inner", &handle));
  CloseFileHandle(&handle);
  EXPECT_EQ(EFI_SUCCESS, CheckPathIsDirectory(u"FS0:\\made\\inner"));
  // FS1: refuses the creation as write-protected. The handle must then be null, so that a caller
  // has nothing to close.
  EXPECT_EQ(EFI_WRITE_PROTECTED, MakeDirectory(u"FS1:\\no", &handle));
  EXPECT_EQ(nullptr, handle);
}

TEST_F(FilesServices, OpenFileAtDevicePathGoesThroughTheShellPath) {
  PoolHolder<EFI_DEVICE_PATH_PROTOCOL> path(PathForFile(volume0, u"\\efi\\a.txt"));
  // The call takes the address of the path pointer and may move it. A separate pointer is passed
  // so that the holder keeps the start of the buffer, the only address that can be freed.
  EFI_DEVICE_PATH_PROTOCOL* walker = path.Get();
  EFI_HANDLE device = nullptr;
  SHELL_FILE_HANDLE handle = nullptr;
  ASSERT_EQ(EFI_SUCCESS, OpenFileAtDevicePath(&walker, &device, &handle, EFI_FILE_MODE_READ, 0));
  EXPECT_EQ("efi a", ReadAll(handle));
  CloseFileHandle(&handle);
  // Going through the shell turns the whole path into a shell path at once, so the caller's
  // pointer stays at the start. Without a shell it is moved to the end, as the next test shows.
  EXPECT_EQ(path.Get(), walker);
  EXPECT_EQ(EFI_INVALID_PARAMETER,
            OpenFileAtDevicePath(nullptr, &device, &handle, EFI_FILE_MODE_READ, 0));
}

TEST_F(FilesServices, OpenFileAtDevicePathWithoutAShellWalksTheVolume) {
  // Both steps take the shell away: BoundShell is what the library calls go through, and
  // FillFileOperations(nullptr) sets up the file operations for the case without one. They must
  // come before the open.
  BoundShell = nullptr;
  FillFileOperations(nullptr);
  PoolHolder<EFI_DEVICE_PATH_PROTOCOL> path(PathForFile(volume0, u"\\efi\\boot\\Readme.txt"));
  EFI_DEVICE_PATH_PROTOCOL* walker = path.Get();
  EFI_HANDLE device = nullptr;
  SHELL_FILE_HANDLE handle = nullptr;
  ASSERT_EQ(EFI_SUCCESS, OpenFileAtDevicePath(&walker, &device, &handle, EFI_FILE_MODE_READ, 0));
  EXPECT_EQ("readme", ReadAll(handle));
  CloseFileHandle(&handle);
  // On this route the caller gets the handle of the volume that was walked, and its path pointer
  // has moved past the file path to the end node.
  EXPECT_EQ(volume0, device);
  EXPECT_TRUE(IsPathEnd(walker));
  // Nor is there any shell path to open without a shell or an earlier environment.
  EXPECT_EQ(EFI_UNSUPPORTED, OpenFileAtPath(u"FS0:\\hello.txt", &handle, EFI_FILE_MODE_READ, 0));
}

TEST_F(FilesServices, SearchFileOnPathTriesTheNameCwdAndEachPathElement) {
  // The current directory is searched before FS0:\efi\tools, and this directory has the name of
  // the wanted file. The search must pass over it and go on to the real file in the later element.
  MakeHostFolder("fs0/shadow.efi");
  WriteHostFile("fs0/efi/tools/shadow.efi", "real");
  ASSERT_EQ(EFI_SUCCESS, SetEnv(u"path", u".\\;FS0:\\efi\\tools\\", TRUE));
  // A hit on the name itself comes back as it was given, so hello.txt stays relative. A hit
  // through the path comes back as the element joined with the name, as for tool.efi.
  const struct {
    const char* name;
    const CHAR16* file;
    std::string found;
  } rows[] = {
      {"the name itself", u"hello.txt", "hello.txt"},
      {"full path", u"FS0:\\efi\\a.txt", "FS0:\\efi\\a.txt"},
      {"second path element", u"tool.efi", "FS0:\\efi\\tools\\tool.efi"},
      {"leading backslash dropped for the path", u"\\tool.efi", "FS0:\\efi\\tools\\tool.efi"},
      // A directory of that name in the current directory is not a hit.
      {"directory shadowing", u"shadow.efi", "FS0:\\efi\\tools\\shadow.efi"},
      {"nothing", u"absent.efi", "<null>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.found, Found(SearchFileOnPath(row.file)));
  }
  // No file is called tool or tool.NSH, so the second extension makes the hit. The result ends in
  // .EFI as the list spells it, although the other rows name the file tool.efi.
  EXPECT_EQ("FS0:\\efi\\tools\\tool.EFI", Found(SearchFileWithExtensions(u"tool", u".NSH;.EFI")));
  // The plain name is tried before any extension, so an existing file is returned without one.
  // With a null list, as below, only the plain name is tried.
  EXPECT_EQ("hello.txt", Found(SearchFileWithExtensions(u"hello.txt", u".NSH;.EFI")));
  EXPECT_EQ("<null>", Found(SearchFileWithExtensions(u"tool", nullptr)));
  EXPECT_EQ(EFI_SUCCESS, CheckFileOnSearchPath(u"tool.efi"));
  EXPECT_EQ(EFI_NOT_FOUND, CheckFileOnSearchPath(u"absent.efi"));
}

TEST_F(FilesServices, PathTestsTellFilesDirectoriesAndRoots) {
  std::vector<EFI_HANDLE> disks;
  // Only block devices that also have a device path are collected, as candidates for the mapping
  // made below.
  for (EFI_HANDLE handle : HandlesWith(EFI_BLOCK_IO_PROTOCOL_GUID))
    if (PathOfHandle(handle) != nullptr) disks.push_back(handle);
  // A mapping whose device has no file system: its root cannot be opened.
  EFI_HANDLE bare = nullptr;
  for (EFI_HANDLE handle : disks) {
    VOID* file_system = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &file_system)))
      bare = handle;
  }
  // The table needs a disk without a file system. If the machine has none, the test stops here
  // instead of mapping a null handle.
  ASSERT_NE(nullptr, bare);
  Map("BLK0:", bare);
  // Directory and file are separate answers, and a missing path gets EFI_NOT_FOUND for both. The
  // root of BLK0: counts as a directory although it cannot be opened, so the answer must come from
  // the form of the path.
  const struct {
    const CHAR16* path;
    EFI_STATUS directory;
    EFI_STATUS file;
  } rows[] = {
      {u"FS0:", EFI_SUCCESS, EFI_NOT_FOUND},
      {u"FS0:\\", EFI_SUCCESS, EFI_NOT_FOUND},
      {u"FS0:\\efi", EFI_SUCCESS, EFI_NOT_FOUND},
      {u"FS0:\\hello.txt", EFI_NOT_FOUND, EFI_SUCCESS},
      {u"FS0:\\missing", EFI_NOT_FOUND, EFI_NOT_FOUND},
      {u"BLK0:", EFI_SUCCESS, EFI_NOT_FOUND},
      {u"BLK0:\\", EFI_SUCCESS, EFI_NOT_FOUND},
      // One letter after the colon is a name, not the root.
      {u"BLK0:b", EFI_NOT_FOUND, EFI_NOT_FOUND},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.path));
    EXPECT_EQ(row.directory, CheckPathIsDirectory(row.path));
    EXPECT_EQ(row.file, CheckPathIsFile(row.path));
  }
}

TEST_F(FilesServices, MatchingFilesKeepEachFileOnceAndReportNothingFound) {
  EFI_SHELL_FILE_INFO* list = nullptr;
  EXPECT_EQ(EFI_NOT_FOUND, OpenMatchingFiles(u"FS0:\\nothing*", EFI_FILE_MODE_READ, &list));
  EXPECT_EQ(nullptr, list);
  // The three calls add to one list. The first adds hello.txt, the second finds the same file
  // through the current directory and adds nothing, and the third adds Boot.EFI, so two entries
  // remain. Their names have the volume's spelling, not that of the pattern.
  ASSERT_EQ(EFI_SUCCESS, OpenMatchingFiles(u"FS0:\\HELLO.TXT", EFI_FILE_MODE_READ, &list));
  ASSERT_EQ(EFI_SUCCESS, OpenMatchingFiles(u"hello.*", EFI_FILE_MODE_READ, &list));
  ASSERT_EQ(EFI_SUCCESS, OpenMatchingFiles(u"fs0:\\Boot.efi", EFI_FILE_MODE_READ, &list));
  EXPECT_EQ((std::vector<std::string>{"FS0:\\hello.txt", "FS0:\\Boot.EFI"}), FullNames(list));
  // The handles are copied out first because CloseMatchingFiles gives up the list and its entries.
  // Afterwards they serve only to ask the volume whether they are still open.
  std::vector<SHELL_FILE_HANDLE> handles;
  for (EFI_LIST_ENTRY* link = GetFirstNode(&list->Link); !IsListHead(&list->Link, link);
       link = GetNextNode(&list->Link, link))
    handles.push_back(FileInfoOfLink(link)->Handle);
  EXPECT_EQ(EFI_SUCCESS, CloseMatchingFiles(&list));
  EXPECT_EQ(nullptr, list);
  for (SHELL_FILE_HANDLE handle : handles) EXPECT_FALSE(IsOpenOnVolume(handle));
  // The wildcard also stands for a directory: efi\*\*.efi reaches tool.efi in efi\tools, while no
  // directory below efi holds a .nsh file.
  EXPECT_EQ(EFI_SUCCESS, FileExistsByPattern(u"FS0:\\efi\\*\\*.efi"));
  EXPECT_EQ(EFI_NOT_FOUND, FileExistsByPattern(u"FS0:\\efi\\*\\*.nsh"));
}

TEST_F(FilesServices, BreakIsReportedOncePerSignal) {
  ASSERT_EQ(EFI_SUCCESS,
            gBS->CreateEvent(0, 0, nullptr, nullptr, &ShellProtocolInstance.ExecutionBreak));
  EXPECT_FALSE(IsBreakRequested());
  gBS->SignalEvent(ShellProtocolInstance.ExecutionBreak);
  EXPECT_TRUE(IsBreakRequested());
  EXPECT_FALSE(IsBreakRequested());
  gBS->CloseEvent(ShellProtocolInstance.ExecutionBreak);
  // The instance is global, so the closed event must not stay in it. The last check also shows
  // that a null event means no break.
  ShellProtocolInstance.ExecutionBreak = nullptr;
  EXPECT_FALSE(IsBreakRequested());
}

TEST_F(FilesServices, VariablesAndDirectoryThroughTheShell) {
  EXPECT_EQ(EFI_SUCCESS, WriteShellVariable(u"colour", u"blue", TRUE));
  EXPECT_EQ("blue", Narrow(ReadShellVariable(u"colour")));
  EXPECT_EQ("FS0:\\", Narrow(QueryCurrentDirectory(nullptr)));
  // Without a bound shell the write reports EFI_UNSUPPORTED and the two reads return null,
  // although the variable was set just before.
  BoundShell = nullptr;
  EXPECT_EQ(EFI_UNSUPPORTED, WriteShellVariable(u"colour", u"red", TRUE));
  EXPECT_EQ(nullptr, ReadShellVariable(u"colour"));
  EXPECT_EQ(nullptr, QueryCurrentDirectory(nullptr));
}

}  // namespace

// Wildcard file lists: FindFiles and its matcher, FindFilesInDir, OpenFileList,
// RemoveDupInFileList and FreeFileList.
#include "files_fixture.h"

namespace {

using NAMES = std::vector<std::string>;

class FilesFind : public FilesTest {
 protected:
  // FindFiles' status and the full names it gathered, sorted.
  static EFI_STATUS Find(const CHAR16* pattern, NAMES* names) {
    // Starting from null leaves it to FindFiles to make the list when it has a first match. A
    // search that gathers nothing hands FullNames a null list, which then has to give an empty
    // vector.
    EFI_SHELL_FILE_INFO* list = nullptr;
    const EFI_STATUS status = FindFiles(pattern, &list);
    *names = Sorted(FullNames(list));
    // FreeFileList refuses a null list with EFI_INVALID_PARAMETER, so a search without a match
    // must skip it.
    if (list != nullptr) FreeFileList(&list);
    return status;
  }
};

// One search of the FS0: tree, with the status and the complete set of names it must give.
struct FIND_ROW {
  const char* name;
  const CHAR16* pattern;
  EFI_STATUS status;
  // Must be written in the order Sorted gives, because the row is compared with the sorted result
  // as it stands.
  NAMES names;
};

// A pattern is matched one path element at a time. In FS0:\*\*\*.EFI the first star reaches docs,
// efi and empty, the second their subdirectories. Dot entries count only for the last element:
// were ".." descended, FS0:\empty\..\Boot.EFI would turn up in that row too.
TEST_F(FilesFind, PatternsMatchElementByElement) {
  const FIND_ROW rows[] = {
      {"star, any case", u"FS0:\\*.efi", EFI_SUCCESS, {"FS0:\\Boot.EFI"}},
      {"question mark", u"FS0:\\?ello.txt", EFI_SUCCESS, {"FS0:\\hello.txt"}},
      {"character set", u"FS0:\\[gh]ello.*", EFI_SUCCESS, {"FS0:\\hello.txt"}},
      {"name in other case keeps the volume's spelling",
       u"fs0:\\HELLO.TXT",
       EFI_SUCCESS,
       {"FS0:\\hello.txt"}},
      {"trailing backslash names the directory", u"FS0:\\efi\\", EFI_SUCCESS, {"FS0:\\efi"}},
      // Plain files of the root match the first "*" too; only directories are descended.
      {"every subdirectory",
       u"FS0:\\*\\boot*",
       EFI_SUCCESS,
       {"FS0:\\docs\\bootnotes.txt", "FS0:\\efi\\boot"}},
      {"three levels",
       u"FS0:\\*\\*\\*.EFI",
       EFI_SUCCESS,
       {"FS0:\\efi\\boot\\bootx64.efi", "FS0:\\efi\\tools\\tool.efi"}},
      {"dot entries match at the last element",
       u"FS0:\\efi\\*",
       EFI_SUCCESS,
       {"FS0:\\efi\\.", "FS0:\\efi\\..", "FS0:\\efi\\a.txt", "FS0:\\efi\\boot",
        "FS0:\\efi\\tools"}},
      {"normalized first",
       u"FS0:/efi/./boot/../tools/*",
       EFI_SUCCESS,
       {"FS0:\\efi\\tools\\.", "FS0:\\efi\\tools\\..", "FS0:\\efi\\tools\\tool.efi"}},
      // Whatever follows the colon, names are rooted: never FS0:eefi\...
      {"no backslash after the colon",
       u"FS0:efi\\tools\\*.efi",
       EFI_SUCCESS,
       {"FS0:\\efi\\tools\\tool.efi"}},
      {"empty directory has its dot entries",
       u"FS0:\\empty\\*",
       EFI_SUCCESS,
       {"FS0:\\empty\\.", "FS0:\\empty\\.."}},
      {"no match", u"FS0:\\nothing*", EFI_SUCCESS, {}},
      {"no mapping", u"hello.txt", EFI_INVALID_PARAMETER, {}},
      {"bare mapping", u"FS0:", EFI_INVALID_PARAMETER, {}},
      {"bare root", u"FS0:\\", EFI_INVALID_PARAMETER, {}},
      {"unknown mapping", u"XY9:\\*", EFI_INVALID_PARAMETER, {}},
  };
  // Finding nothing is still EFI_SUCCESS with no names. EFI_INVALID_PARAMETER is kept for patterns
  // that lack a known mapping or anything after the root.
  for (const FIND_ROW& row : rows) {
    SCOPED_TRACE(row.name);
    NAMES names;
    // Find fills names on failure as well, so the refused rows also prove that nothing was
    // gathered.
    EXPECT_EQ(row.status, Find(row.pattern, &names));
    EXPECT_EQ(row.names, names);
  }
}

// HD0b: is a second name of the volume FS0: stands for. A match directly in the root is reported
// under the volume's first name, while a deeper match keeps the mapping as the pattern spelled it,
// so a caller can't assume that results begin with the prefix it asked for.
TEST_F(FilesFind, RootEntriesCarryTheFirstMappingNameDeeperOnesThePatterns) {
  NAMES names;
  EXPECT_EQ(EFI_SUCCESS, Find(u"HD0b:\\hello.txt", &names));
  EXPECT_EQ(NAMES{"FS0:\\hello.txt"}, names);
  EXPECT_EQ(EFI_SUCCESS, Find(u"HD0b:\\efi\\tools\\*.efi", &names));
  EXPECT_EQ(NAMES{"HD0b:\\efi\\tools\\tool.efi"}, names);
}

TEST_F(FilesFind, EntriesHoldNameAndInformationButNoHandle) {
  EFI_SHELL_FILE_INFO* list = nullptr;
  ASSERT_EQ(EFI_SUCCESS, FindFiles(u"FS0:\\efi\\boot\\b*", &list));
  ASSERT_EQ(NAMES{"FS0:\\efi\\boot\\bootx64.efi"}, FullNames(list));
  // The list pointer is only the head of the chain and holds no file. The first real entry is the
  // node after it, and FileInfoOfLink goes from the link back to the entry around it.
  const EFI_SHELL_FILE_INFO* entry = FileInfoOfLink(GetFirstNode(&list->Link));
  EXPECT_EQ(EFI_SUCCESS, entry->Status);
  EXPECT_EQ(nullptr, entry->Handle);
  EXPECT_EQ("bootx64.efi", Narrow(entry->FileName));
  ASSERT_NE(nullptr, entry->Info);
  // The file holds the text "boot image": 4 letters, a space and 5 letters make 10 bytes.
  EXPECT_EQ(10u, entry->Info->FileSize);
  EXPECT_EQ("bootx64.efi", Narrow(entry->Info->FileName));
  // A second search appends; one that matches nothing leaves the list as it was.
  EXPECT_EQ(EFI_SUCCESS, FindFiles(u"FS0:\\hello.txt", &list));
  EXPECT_EQ(EFI_SUCCESS, FindFiles(u"FS0:\\nothing", &list));
  // Compared without Sorted, because the order itself shows that the second search appended.
  EXPECT_EQ((NAMES{"FS0:\\efi\\boot\\bootx64.efi", "FS0:\\hello.txt"}), FullNames(list));
  FreeFileList(&list);
  // FreeFileList clears the caller's pointer, which lets the next search start a new list through
  // the same variable.
  EXPECT_EQ(nullptr, list);
  EXPECT_EQ(EFI_SUCCESS, FindFiles(u"FS0:\\nothing", &list));
  // Without a match no empty head is made either; callers must expect success together with a null
  // list.
  EXPECT_EQ(nullptr, list);
}

// The names depend on how the directory was opened. A handle from OpenRootByHandle gives names
// with a mapping in front, while one from OpenFileByName gives the path on the volume alone, such
// as \efi\a.txt. The root has no dot entries, the subdirectories do.
TEST_F(FilesFind, FindFilesInDirListsEveryEntryUnderTheDirectorysPath) {
  SHELL_FILE_HANDLE root = nullptr;
  ASSERT_EQ(EFI_SUCCESS, OpenRootByHandle(volume0, &root));
  SHELL_FILE_HANDLE efi = nullptr;
  ASSERT_EQ(EFI_SUCCESS, OpenFileByName(u"FS0:\\efi", &efi, EFI_FILE_MODE_READ));
  SHELL_FILE_HANDLE empty = nullptr;
  ASSERT_EQ(EFI_SUCCESS, OpenFileByName(u"FS0:\\empty", &empty, EFI_FILE_MODE_READ));
  SHELL_FILE_HANDLE file = nullptr;
  ASSERT_EQ(EFI_SUCCESS, OpenFileByName(u"FS0:\\hello.txt", &file, EFI_FILE_MODE_READ));
  // The rows copy handles opened above, so those must all be open before the table is built.
  const struct {
    const char* name;
    SHELL_FILE_HANDLE directory;
    EFI_STATUS status;
    NAMES names;
  } rows[] = {
      // The root was opened under the volume's mapping names: the first one goes in front.
      {"root",
       root,
       EFI_SUCCESS,
       {"FS0:\\Boot.EFI", "FS0:\\docs", "FS0:\\efi", "FS0:\\empty", "FS0:\\hello.txt"}},
      {"subdirectory",
       efi,
       EFI_SUCCESS,
       {"\\efi\\.", "\\efi\\..", "\\efi\\a.txt", "\\efi\\boot", "\\efi\\tools"}},
      {"only dot entries", empty, EFI_SUCCESS, {"\\empty\\.", "\\empty\\.."}},
      {"plain file", file, EFI_NOT_FOUND, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EFI_SHELL_FILE_INFO* list = nullptr;
    EXPECT_EQ(row.status, FindFilesInDir(row.directory, &list));
    EXPECT_EQ(row.names, Sorted(FullNames(list)));
    if (list != nullptr) FreeFileList(&list);
  }
  // The handles are closed only after the loop, since the rows still use them until then.
  for (SHELL_FILE_HANDLE handle : {root, efi, empty, file}) CloseFile(handle);
  EXPECT_EQ(EFI_INVALID_PARAMETER, FindFilesInDir(nullptr, nullptr));
}

TEST_F(FilesFind, OpenFileListOpensWhatMatchesRelativeToCwd) {
  ASSERT_EQ(EFI_SUCCESS, SetCurDir(nullptr, u"FS0:\\efi\\"));
  const struct {
    const char* name;
    const CHAR16* path;
    UINT64 mode;
    EFI_STATUS status;
    NAMES names;
    // What each entry must report, apart from the status of the call. The row without a match has
    // no entries, so its value is not looked at.
    EFI_STATUS entry_status;
  } rows[] = {
      {"dot backslash",
       u".\\a.txt",
       EFI_FILE_MODE_READ,
       EFI_SUCCESS,
       {"FS0:\\efi\\a.txt"},
       EFI_SUCCESS},
      {"relative wildcard",
       u"boot\\*.efi",
       EFI_FILE_MODE_READ,
       EFI_SUCCESS,
       {"FS0:\\efi\\boot\\bootx64.efi"},
       EFI_SUCCESS},
      {"rooted on the current volume",
       u"\\hello.txt",
       EFI_FILE_MODE_READ,
       EFI_SUCCESS,
       {"FS0:\\hello.txt"},
       EFI_SUCCESS},
      {"parent of cwd",
       u"..\\hello.txt",
       EFI_FILE_MODE_READ,
       EFI_SUCCESS,
       {"FS0:\\hello.txt"},
       EFI_SUCCESS},
      {"full path",
       u"FS1:\\tools\\*",
       EFI_FILE_MODE_READ,
       EFI_SUCCESS,
       {"FS1:\\tools\\.", "FS1:\\tools\\..", "FS1:\\tools\\x.efi"},
       EFI_SUCCESS},
      // A failed open still counts: the error is in the entry.
      {"opened for writing on a protected volume",
       u"FS1:\\tools\\x.efi",
       EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE,
       EFI_SUCCESS,
       {"FS1:\\tools\\x.efi"},
       EFI_WRITE_PROTECTED},
      {"nothing matches", u"nothing*", EFI_FILE_MODE_READ, EFI_NOT_FOUND, {}, EFI_SUCCESS},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Unlike FindFiles, OpenFileList needs a head to append to and does not make one.
    EFI_SHELL_FILE_INFO* list = NewFileListHead();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(row.status, OpenFileList(row.path, row.mode, &list));
    EXPECT_EQ(row.names, Sorted(FullNames(list)));
    // The chain is circular: the walk ends when it comes back to the head, and an empty list ends
    // it at once.
    for (EFI_LIST_ENTRY* link = GetFirstNode(&list->Link); !IsListHead(&list->Link, link);
         link = GetNextNode(&list->Link, link)) {
      const EFI_SHELL_FILE_INFO* entry = FileInfoOfLink(link);
      EXPECT_EQ(row.entry_status, entry->Status) << Narrow(entry->FullName);
      // An entry has a handle exactly when its own open succeeded, so the status has to be read
      // before the handle is used.
      EXPECT_EQ(!EFI_ERROR(row.entry_status), entry->Handle != nullptr);
    }
    FreeFileList(&list);
  }
  // A pointer to a null list is refused just like a null pointer.
  EFI_SHELL_FILE_INFO* missing = nullptr;
  EXPECT_EQ(EFI_INVALID_PARAMETER, OpenFileList(u"*", EFI_FILE_MODE_READ, &missing));
  EXPECT_EQ(EFI_INVALID_PARAMETER, OpenFileList(u"*", EFI_FILE_MODE_READ, nullptr));
}

TEST_F(FilesFind, FreeFileListClosesEveryHandle) {
  EFI_SHELL_FILE_INFO* list = NewFileListHead();
  ASSERT_EQ(EFI_SUCCESS, OpenFileList(u"FS0:\\efi\\*\\*.efi", EFI_FILE_MODE_READ, &list));
  // The handles are copied out first, because the entries that hold them are gone after
  // FreeFileList.
  std::vector<SHELL_FILE_HANDLE> handles;
  for (EFI_LIST_ENTRY* link = GetFirstNode(&list->Link); !IsListHead(&list->Link, link);
       link = GetNextNode(&list->Link, link))
    handles.push_back(FileInfoOfLink(link)->Handle);
  // The pattern matches boot\bootx64.efi and tools\tool.efi, one file in each of two
  // subdirectories.
  ASSERT_EQ(2u, handles.size());
  for (SHELL_FILE_HANDLE handle : handles) EXPECT_TRUE(IsOpenOnVolume(handle));
  EXPECT_EQ(EFI_SUCCESS, FreeFileList(&list));
  EXPECT_EQ(nullptr, list);
  // The handles are closed by now and serve only to ask whether the volume still has them open.
  for (SHELL_FILE_HANDLE handle : handles) EXPECT_FALSE(IsOpenOnVolume(handle));
  EXPECT_EQ(EFI_INVALID_PARAMETER, FreeFileList(&list));
  EXPECT_EQ(EFI_INVALID_PARAMETER, FreeFileList(nullptr));
}

// Of six names three remain. The spellings of a.txt stand at places 1, 2 and 4, so a comparison of
// neighbours alone would miss the last one.
TEST_F(FilesFind, RemoveDupInFileListKeepsTheFirstOfNamesEqualInAnyCase) {
  EFI_SHELL_FILE_INFO* list = nullptr;
  for (const CHAR16* name : {u"FS0:\\A.TXT", u"fs0:\\a.txt", u"FS0:\\b.txt", u"Fs0:\\A.txt",
                             u"FS0:\\B.TXT", u"FS0:\\c.txt"})
    ASSERT_EQ(EFI_SUCCESS, AppendFileInfoEntry(&list, NewFileInfoEntry(name, EFI_SUCCESS, nullptr,
                                                                       nullptr, nullptr)));
  EXPECT_EQ(EFI_SUCCESS, RemoveDupInFileList(&list));
  // Left unsorted, since the survivors must keep their order and the spelling that came first.
  EXPECT_EQ((NAMES{"FS0:\\A.TXT", "FS0:\\b.txt", "FS0:\\c.txt"}), FullNames(list));
  FreeFileList(&list);
  EXPECT_EQ(EFI_INVALID_PARAMETER, RemoveDupInFileList(&list));
  EXPECT_EQ(EFI_INVALID_PARAMETER, RemoveDupInFileList(nullptr));
}

}  // namespace

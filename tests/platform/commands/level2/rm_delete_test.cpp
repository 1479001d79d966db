// DeleteTreeWithPrompt and DirectoryLooksEmpty on folder volumes: an empty directory goes
// without a question, a tree with -q goes whole, an entry that did not open is refused without
// touching its missing handle, and a delete the file system only warned about is no success.
#include "commands/level2/rm.h"

#include "files_fixture.h"
#include "kit/memory/record.h"
#include "support/shell_layer/file_services.h"

namespace {

constexpr UINT64 READ_WRITE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;

// A file whose Delete closes the real file, deletes nothing and answers the warning a volume
// gives when it kept the file.
struct KEPT_FILE {
  EFI_FILE_PROTOCOL Protocol;
  EFI_FILE_PROTOCOL* Real;
};

EFI_STATUS EFIAPI DeleteKeepingTheFile(EFI_FILE_PROTOCOL* This) {
  auto* record = RecordFromProtocol<KEPT_FILE>(This);
  record->Real->Close(record->Real);
  return EFI_WARN_DELETE_FAILURE;
}

class RmDelete : public FilesTest {
 protected:
  void TearDown() override {
    if (list != nullptr) CloseMatchingFiles(&list);
    FilesTest::TearDown();
  }

  // The first entry the pattern matches, opened for reading and writing.
  EFI_SHELL_FILE_INFO* Entry(const CHAR16* pattern) {
    if (list != nullptr) CloseMatchingFiles(&list);
    if (EFI_ERROR(OpenMatchingFiles(pattern, READ_WRITE, &list)) || list == nullptr) return nullptr;
    return FileInfoOfLink(GetFirstNode(&list->Link));
  }

  EFI_SHELL_FILE_INFO* list = nullptr;
};

TEST_F(RmDelete, DirectoriesAreDeletedWholeAndEmptyOnesWithoutAQuestion) {
  const struct {
    const char* name;
    const CHAR16* pattern;
    const char* host_path;
    bool looks_empty;
  } rows[] = {
      {"empty_directory_without_question", u"FS0:\\empty", "fs0/empty", true},
      {"tree_with_q", u"HD0b:\\efi", "fs0/efi", false},
      {"file", u"FS0:\\hello.txt", "fs0/hello.txt", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EFI_SHELL_FILE_INFO* entry = Entry(row.pattern);
    ASSERT_NE(nullptr, entry);
    ASSERT_EQ(EFI_SUCCESS, entry->Status);
    if (CheckFileObjectIsDirectory(entry->Handle) == EFI_SUCCESS)
      EXPECT_EQ(row.looks_empty, DirectoryLooksEmpty(entry->Handle) != FALSE);
    // Only the tree is quiet: a question for the empty directory would wait for a key.
    EXPECT_EQ(SHELL_SUCCESS, DeleteTreeWithPrompt(entry, row.looks_empty ? FALSE : TRUE));
    EXPECT_EQ(nullptr, entry->Handle);
    EXPECT_FALSE(HostFileExists(row.host_path));
  }
  EXPECT_TRUE(HostFileExists("fs0/docs/bootnotes.txt"));
}

TEST_F(RmDelete, WhatDidNotOpenOrWasOnlyWarnedAboutIsNotDeleted) {
  // FS1: is write-protected: its entries do not open for writing and have no handle.
  EFI_SHELL_FILE_INFO* entry = Entry(u"FS1:\\tools");
  ASSERT_NE(nullptr, entry);
  ASSERT_TRUE(EFI_ERROR(entry->Status));
  ASSERT_EQ(nullptr, entry->Handle);
  EXPECT_EQ(SHELL_ACCESS_DENIED, DeleteTreeWithPrompt(entry, TRUE));

  entry = Entry(u"FS0:\\hello.txt");
  ASSERT_NE(nullptr, entry);
  ASSERT_EQ(EFI_SUCCESS, entry->Status);
  KEPT_FILE kept{};
  kept.Protocol.Delete = DeleteKeepingTheFile;
  kept.Real = static_cast<EFI_FILE_PROTOCOL*>(entry->Handle);
  entry->Handle = &kept.Protocol;
  EXPECT_EQ(SHELL_ACCESS_DENIED, DeleteTreeWithPrompt(entry, TRUE));
  EXPECT_EQ(nullptr, entry->Handle);
  EXPECT_TRUE(HostFileExists("fs0/hello.txt"));
}

}  // namespace

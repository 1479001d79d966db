// A directory's listing and the matcher's last element over a fake file system, with every
// allocation failing in turn: a failure leaves nothing allocated, closes nothing twice and
// hands out no half-built list.
#include "Application/Shell/files/file_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_boot_services.h"
#include "fakes/fake_file_layer.h"
#include "kit/list/list.h"
#include "support/shell_layer/file_operations.h"

namespace {

using NAMES = std::vector<std::u16string>;

NAMES FullNames(EFI_SHELL_FILE_INFO* List) {
  NAMES names;
  if (List == nullptr) return names;
  for (EFI_LIST_ENTRY* link = GetFirstNode(&List->Link); !IsListHead(&List->Link, link);
       link = GetNextNode(&List->Link, link))
    names.emplace_back(
        RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(link)->FullName);
  return names;
}

// "*" matches every name; any other pattern only itself.
BOOLEAN EFIAPI MatchStarOrSame(EFI_UNICODE_COLLATION_PROTOCOL*, const CHAR16* String,
                               const CHAR16* Pattern) {
  return std::u16string(Pattern) == u"*" || std::u16string(Pattern) == String;
}

struct TREE_ROW {
  const char* name;
  std::vector<std::u16string> files;  // in the directory \efi
  bool dot_entries;
  NAMES listing;  // FindFilesInDir's full names
};
const TREE_ROW TREES[] = {
    {"files_and_dot_entries",
     {u"a.txt", u"b.efi"},
     true,
     {u"\\efi\\.", u"\\efi\\..", u"\\efi\\a.txt", u"\\efi\\b.efi"}},
    {"one_file", {u"a.txt"}, false, {u"\\efi\\a.txt"}},
    {"no_entries_at_all", {}, false, {}},
};

class FileListsTest : public ::testing::Test {
 protected:
  FileListsTest() {
    firmware.Install();
    FillFileOperations(nullptr);
    collation.MetaiMatch = MatchStarOrSame;
  }
  void TearDown() override {
    EXPECT_EQ(firmware.LiveBlocks(), 0u);
    EXPECT_EQ(firmware.BadFrees(), 0u);
  }
  // The directory \efi of Files as the row describes it, opened.
  static EFI_FILE_PROTOCOL* OpenTree(FAKE_FILE_SYSTEM* Files, const TREE_ROW& Row) {
    FAKE_NODE* directory = Files->AddNode(Files->root, u"efi", true);
    directory->dot_entries = Row.dot_entries;
    for (const std::u16string& file : Row.files) Files->AddNode(directory, file, false, 4);
    return Files->OpenHandle(directory);
  }

  FakeFirmware firmware;
  EFI_UNICODE_COLLATION_PROTOCOL collation{};
};

TEST_F(FileListsTest, EveryFailedAllocationOfAListingLeavesNothing) {
  for (const TREE_ROW& row : TREES) {
    for (UINTN fail_at = 0;; ++fail_at) {
      SCOPED_TRACE(std::string(row.name) + " allocation " + std::to_string(fail_at));
      ASSERT_LT(fail_at, 100u);
      FAKE_FILE_SYSTEM files;
      EFI_FILE_PROTOCOL* directory = OpenTree(&files, row);
      EFI_SHELL_FILE_INFO* list = reinterpret_cast<EFI_SHELL_FILE_INFO*>(&firmware);
      firmware.FailAllocationAfter(fail_at);
      const EFI_STATUS status = FindFilesInDir(directory, &list);
      firmware.StopFailingAllocations();
      EXPECT_EQ(files.OpenHandles(), 1u);
      EXPECT_EQ(files.double_closes, 0u);
      if (status == EFI_SUCCESS) {  // no allocation was left to fail
        EXPECT_EQ(FullNames(list), row.listing);
        if (list != nullptr) FreeFileList(&list);
        EXPECT_EQ(firmware.LiveBlocks(), 0u);
        break;
      }
      // A directory whose information cannot be read answers EFI_INVALID_PARAMETER.
      EXPECT_TRUE(status == EFI_OUT_OF_RESOURCES || status == EFI_INVALID_PARAMETER) << status;
      EXPECT_EQ(list, nullptr);
      EXPECT_EQ(firmware.LiveBlocks(), 0u);
      EXPECT_EQ(firmware.BadFrees(), 0u);
    }
  }
}

// The last element of a pattern: matches are copied into the caller's list with the pattern's
// mapping name, and the listing they came from goes whatever happens.
TEST_F(FileListsTest, EveryFailedAllocationOfAMatchFreesTheListing) {
  for (const TREE_ROW& row : TREES) {
    NAMES expected;
    for (const std::u16string& name : row.listing) expected.push_back(u"FS0:" + name);
    for (UINTN fail_at = 0;; ++fail_at) {
      SCOPED_TRACE(std::string(row.name) + " allocation " + std::to_string(fail_at));
      ASSERT_LT(fail_at, 200u);
      FAKE_FILE_SYSTEM files;
      EFI_FILE_PROTOCOL* directory = OpenTree(&files, row);
      EFI_SHELL_FILE_INFO* list = nullptr;
      firmware.FailAllocationAfter(fail_at);
      const EFI_STATUS status =
          WalkPatternComponents(u"\\*", &collation, directory, &list, nullptr, u"FS0:\\");
      firmware.StopFailingAllocations();
      EXPECT_EQ(files.OpenHandles(), 1u);
      EXPECT_EQ(files.double_closes, 0u);
      const NAMES found = FullNames(list);
      // What was matched before a failure stays in the caller's list for the caller to free.
      if (list != nullptr) FreeFileList(&list);
      EXPECT_EQ(firmware.LiveBlocks(), 0u);
      EXPECT_EQ(firmware.BadFrees(), 0u);
      if (status == EFI_SUCCESS) {
        EXPECT_EQ(found, expected);
        break;
      }
      EXPECT_TRUE(status == EFI_OUT_OF_RESOURCES || status == EFI_INVALID_PARAMETER) << status;
    }
  }
}

}  // namespace

/*
 * Checks opening files by pattern and closing the resulting list when an older shell environment
 * is bound, and the answers given when no shell is bound at all. A fake environment hands out
 * three entries whose handles count their closes, so a test can tell which side closed what.
 * Opening takes over the handles of the good entries, the environment's free call closes those
 * left to it, and closing the converted list does the rest. The bindings are globals, so they are
 * set before the functions under test are called.
 */
#include "support/shell_layer/file_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/pool_checked_fixture.h"
#include "kit/memory/record.h"
#include "support/shell_layer/bound_protocols.h"

namespace {

// A file whose only member is Close, counting the calls.
struct COUNTED_FILE {
  EFI_FILE_PROTOCOL Protocol{};
  int closes = 0;
  COUNTED_FILE() { Protocol.Close = Close; }
  static EFI_STATUS EFIAPI Close(EFI_FILE_PROTOCOL* This) {
    // The protocol is embedded in the record, so the pointer passed in leads back to the counter
    // of this particular file.
    ++RecordFromProtocol<COUNTED_FILE>(This)->closes;
    return EFI_SUCCESS;
  }
};

// The earlier shell's list of three files (the middle one failed to open) and the environment
// members that hand it out and take it back, closing whatever handles it still holds.
struct OLDER_FIXTURE {
  COUNTED_FILE files[3];
  OLDER_FILE_LIST_ENTRY entries[3]{};
  EFI_FILE_INFO infos[3]{};
  std::u16string full_names[3] = {u"FS0:\\a.txt", u"FS0:\\b.txt", u"FS0:\\c.txt"};
  std::u16string names[3] = {u"a.txt", u"b.txt", u"c.txt"};
  int frees = 0;
  OLDER_SHELL_ENVIRONMENT environment{};

  // The environment's callbacks get no context argument, so they reach the fixture through this
  // pointer, which the constructor sets.
  static inline OLDER_FIXTURE* current = nullptr;

  OLDER_FIXTURE() {
    current = this;
    environment.FileListByPattern = ListByPattern;
    environment.FreeFileList = FreeList;
  }
  static EFI_STATUS EFIAPI ListByPattern(const CHAR16*, LIST_ENTRY* Head) {
    for (int i = 0; i < 3; ++i) {
      OLDER_FILE_LIST_ENTRY& entry = current->entries[i];
      // The out-of-memory test lists the same three entries again and again, so links and handles
      // of the previous round are wiped before the entry is inserted anew.
      entry = {};
      entry.Status = i == 1 ? EFI_ACCESS_DENIED : EFI_SUCCESS;
      entry.FullName = current->full_names[i].data();
      entry.FileName = current->names[i].data();
      // Even the denied entry carries a handle, so the test can see that its close is left to
      // FreeList.
      entry.Handle = &current->files[i].Protocol;
      current->infos[i].Size = SIZE_OF_EFI_FILE_INFO;
      current->infos[i].FileSize = 10u + i;
      entry.Info = &current->infos[i];
      InsertTailList(Head, &entry.Link);
    }
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI FreeList(LIST_ENTRY* Head) {
    ++current->frees;
    for (LIST_ENTRY* link = GetFirstNode(Head); !IsListHead(Head, link);
         link = GetNextNode(Head, link)) {
      auto* entry = RecordFromLink<OLDER_FILE_LIST_ENTRY, &OLDER_FILE_LIST_ENTRY::Link>(link);
      // A null handle marks a file whose ownership went to the converted list. Closing such a file
      // here as well would bring its count to 2.
      if (entry->Handle != nullptr) entry->Handle->Close(entry->Handle);
    }
    return EFI_SUCCESS;
  }
};

class OlderFileListTest : public PoolCheckedTest {
 protected:
  OlderFileListTest() {
    BoundShell = nullptr;
    OlderEnvironment = &older.environment;
  }
  // The global points into a member, so it is reset while that member still exists.
  ~OlderFileListTest() override { OlderEnvironment = nullptr; }
  OLDER_FIXTURE older;
};

TEST_F(OlderFileListTest, ConvertsOpenedEntriesAndTakesTheirHandles) {
  EFI_SHELL_FILE_INFO* list = nullptr;
  ASSERT_EQ(EFI_SUCCESS, OpenMatchingFiles(u"FS0:\\*.txt", EFI_FILE_MODE_READ, &list));
  ASSERT_NE(nullptr, list);
  std::vector<std::u16string> full_names;
  std::vector<UINT64> sizes;
  for (LIST_ENTRY* link = GetFirstNode(&list->Link); !IsListHead(&list->Link, link);
       link = GetNextNode(&list->Link, link)) {
    auto* entry = RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(link);
    full_names.push_back(entry->FullName);
    sizes.push_back(entry->Info->FileSize);
  }
  EXPECT_EQ((std::vector<std::u16string>{u"FS0:\\a.txt", u"FS0:\\c.txt"}), full_names);
  EXPECT_EQ((std::vector<UINT64>{10, 12}), sizes);
  EXPECT_EQ(1, older.frees);
  // The converted files stayed open when the earlier shell freed its list; the failed one was
  // its to close.
  EXPECT_EQ(0, older.files[0].closes);
  EXPECT_EQ(1, older.files[1].closes);
  EXPECT_EQ(0, older.files[2].closes);
  EXPECT_EQ(EFI_SUCCESS, CloseMatchingFiles(&list));
  EXPECT_EQ(nullptr, list);
  for (const COUNTED_FILE& file : older.files) EXPECT_EQ(1, file.closes);
}

TEST_F(OlderFileListTest, RunningOutOfMemoryLeavesNothingAndClosesEveryFileOnce) {
  // Moves the failing allocation from the first to the twelfth, so that the conversion is
  // interrupted at different steps.
  for (UINTN successes = 0; successes < 12; ++successes) {
    SCOPED_TRACE(successes);
    for (COUNTED_FILE& file : older.files) file.closes = 0;
    EFI_SHELL_FILE_INFO* list = nullptr;
    firmware.FailAllocationAfter(successes);
    const EFI_STATUS status = OpenMatchingFiles(u"FS0:\\*.txt", EFI_FILE_MODE_READ, &list);
    // A round that makes too few allocations to reach the failure would otherwise leave it armed
    // for the calls that follow.
    firmware.StopFailingAllocations();
    if (status == EFI_SUCCESS) {
      EXPECT_EQ(EFI_SUCCESS, CloseMatchingFiles(&list));
    } else {
      EXPECT_TRUE(status == EFI_NOT_FOUND || status == EFI_OUT_OF_RESOURCES) << status;
      EXPECT_EQ(nullptr, list);
    }
    for (const COUNTED_FILE& file : older.files) EXPECT_EQ(1, file.closes);
    EXPECT_EQ(0u, firmware.LiveBlocks());
  }
}

class FileServicesUnbound : public PoolCheckedTest {};

TEST_F(FileServicesUnbound, AnswerUnsupportedWithoutAnyShell) {
  BoundShell = nullptr;
  OlderEnvironment = nullptr;
  EFI_SHELL_FILE_INFO* list = nullptr;
  EXPECT_EQ(EFI_UNSUPPORTED, OpenMatchingFiles(u"*", EFI_FILE_MODE_READ, &list));
  EXPECT_EQ(EFI_UNSUPPORTED, CloseMatchingFiles(&list));
  SHELL_FILE_HANDLE handle = nullptr;
  EXPECT_EQ(EFI_UNSUPPORTED, OpenFileAtPath(u"FS0:\\a", &handle, EFI_FILE_MODE_READ, 0));
  // The null path is refused before the missing shell is noticed, so this answer differs from the
  // one above.
  EXPECT_EQ(EFI_INVALID_PARAMETER, OpenFileAtPath(nullptr, &handle, EFI_FILE_MODE_READ, 0));
}

}  // namespace

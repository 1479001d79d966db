// MoveSourceList replacing an existing target on folder volumes: the old target is set aside
// under a spare name and deleted only once the move is done, and a move the file system
// refuses after that puts the old target back, so both files stay as they were.
#include "commands/level2/mv.h"

#include <fstream>
#include <sstream>

#include "files_fixture.h"
#include "kit/memory/record.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/prompts.h"

namespace {

constexpr UINT64 READ_WRITE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;

// A file whose SetInfo is refused with a chosen status; Close closes the real file.
struct REFUSING_FILE {
  EFI_FILE_PROTOCOL Protocol;
  EFI_FILE_PROTOCOL* Real;
  EFI_STATUS Refusal;
};

EFI_STATUS EFIAPI RefuseSetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID*, UINTN, const VOID*) {
  return RecordFromProtocol<REFUSING_FILE>(This)->Refusal;
}

EFI_STATUS EFIAPI CloseRealFile(EFI_FILE_PROTOCOL* This) {
  auto* record = RecordFromProtocol<REFUSING_FILE>(This);
  return record->Real->Close(record->Real);
}

class MvReplace : public FilesTest {
 protected:
  void TearDown() override {
    if (list != nullptr) CloseMatchingFiles(&list);
    FilesTest::TearDown();
  }

  std::string HostText(const std::string& relative) const {
    std::ifstream file(folder.Path() + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  EFI_SHELL_FILE_INFO* list = nullptr;
};

TEST_F(MvReplace, TheOldTargetGoesOnlyOnceTheMoveIsDone) {
  const struct {
    const char* name;
    EFI_STATUS refusal;  // of the source's rename; EFI_SUCCESS: not refused
    SHELL_STATUS result;
    const char* source_after;  // the text at fs0/hello.txt, or nullptr when it is gone
    const char* target_after;
  } rows[] = {
      {"moved_and_old_target_deleted", EFI_SUCCESS, SHELL_SUCCESS, nullptr, "hello"},
      {"refused_move_puts_old_target_back", EFI_DEVICE_ERROR, SHELL_DEVICE_ERROR, "hello", "old"},
      {"refused_as_denied", EFI_ACCESS_DENIED, SHELL_ACCESS_DENIED, "hello", "old"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteHostFile("fs0/hello.txt", "hello");
    WriteHostFile("fs0/docs/hello.txt", "old");
    ASSERT_EQ(EFI_SUCCESS, OpenMatchingFiles(u"FS0:\\hello.txt", READ_WRITE, &list));
    EFI_SHELL_FILE_INFO* entry = FileInfoOfLink(GetFirstNode(&list->Link));
    ASSERT_EQ(EFI_SUCCESS, entry->Status);
    REFUSING_FILE refusing{};
    refusing.Real = static_cast<EFI_FILE_PROTOCOL*>(entry->Handle);
    refusing.Protocol.SetInfo = RefuseSetInfo;
    refusing.Protocol.Close = CloseRealFile;
    refusing.Refusal = row.refusal;
    if (row.refusal != EFI_SUCCESS) entry->Handle = &refusing.Protocol;
    // An earlier "All" answers the question, so no key is read.
    VOID* answer = PoolAllocateZeroed(sizeof(ASK_ANSWER));
    ASSERT_NE(nullptr, answer);
    *static_cast<ASK_ANSWER*>(answer) = ANSWER_ALL;
    EXPECT_EQ(row.result, MoveSourceList(list, &answer, u"FS0:\\docs"));
    PoolFree(answer);
    entry->Handle = refusing.Real;
    CloseMatchingFiles(&list);
    if (row.source_after == nullptr)
      EXPECT_FALSE(HostFileExists("fs0/hello.txt"));
    else
      EXPECT_EQ(row.source_after, HostText("fs0/hello.txt"));
    EXPECT_EQ(row.target_after, HostText("fs0/docs/hello.txt"));
    EXPECT_FALSE(HostFileExists("fs0/docs/hello.txt.mv0"));
  }
}

}  // namespace

// The file operations table under both fillings, the direct file-object operations, the
// directory walk and the full path of a directory, over a fake file system.
#include "support/shell_layer/file_operations.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kit/memory/pool.h"
#include "fakes/fake_file_layer.h"
#include "fixtures/pool_checked_fixture.h"

namespace {

// FileOperations is one table shared by the whole program, so the fixture sets it to the direct
// filling before each test and again after it. A test that wants the shell filling installs it
// itself.
class FileOperationsTest : public PoolCheckedTest {
 protected:
  FileOperationsTest() { FillFileOperations(nullptr); }
  // After a test with the shell filling the table still points to that test's local shell object,
  // which no longer exists by now. Filling it again keeps the next user of the table away from it.
  ~FileOperationsTest() override { FillFileOperations(nullptr); }
  void TearDown() override {
    // Asked here and not in each test, so closing a handle twice fails whichever test does it.
    EXPECT_EQ(files.double_closes, 0u);
    PoolCheckedTest::TearDown();
  }
  // Each call adds another node named f.txt below the root and opens it, so two calls give two
  // separate files.
  EFI_FILE_PROTOCOL* OpenFile(UINT64 size = 10) {
    return files.OpenHandle(files.AddNode(files.root, u"f.txt", false, size));
  }

  FAKE_FILE_SYSTEM files;
};

// ---- The ten operations through both fillings ----------------------------------------------

// GetFileInfo answers a record or NULL; the tests read NULL as this status.
constexpr EFI_STATUS NO_INFO = EFI_ABORTED;
// No row of the direct filling expects this status, so seeing it proves that the answer came from
// the shell.
constexpr EFI_STATUS SHELL_ANSWER = EFI_WRITE_PROTECTED;

// The record belongs to the caller, so it is freed here and only the fact that there was one is
// passed on.
EFI_STATUS InvokeGetFileInfo(SHELL_FILE_HANDLE file) {
  EFI_FILE_INFO* info = FileOperations.GetFileInfo(file);
  PoolFree(info);
  return info != nullptr ? EFI_SUCCESS : NO_INFO;
}
EFI_STATUS InvokeSetFileInfo(SHELL_FILE_HANDLE file) {
  EFI_FILE_INFO info{};
  // SetFileInfo has no size parameter; the record states its own size, so the field must be set
  // before the call.
  info.Size = sizeof(info);
  return FileOperations.SetFileInfo(file, &info);
}
EFI_STATUS InvokeReadFile(SHELL_FILE_HANDLE file) {
  char buffer[4];
  UINTN size = sizeof(buffer);
  return FileOperations.ReadFile(file, &size, buffer);
}
EFI_STATUS InvokeWriteFile(SHELL_FILE_HANDLE file) {
  UINTN size = 4;
  return FileOperations.WriteFile(file, &size, "abcd");
}
EFI_STATUS InvokeCloseFile(SHELL_FILE_HANDLE file) { return FileOperations.CloseFile(file); }
EFI_STATUS InvokeDeleteFile(SHELL_FILE_HANDLE file) { return FileOperations.DeleteFile(file); }
EFI_STATUS InvokeGetFilePosition(SHELL_FILE_HANDLE file) {
  UINT64 position = 0;
  return FileOperations.GetFilePosition(file, &position);
}
EFI_STATUS InvokeSetFilePosition(SHELL_FILE_HANDLE file) {
  return FileOperations.SetFilePosition(file, 7);
}
EFI_STATUS InvokeFlushFile(SHELL_FILE_HANDLE file) { return FileOperations.FlushFile(file); }
EFI_STATUS InvokeGetFileSize(SHELL_FILE_HANDLE file) {
  UINT64 size = 0;
  return FileOperations.GetFileSize(file, &size);
}

// One operation with what it must do under each filling. The Invoke functions above reduce ten
// different parameter lists to a single signature, so the four tests below can run unchanged over
// every row.
struct OPERATION_ROW {
  const char* name;
  EFI_STATUS (*invoke)(SHELL_FILE_HANDLE);
  const char* shell_call;
  EFI_STATUS shell_result;
  std::vector<std::string> file_calls;  // of the direct filling
  // A key of files.failures. It names a call as it appears in files.calls, so "GetInfo" and
  // "GetInfo fill" can fail separately.
  const char* failing_member;           // made to answer EFI_ACCESS_DENIED
  EFI_STATUS failure_result;
  EFI_STATUS null_file_result;
};
// GoogleTest finds this overload by argument type and prints the name for a failing row instead of
// the raw bytes of the struct.
void PrintTo(const OPERATION_ROW& row, std::ostream* out) { *out << row.name; }

// The fixture already brings in the test base class, so only the parameter interface is added
// here.
class OperationRows : public FileOperationsTest,
                      public ::testing::WithParamInterface<OPERATION_ROW> {};

TEST_P(OperationRows, DirectFillingCallsTheFileMember) {
  const OPERATION_ROW& row = GetParam();
  EXPECT_EQ(row.invoke(OpenFile()), EFI_SUCCESS);
  // Compares the complete list, so an extra call fails as well as a missing one. Making the node
  // and its handle must therefore leave no entry in calls.
  EXPECT_EQ(files.calls, row.file_calls);
}

TEST_P(OperationRows, DirectFillingPassesTheFileFailureOn) {
  const OPERATION_ROW& row = GetParam();
  files.failures[row.failing_member] = EFI_ACCESS_DENIED;
  EXPECT_EQ(row.invoke(OpenFile()), row.failure_result);
}

TEST_P(OperationRows, DirectFillingRefusesANullFile) {
  EXPECT_EQ(GetParam().invoke(nullptr), GetParam().null_file_result);
}

TEST_P(OperationRows, ShellFillingCallsTheShellMember) {
  const OPERATION_ROW& row = GetParam();
  FAKE_SHELL_FILES shell;
  shell.answer = SHELL_ANSWER;
  // From here on the table leads to the local shell, which has to outlive the invoke below.
  FillFileOperations(&shell.protocol);
  // GetFileInfo returns a pointer and can't carry SHELL_ANSWER, so its row expects NO_INFO here;
  // the other nine expect the status itself.
  EXPECT_EQ(row.invoke(OpenFile()), row.shell_result);
  EXPECT_EQ(shell.calls, std::vector<std::string>{row.shell_call});
  // The handle is a working file, so a direct call alongside the shell call would have been
  // recorded here.
  EXPECT_TRUE(files.calls.empty());
}

// Information is read in two calls: the first learns the size, the second fills a buffer of that
// size. The rows copy this list, so it must be defined before them.
const std::vector<std::string> INFO_CALLS = {"GetInfo", "GetInfo fill"};
const OPERATION_ROW OPERATION_ROWS[] = {
    {"GetFileInfo", InvokeGetFileInfo, "shell.GetFileInfo", NO_INFO, INFO_CALLS, "GetInfo fill",
     NO_INFO, NO_INFO},
    {"SetFileInfo", InvokeSetFileInfo, "shell.SetFileInfo", SHELL_ANSWER, {"SetInfo"}, "SetInfo",
     EFI_ACCESS_DENIED, EFI_INVALID_PARAMETER},
    {"ReadFile", InvokeReadFile, "shell.ReadFile", SHELL_ANSWER, {"Read"}, "Read",
     EFI_ACCESS_DENIED, EFI_INVALID_PARAMETER},
    {"WriteFile", InvokeWriteFile, "shell.WriteFile", SHELL_ANSWER, {"Write"}, "Write",
     EFI_ACCESS_DENIED, EFI_INVALID_PARAMETER},
    {"CloseFile", InvokeCloseFile, "shell.CloseFile", SHELL_ANSWER, {"Close"}, "Close",
     EFI_ACCESS_DENIED, EFI_INVALID_PARAMETER},
    {"DeleteFile", InvokeDeleteFile, "shell.DeleteFile", SHELL_ANSWER, {"Delete"}, "Delete",
     EFI_ACCESS_DENIED, EFI_INVALID_PARAMETER},
    {"GetFilePosition", InvokeGetFilePosition, "shell.GetFilePosition", SHELL_ANSWER,
     {"GetPosition"}, "GetPosition", EFI_ACCESS_DENIED, EFI_INVALID_PARAMETER},
    {"SetFilePosition", InvokeSetFilePosition, "shell.SetFilePosition", SHELL_ANSWER,
     {"SetPosition"}, "SetPosition", EFI_ACCESS_DENIED, EFI_INVALID_PARAMETER},
    {"FlushFile", InvokeFlushFile, "shell.FlushFile", SHELL_ANSWER, {"Flush"}, "Flush",
     EFI_ACCESS_DENIED, EFI_INVALID_PARAMETER},
    // The size comes from the information, so any failure to read it is a device error.
    {"GetFileSize", InvokeGetFileSize, "shell.GetFileSize", SHELL_ANSWER, INFO_CALLS, "GetInfo",
     EFI_DEVICE_ERROR, EFI_INVALID_PARAMETER},
};
// The row name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Slots, OperationRows, ::testing::ValuesIn(OPERATION_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Information, size and the directory test ----------------------------------------------

TEST_F(FileOperationsTest, FileInformation) {
  EFI_FILE_PROTOCOL* file = OpenFile(10);
  EFI_FILE_INFO* info = GetFileObjectInfo(file);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->FileSize, 10u);
  EXPECT_EQ(std::u16string(info->FileName), u"f.txt");
  // Freed before the rows below, because they expect that no pool block is live.
  PoolFree(info);

  struct ROW {
    const char* name;
    const char* failing_member;  // answers EFI_DEVICE_ERROR
    bool fail_allocation;
  };
  // The three places where reading information can stop: asking for the size, filling the buffer,
  // and the allocation between the two.
  const ROW UNREADABLE[] = {
      {"probe_fails", "GetInfo", false},
      {"second_read_fails", "GetInfo fill", false},
      {"no_memory", nullptr, true},
  };
  for (const ROW& row : UNREADABLE) {
    SCOPED_TRACE(row.name);
    // Failures stay set until cleared, so without this the second row would still fail at
    // "GetInfo" and never reach the fill.
    files.failures.clear();
    if (row.failing_member != nullptr) files.failures[row.failing_member] = EFI_DEVICE_ERROR;
    if (row.fail_allocation) firmware.FailAllocationAfter(0);
    EXPECT_EQ(GetFileObjectInfo(file), nullptr);
    // Matters most for second_read_fails, where the buffer already exists and has to be given back
    // before NULL is returned.
    EXPECT_EQ(firmware.LiveBlocks(), 0u);
  }
}

TEST_F(FileOperationsTest, SetInfoPassesTheRecordsOwnSize) {
  // The vector owns the bytes that info points into, so it must stay alive until the last use of
  // info.
  std::vector<UINT8> record = FAKE_FILE_SYSTEM::InfoOf(files.root, u"name.txt");
  const auto* info = reinterpret_cast<const EFI_FILE_INFO*>(record.data());
  EXPECT_EQ(SetFileObjectInfo(OpenFile(), info), EFI_SUCCESS);
  EXPECT_TRUE(files.set_info_guid == EFI_FILE_INFO_ID);
  // "name.txt" has 8 characters, 9 with the terminator, so the size is the fixed part plus 18
  // bytes.
  EXPECT_EQ(files.set_info_size, SIZE_OF_EFI_FILE_INFO + 9 * sizeof(CHAR16));
  EXPECT_EQ(SetFileObjectInfo(OpenFile(), nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(FileOperationsTest, PositionWithoutOutputIsRefusedBeforeTheFile) {
  EXPECT_EQ(GetFileObjectPosition(OpenFile(), nullptr), EFI_INVALID_PARAMETER);
  // The missing output is found before the file is touched: no GetPosition call was recorded.
  EXPECT_TRUE(files.calls.empty());
}

TEST_F(FileOperationsTest, GetAndSetSize) {
  EFI_FILE_PROTOCOL* file = OpenFile(10);
  UINT64 size = 0;
  EXPECT_EQ(GetFileObjectSize(file, &size), EFI_SUCCESS);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(GetFileObjectSize(file, nullptr), EFI_INVALID_PARAMETER);

  // Setting the size reads the information, changes FileSize in it and writes the record back. The
  // name travels along, so the size passed on is the fixed part plus "f.txt" and its terminator, 6
  // characters or 12 bytes.
  EXPECT_EQ(SetFileObjectSize(file, 42), EFI_SUCCESS);
  EXPECT_EQ(files.set_info_file_size, 42u);
  EXPECT_EQ(files.set_info_size, SIZE_OF_EFI_FILE_INFO + 6 * sizeof(CHAR16));

  // The information can still be read here, so the failure comes from writing it back and its
  // status is passed on.
  files.failures["SetInfo"] = EFI_WRITE_PROTECTED;
  EXPECT_EQ(SetFileObjectSize(file, 43), EFI_WRITE_PROTECTED);
  files.failures["GetInfo"] = EFI_DEVICE_ERROR;
  // Drops the calls made so far, so the list below holds only those of the next call. It must stop
  // at the failed "GetInfo" and never reach SetInfo with a record that was not read.
  files.calls.clear();
  EXPECT_EQ(SetFileObjectSize(file, 44), EFI_DEVICE_ERROR);
  EXPECT_EQ(files.calls, std::vector<std::string>{"GetInfo"});
  EXPECT_EQ(GetFileObjectSize(file, &size), EFI_DEVICE_ERROR);
}

TEST_F(FileOperationsTest, DirectoryTest) {
  FAKE_NODE* unreadable = files.AddNode(files.root, u"bad", true);
  unreadable->info_unreadable = true;
  struct ROW {
    const char* name;
    EFI_FILE_PROTOCOL* file;
    EFI_STATUS status;
  };
  // EFI_NOT_FOUND means the information was read and says "not a directory". When it can't be
  // read, the answer is the same as for a missing file.
  const ROW ROWS[] = {
      {"directory", files.OpenHandle(files.AddNode(files.root, u"d", true)), EFI_SUCCESS},
      {"plain_file", OpenFile(), EFI_NOT_FOUND},
      {"information_unreadable", files.OpenHandle(unreadable), EFI_INVALID_PARAMETER},
      {"no_file", nullptr, EFI_INVALID_PARAMETER},
  };
  for (const ROW& row : ROWS) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CheckFileObjectIsDirectory(row.file), row.status);
  }
}

// ---- Directory walk ------------------------------------------------------------------------

std::vector<std::u16string> WalkNames(EFI_FILE_PROTOCOL* directory, EFI_STATUS* end_status) {
  std::vector<std::u16string> names;
  EFI_FILE_INFO* entry = nullptr;
  *end_status = ReadFirstDirectoryEntry(directory, &entry);
  // Set by ReadNextDirectoryEntry when no entry is left. It is separate from the status, because
  // reaching the end is a success and not an error.
  BOOLEAN no_more = FALSE;
  while (!EFI_ERROR(*end_status) && !no_more) {
    // The name is copied now because the next read puts its entry into the same buffer.
    names.push_back(entry->FileName);
    *end_status = ReadNextDirectoryEntry(directory, entry, &no_more);
  }
  // Reaching the end frees the buffer inside ReadNextDirectoryEntry, so freeing it here again
  // would be a double free. After an error it still belongs to the caller, or is NULL if the first
  // read failed.
  if (!no_more) PoolFree(entry);
  return names;
}

TEST_F(FileOperationsTest, WalkReadsEveryEntryThenFreesTheBuffer) {
  FAKE_NODE* directory = files.AddNode(files.root, u"d", true);
  files.AddNode(directory, u"a.txt", false);
  EFI_FILE_PROTOCOL* handle = files.OpenHandle(directory);
  handle->SetPosition(handle, 2);  // the first read must start over
  EFI_STATUS status;
  EXPECT_EQ(WalkNames(handle, &status), (std::vector<std::u16string>{u".", u"..", u"a.txt"}));
  EXPECT_EQ(status, EFI_SUCCESS);
  // The first SetPosition is the one made by this test. The two GetInfo calls check that the
  // handle is a directory, the second SetPosition rewinds it, and the four reads are the three
  // entries and the one that finds the end.
  EXPECT_EQ(files.calls, (std::vector<std::string>{"SetPosition", "GetInfo", "GetInfo fill",
                                                   "SetPosition", "Read", "Read", "Read", "Read"}));
}

TEST_F(FileOperationsTest, WalkOfADirectoryWithoutEntries) {
  FAKE_NODE* directory = files.AddNode(files.root, u"empty", true);
  // Leaves out "." and "..", so that the very first read already finds the end.
  directory->dot_entries = false;
  EFI_FILE_PROTOCOL* handle = files.OpenHandle(directory);
  EFI_FILE_INFO* entry = nullptr;
  // An empty directory is not an error for the first read: it gives a blank record with size 0 and
  // an empty name. A caller has to look at the record before using it as an entry.
  ASSERT_EQ(ReadFirstDirectoryEntry(handle, &entry), EFI_SUCCESS);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Size, 0u);
  EXPECT_EQ(entry->FileName[0], u'\0');
  BOOLEAN no_more = FALSE;
  // The end is reported by this second read, which also frees the buffer. That is why entry is not
  // freed here.
  EXPECT_EQ(ReadNextDirectoryEntry(handle, entry, &no_more), EFI_SUCCESS);
  EXPECT_TRUE(no_more);
}

TEST_F(FileOperationsTest, FirstEntryFailures) {
  struct ROW {
    const char* name;
    bool plain_file;
    const char* failing_member;  // answers EFI_DEVICE_ERROR
    bool fail_allocation;
    EFI_STATUS status;
  };
  const ROW ROWS[] = {
      {"plain_file_allocates_nothing", true, nullptr, false, EFI_NOT_FOUND},
      {"information_unreadable", false, "GetInfo", false, EFI_INVALID_PARAMETER},
      {"rewind_fails", false, "SetPosition", false, EFI_DEVICE_ERROR},
      {"read_fails", false, "Read", false, EFI_DEVICE_ERROR},
      {"no_memory", false, nullptr, true, EFI_OUT_OF_RESOURCES},
  };
  for (const ROW& row : ROWS) {
    SCOPED_TRACE(row.name);
    files.failures.clear();
    EFI_FILE_PROTOCOL* handle =
        row.plain_file ? OpenFile() : files.OpenHandle(files.AddNode(files.root, u"d", true));
    // Set only after the handle has been opened, so the failure meets the call under test.
    if (row.failing_member != nullptr) files.failures[row.failing_member] = EFI_DEVICE_ERROR;
    const UINTN allocations = firmware.AllocationCount();
    // The first allocation holds the directory's information, so letting one succeed makes the
    // entry buffer the one that fails.
    if (row.fail_allocation) firmware.FailAllocationAfter(1);  // the information succeeds
    // A non-null address that is never read through. It shows that the call clears its output on
    // each failure.
    EFI_FILE_INFO* entry = reinterpret_cast<EFI_FILE_INFO*>(&firmware);
    EXPECT_EQ(ReadFirstDirectoryEntry(handle, &entry), row.status);
    EXPECT_EQ(entry, nullptr);
    // Nothing is handed to the caller on failure, so the entry buffer must be gone too when the
    // rewind or the read fails after it was allocated.
    EXPECT_EQ(firmware.LiveBlocks(), 0u);
    if (row.plain_file) {
      // One allocation means that the large entry buffer was not even requested: the directory
      // check comes first.
      EXPECT_EQ(firmware.AllocationCount(), allocations + 1);  // its information only
    }
  }
  EFI_FILE_INFO* entry = nullptr;
  EXPECT_EQ(ReadFirstDirectoryEntry(nullptr, &entry), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ReadFirstDirectoryEntry(OpenFile(), nullptr), EFI_INVALID_PARAMETER);
}

// The buffer holds names of up to 260 characters; a longer one is refused by the file system
// and the buffer stays with the caller.
TEST_F(FileOperationsTest, EntryNameLimit) {
  FAKE_NODE* directory = files.AddNode(files.root, u"d", true);
  directory->dot_entries = false;
  // The two lengths on either side of the limit: 260 characters still fit with their terminator,
  // 261 do not.
  files.AddNode(directory, std::u16string(260, u'n'), false);
  files.AddNode(directory, std::u16string(261, u'n'), false);
  EFI_FILE_PROTOCOL* handle = files.OpenHandle(directory);
  EFI_FILE_INFO* entry = nullptr;
  ASSERT_EQ(ReadFirstDirectoryEntry(handle, &entry), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(entry->FileName).size(), 260u);
  BOOLEAN no_more = FALSE;
  // An error, not the end of the walk, so no_more stays FALSE and the buffer is not freed for the
  // caller. The single live block below is that buffer, and PoolFree releases it.
  EXPECT_EQ(ReadNextDirectoryEntry(handle, entry, &no_more), EFI_BUFFER_TOO_SMALL);
  EXPECT_FALSE(no_more);
  EXPECT_EQ(firmware.LiveBlocks(), 1u);
  PoolFree(entry);
}

// ---- Full path -----------------------------------------------------------------------------

struct PATH_ROW {
  const char* name;
  std::vector<std::u16string> levels;  // directories below the root, outermost first
  const char* failing_member;          // answers EFI_ACCESS_DENIED
  int unreadable_level;                // -1: none; else this level's information fails
  bool named_root_loops;               // the root has a name and is its own parent
  EFI_STATUS status;
  const CHAR16* path;  // NULL on failure
};
void PrintTo(const PATH_ROW& row, std::ostream* out) { *out << row.name; }

class FullPathRows : public FileOperationsTest, public ::testing::WithParamInterface<PATH_ROW> {
 protected:
  // Builds the row's chain of directories, each below the one before, and opens the innermost.
  // With no levels the handle is for the root itself.
  EFI_FILE_PROTOCOL* Arrange() {
    const PATH_ROW& row = GetParam();
    if (row.named_root_loops) {
      // Gives the walk towards the root no natural end: the top has a name like any directory, and
      // going to its parent leads back to it.
      files.root->name = u"loop";
      files.root->parent = files.root;
    }
    FAKE_NODE* node = files.root;
    for (size_t i = 0; i < row.levels.size(); ++i) {
      node = files.AddNode(node, row.levels[i], true);
      // The index is cast to a signed type so that -1 compares as -1 and matches no level.
      node->info_unreadable = static_cast<int>(i) == row.unreadable_level;
    }
    if (row.failing_member != nullptr) files.failures[row.failing_member] = EFI_ACCESS_DENIED;
    return files.OpenHandle(node);
  }
};

TEST_P(FullPathRows, BuildsThePathAndClosesWhatItOpened) {
  const PATH_ROW& row = GetParam();
  EFI_FILE_PROTOCOL* directory = Arrange();
  // Preset to a non-null address that is never read through, so the failing rows prove that path
  // was cleared.
  CHAR16* path = reinterpret_cast<CHAR16*>(&firmware);
  EXPECT_EQ(BuildFullPathOfFileObject(directory, &path), row.status);
  if (row.path == nullptr) {
    EXPECT_EQ(path, nullptr);
  } else {
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::u16string(path), row.path);
  }
  PoolFree(path);
  // The walk opens handles of its own on the way up. Only the caller's may remain, and the next
  // line checks that it is indeed this one: closing the caller's handle and leaking another would
  // also give a count of 1.
  EXPECT_EQ(files.OpenHandles(), 1u);
  EXPECT_TRUE(files.IsOpen(directory));
}

// A path begins and ends with a backslash, and the root is a single one. For {a, b} the walk
// starts at b and goes up, so each name found goes in front of the text so far: "\b\" becomes
// "\a\b\". With level 0 unreadable, b still succeeds and a fails, which is answered with the same
// status as a lack of memory. The looping root must end in EFI_VOLUME_CORRUPTED instead of running
// on.
const PATH_ROW PATH_ROWS[] = {
    {"root", {}, nullptr, -1, false, EFI_SUCCESS, u"\\"},
    {"one_level", {u"a"}, nullptr, -1, false, EFI_SUCCESS, u"\\a\\"},
    {"two_levels", {u"a", u"b"}, nullptr, -1, false, EFI_SUCCESS, u"\\a\\b\\"},
    {"long_names", {u"directory one", u"directory two"}, nullptr, -1, false, EFI_SUCCESS,
     u"\\directory one\\directory two\\"},
    {"parent_refused", {u"a", u"b"}, "Open ..", -1, false, EFI_ACCESS_DENIED, nullptr},
    {"information_unreadable_halfway", {u"a", u"b"}, nullptr, 0, false, EFI_OUT_OF_RESOURCES,
     nullptr},
    {"named_root_that_is_its_own_parent", {u"a"}, nullptr, -1, true, EFI_VOLUME_CORRUPTED,
     nullptr},
};
INSTANTIATE_TEST_SUITE_P(Trees, FullPathRows, ::testing::ValuesIn(PATH_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

// Every allocation of the walk fails in turn: nothing leaks and nothing stays open.
TEST_F(FileOperationsTest, FullPathAllocationFailuresFreeEverything) {
  for (const PATH_ROW& row : PATH_ROWS) {
    // Only rows that succeed with enough memory can show that a failed allocation was the cause of
    // an error.
    if (EFI_ERROR(row.status)) continue;
    for (UINTN fail_at = 0;; ++fail_at) {
      SCOPED_TRACE(std::string(row.name) + " allocation " + std::to_string(fail_at));
      // A bound for the endless loop: if the call never succeeded, the test would otherwise hang.
      ASSERT_LT(fail_at, 100u);
      // A new file system for each try keeps the handle count exact, since the one opened by an
      // earlier try would be counted too.
      FAKE_FILE_SYSTEM fresh;
      FAKE_NODE* node = fresh.root;
      for (const std::u16string& level : row.levels) node = fresh.AddNode(node, level, true);
      EFI_FILE_PROTOCOL* directory = fresh.OpenHandle(node);
      // Set once the tree and the handle are ready, so that the count begins with the call under
      // test.
      firmware.FailAllocationAfter(fail_at);
      CHAR16* path = nullptr;
      const EFI_STATUS status = BuildFullPathOfFileObject(directory, &path);
      EXPECT_EQ(fresh.OpenHandles(), 1u);
      if (status == EFI_SUCCESS) {  // no allocation was left to fail
        // Leaves no live block behind, which the LiveBlocks check of the next row relies on.
        PoolFree(path);
        break;
      }
      EXPECT_EQ(status, EFI_OUT_OF_RESOURCES);
      EXPECT_EQ(path, nullptr);
      EXPECT_EQ(firmware.LiveBlocks(), 0u);
    }
  }
}

TEST_F(FileOperationsTest, FullPathOpenFailures) {
  struct ROW {
    const char* name;
    EFI_STATUS dot_answer;
    EFI_STATUS status;
    const CHAR16* path;
  };
  // The walk first opens "." on the given directory. If that is not found, the directory is taken
  // for the root and the path is a single backslash, even though the node here is named "a". Any
  // other refusal, such as the second row's, is passed on.
  const ROW ROWS[] = {
      {"dot_not_found_gives_the_root", EFI_NOT_FOUND, EFI_SUCCESS, u"\\"},
      {"dot_refused", EFI_ACCESS_DENIED, EFI_ACCESS_DENIED, nullptr},
  };
  for (const ROW& row : ROWS) {
    SCOPED_TRACE(row.name);
    // Assigning to the same key replaces the answer of the row before, so failures need no
    // clearing here.
    files.failures["Open ."] = row.dot_answer;
    EFI_FILE_PROTOCOL* directory = files.OpenHandle(files.AddNode(files.root, u"a", true));
    CHAR16* path = nullptr;
    EXPECT_EQ(BuildFullPathOfFileObject(directory, &path), row.status);
    // A NULL can't be made into a string, so both sides turn it into the same marker text. One
    // comparison then covers the path and its absence.
    EXPECT_EQ(std::u16string(path != nullptr ? path : u"<NULL>"),
              row.path != nullptr ? row.path : u"<NULL>");
    PoolFree(path);
  }
  CHAR16* path = nullptr;
  EXPECT_EQ(BuildFullPathOfFileObject(nullptr, &path), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BuildFullPathOfFileObject(OpenFile(), nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace

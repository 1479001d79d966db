/*
 * Exercises the registry that ties open file handles to their paths, then the end-of-file check
 * made through a bound shell. The registry part runs tables of remember, forget and look-up steps,
 * with separate tests for copying, failed allocations and records left open at unload. The
 * end-of-file part binds a fake shell set up from a table row, then looks at the answer and at the
 * positions that were set. Registry state belongs to the library, not to a test object, so each
 * test relies on the fixture's unload to leave it empty.
 */
#include "support/command_registry/open_file_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/memory/pool.h"
#include "fixtures/command_library_fixture.h"

namespace {

// Gives NULL a visible text, so that EXPECT_EQ compares contents rather than addresses and no
// string is built from a null pointer.
std::u16string OrNull(const CHAR16* text) { return text != nullptr ? text : u"<NULL>"; }

// Stand-ins for open file objects; only their addresses matter to the registry.
EFI_FILE_PROTOCOL file_a{};
EFI_FILE_PROTOCOL file_b{};
SHELL_FILE_HANDLE A() { return &file_a; }
SHELL_FILE_HANDLE B() { return &file_b; }

class OpenFileRegistryTest : public CommandLibraryTest {};

TEST_F(OpenFileRegistryTest, FileObjectIsTheHandle) {
  EXPECT_EQ(FileObjectOfHandle(A()), &file_a);
  EXPECT_EQ(FileObjectOfHandle(nullptr), nullptr);
}

// One operation on the registry and what it must answer.
enum OPERATION { REMEMBER, FORGET, PATH_OF };
struct REGISTRY_STEP {
  OPERATION operation;
  SHELL_FILE_HANDLE (*handle)();
  const CHAR16* text;  // REMEMBER: the path given; PATH_OF: the path expected (NULL: none)
  BOOLEAN forgotten = FALSE;  // FORGET: the expected answer
};
struct REGISTRY_ROW {
  const char* name;
  std::vector<REGISTRY_STEP> steps;
};

class RegistrySequenceTest : public OpenFileRegistryTest,
                             public ::testing::WithParamInterface<REGISTRY_ROW> {};

// All steps of a row act on one registry, so each answer depends on the steps before it. With
// "old" and then "new" recorded for A, one FORGET uncovers "old" and a second leaves no path.
TEST_P(RegistrySequenceTest, NewestRecordOfAHandleIsFoundAndRemoved) {
  UINTN index = 0;
  for (const REGISTRY_STEP& step : GetParam().steps) {
    SCOPED_TRACE(index++);
    switch (step.operation) {
      case REMEMBER:
        EXPECT_EQ(RememberFileHandle(step.handle(), step.text), step.handle());
        break;
      case FORGET:
        EXPECT_EQ(ForgetFileHandle(step.handle()), step.forgotten);
        break;
      case PATH_OF:
        EXPECT_EQ(OrNull(PathOfFileHandle(step.handle())), OrNull(step.text));
        break;
    }
  }
}

const REGISTRY_ROW REGISTRY_ROWS[] = {
    {"remember_then_forget",
     {{REMEMBER, A, u"FS0:\\a.txt"}, {PATH_OF, A, u"FS0:\\a.txt"}, {FORGET, A, nullptr, TRUE},
      {PATH_OF, A, nullptr}, {FORGET, A, nullptr, FALSE}}},
    {"second_record_hides_the_first_until_forgotten",
     {{REMEMBER, A, u"old"}, {REMEMBER, A, u"new"}, {PATH_OF, A, u"new"},
      {FORGET, A, nullptr, TRUE}, {PATH_OF, A, u"old"}, {FORGET, A, nullptr, TRUE},
      {PATH_OF, A, nullptr}}},
    {"null_path_records_nothing",
     {{REMEMBER, A, nullptr}, {PATH_OF, A, nullptr}, {FORGET, A, nullptr, FALSE}}},
    {"handles_are_kept_apart",
     {{REMEMBER, A, u"a"}, {REMEMBER, B, u"b"}, {FORGET, A, nullptr, TRUE}, {PATH_OF, B, u"b"},
      {PATH_OF, A, nullptr}}},
    {"unknown_handle", {{PATH_OF, B, nullptr}, {FORGET, B, nullptr, FALSE}}},
};
INSTANTIATE_TEST_SUITE_P(Rows, RegistrySequenceTest, ::testing::ValuesIn(REGISTRY_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenFileRegistryTest, PathIsCopied) {
  CHAR16 path[] = u"FS0:\\x";
  RememberFileHandle(A(), path);
  // The caller's buffer changes after the call; a registry that kept the pointer would now answer
  // "?S0:\\x".
  path[0] = u'?';
  EXPECT_EQ(OrNull(PathOfFileHandle(A())), u"FS0:\\x");
}

TEST_F(OpenFileRegistryTest, OutOfMemoryRecordsNothing) {
  // The counts 0, 1 and 2 let that many allocations pass before one fails, so the failure strikes
  // at the first, second or third, and blocks already taken must be given back.
  for (UINTN successes = 0; successes < 3; ++successes) {
    firmware.FailAllocationAfter(successes);
    EXPECT_EQ(RememberFileHandle(A(), u"p"), nullptr) << successes;
    firmware.FailAllocationAfter(static_cast<UINTN>(-2));
    EXPECT_EQ(PathOfFileHandle(A()), nullptr);
    EXPECT_EQ(firmware.LiveBlocks(), 0u);
  }
}

TEST_F(OpenFileRegistryTest, UnloadFreesRecordsStillOpen) {
  RememberFileHandle(A(), u"a");
  RememberFileHandle(A(), u"a2");
  RememberFileHandle(B(), u"b");
  // TearDown unloads the library and checks that no block is left.
}

// ---- End of file through the bound shell -------------------------------------------------------

struct FAKE_FILE_SHELL {
  // The shell callbacks get no context argument, so they reach their object through this pointer.
  // Only one fake can be in use at a time.
  static inline FAKE_FILE_SHELL* current = nullptr;
  UINT64 position = 0;
  UINT64 size = 0;
  bool position_fails = false;
  bool info_fails = false;
  std::vector<std::uint64_t> positions_set;
  EFI_SHELL_PROTOCOL shell{};

  static EFI_STATUS EFIAPI GetFilePosition(SHELL_FILE_HANDLE, UINT64* position) {
    if (current->position_fails) return EFI_UNSUPPORTED;
    *position = current->position;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI SetFilePosition(SHELL_FILE_HANDLE, UINT64 position) {
    current->positions_set.push_back(position);
    current->position = position;
    return EFI_SUCCESS;
  }
  static EFI_FILE_INFO* EFIAPI GetFileInfo(SHELL_FILE_HANDLE) {
    if (current->info_fails) return nullptr;
    // The information block passes to the caller, who has to free it to the pool.
    auto* info = static_cast<EFI_FILE_INFO*>(PoolAllocateZeroed(sizeof(EFI_FILE_INFO)));
    info->Size = sizeof(EFI_FILE_INFO);
    info->FileSize = current->size;
    return info;
  }
  FAKE_FILE_SHELL() {
    current = this;
    shell.GetFilePosition = GetFilePosition;
    shell.SetFilePosition = SetFilePosition;
    shell.GetFileInfo = GetFileInfo;
  }
  ~FAKE_FILE_SHELL() { current = nullptr; }
};

struct END_ROW {
  const char* name;
  UINT64 position, size;
  bool position_fails, info_fails;
  BOOLEAN expected;
  std::vector<std::uint64_t> positions_set;
};

class AtEndOfFileTest : public OpenFileRegistryTest,
                        public ::testing::WithParamInterface<END_ROW> {};

TEST_P(AtEndOfFileTest, ComparesPositionWithSizeAndKeepsPosition) {
  const END_ROW& row = GetParam();
  FAKE_FILE_SHELL fake;
  fake.position = row.position;
  fake.size = row.size;
  fake.position_fails = row.position_fails;
  fake.info_fails = row.info_fails;
  // The binding points to a local object, so it is undone before the test returns; the checks
  // between are EXPECT, which do not leave the function early.
  BoundShell = &fake.shell;
  EXPECT_EQ(AtEndOfFile(A()), row.expected);
  EXPECT_EQ(fake.position, row.position);
  EXPECT_EQ(fake.positions_set, row.positions_set);
  BoundShell = nullptr;
}

// The last list holds the exact calls that set a position. At position 119 of 120 the answer is
// FALSE and 119 is set once; with no file information the answer is also FALSE, yet the position
// is still set back.
const END_ROW END_ROWS[] = {
    {"at_size", 120, 120, false, false, TRUE, {120}},
    {"before_size", 119, 120, false, false, FALSE, {119}},
    {"empty_file", 0, 0, false, false, TRUE, {0}},
    {"no_information", 120, 120, false, true, FALSE, {120}},
    // Setting an unknown position "back" would rewind the reader to the start of its file.
    {"position_unknown_is_not_touched", 77, 77, true, false, FALSE, {}},
};
INSTANTIATE_TEST_SUITE_P(Rows, AtEndOfFileTest, ::testing::ValuesIn(END_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

// Binding nothing must give FALSE, not a call through a null pointer.
TEST_F(OpenFileRegistryTest, AtEndOfFileWithoutBoundShell) {
  EXPECT_FALSE(AtEndOfFile(A()));
}

}  // namespace

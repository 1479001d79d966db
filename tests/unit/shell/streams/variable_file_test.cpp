/*
 * Runs the file object that OpenVariableAsFile puts in front of an environment variable against a
 * fake variable store: appends, reads, positions, information, close, delete and lack of memory.
 * The table-driven tests empty the store for each row, seed it if the row asks for a value, open
 * the file and act through its members, then compare the answers or the stored bytes. Text is
 * UTF-16, so the characters used here take two bytes each, while sizes and positions count bytes.
 * The object itself is allocated, so each one that opens is ended by Close or Delete.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Application/Shell/environment/shell_variables.h"
#include "Application/Shell/streams/stream_files.h"
#include "fakes/fake_variables.h"
#include "fixtures/pool_checked_fixture.h"
#include "fixtures/stream_file_helpers.h"

using namespace std::string_literals;

namespace {

constexpr UINT32 VOLATILE = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 NON_VOLATILE = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
// SetPosition takes this value as a request for the end, not as an offset. After it, GetPosition
// must give the real end, 8 for the four characters of ABC, and not this number.
constexpr UINT64 END_OF_FILE = 0xFFFFFFFFFFFFFFFFULL;

class VariableFileTest : public PoolCheckedTest {
 protected:
  // Goes straight to the store and not through a file object, so a test can start from bytes that
  // no append would leave, such as an odd size. The iterator pair carries embedded NULs along.
  void Seed(const std::u16string& name, UINT32 attributes, const std::string& bytes) {
    store.SeedBytes(name, EnvironmentVariableGuid, attributes,
                    std::vector<UINT8>(bytes.begin(), bytes.end()));
  }
  // The stored bytes, or "<absent>".
  std::string StoredBytes(const std::u16string& name) {
    const FakeVariableStore::VARIABLE* variable = store.Find(name, EnvironmentVariableGuid);
    // A marker instead of an empty string keeps a missing variable apart from one that holds no
    // bytes.
    if (variable == nullptr) return "<absent>";
    return std::string(variable->data.begin(), variable->data.end());
  }
  UINT32 StoredAttributes(const std::u16string& name) {
    const FakeVariableStore::VARIABLE* variable = store.Find(name, EnvironmentVariableGuid);
    // 0 stands for a missing variable, which is what the row for the name that is not created
    // expects.
    return variable == nullptr ? 0 : variable->attributes;
  }

  FakeVariableStore store{firmware};
};

// The value before (absent when seed is NULL), the writes, and the value after.
struct WRITE_ROW {
  const char* name;
  std::u16string variable;
  // A pointer, so that a row can tell "no variable" (NULL) from a variable with some given
  // content.
  const std::string* seed;
  UINT32 seed_attributes;
  std::vector<std::string> writes;
  EFI_STATUS status;  // of the last write
  std::string stored;
  UINT32 stored_attributes;
};

// The s suffix matters in these constants: a plain literal would be cut at its first NUL when made
// into a std::string. TEXT_X is the four bytes 'x', 0, 0, 0: one character and its terminator.
const std::string TEXT_X = BytesOf(u"x") + "\0\0"s;
const std::string ONLY_NULS = "\0\0\0\0"s;
// Three bytes: a whole 'a' and only the low half of 'b'. The append must complete that half with a
// zero byte, so that adding "c" gives "abc" and a terminator, 8 bytes in all, instead of shifting
// every later character by one byte.
const std::string ODD_SIZE = "a\0b"s;
const std::string CWD = BytesOf(u"fs0:\\") + "\0\0"s;

// The rows point to the constants above and also copy some of them into stored, so those constants
// must be defined earlier in this file to be initialized in time. Two rows traced: "x" plus "yz"
// drops the old terminator and stores "xyz" with a new one, 8 bytes; "x" plus 'y', NUL, 'z' stores
// "xy" with a terminator, 6 bytes, and the 'z' is lost.
const WRITE_ROW WRITES[] = {
    {"an append continues behind the stored terminator", u"v", &TEXT_X, VOLATILE,
     {BytesOf(u"yz")}, EFI_SUCCESS, BytesOf(u"xyz") + "\0\0"s, VOLATILE},
    {"the first write to a missing variable stores exactly its bytes", u"v", nullptr, 0,
     {BytesOf(u"hi")}, EFI_SUCCESS, BytesOf(u"hi"), VOLATILE},
    {"the next write then adds the terminator", u"v", nullptr, 0,
     {BytesOf(u"hi"), BytesOf(u"!")}, EFI_SUCCESS, BytesOf(u"hi!") + "\0\0"s, VOLATILE},
    {"a value of NULs only counts as empty", u"v", &ONLY_NULS, VOLATILE,
     {BytesOf(u"ab")}, EFI_SUCCESS, BytesOf(u"ab") + "\0\0"s, VOLATILE},
    {"a NUL inside the written bytes ends the stored value", u"v", &TEXT_X, VOLATILE,
     {BytesOf(u"y\0z"s)}, EFI_SUCCESS, BytesOf(u"xy") + "\0\0"s, VOLATILE},
    {"a non-volatile variable stays so, its text continuing behind its last character", u"v",
     &TEXT_X, NON_VOLATILE, {BytesOf(u"yz")}, EFI_SUCCESS, BytesOf(u"xyz") + "\0\0"s,
     NON_VOLATILE},
    {"an odd stored size ends in a whole character", u"v", &ODD_SIZE, VOLATILE,
     {BytesOf(u"c")}, EFI_SUCCESS, BytesOf(u"abc") + "\0\0"s, VOLATILE},
    {"a write of no bytes changes nothing", u"v", &TEXT_X, VOLATILE, {""}, EFI_SUCCESS,
     TEXT_X, VOLATILE},
    {"a read-only variable is not written", u"Cwd", &CWD, VOLATILE, {BytesOf(u"x")},
     EFI_WRITE_PROTECTED, CWD, VOLATILE},
    {"a read-only name is not created either", u"LASTERROR", nullptr, 0, {BytesOf(u"0")},
     EFI_WRITE_PROTECTED, "<absent>", 0},
};

TEST_F(VariableFileTest, WritesAppendText) {
  for (const WRITE_ROW& row : WRITES) {
    SCOPED_TRACE(row.name);
    // Many rows use the name "v", so a value left by the row before would turn a first write into
    // an append.
    store.variables.clear();
    if (row.seed != nullptr) Seed(row.variable, row.seed_attributes, *row.seed);
    EFI_FILE_PROTOCOL* file = OpenVariableAsFile(row.variable.c_str());
    ASSERT_NE(file, nullptr);
    EFI_STATUS status = EFI_SUCCESS;
    for (const std::string& bytes : row.writes) {
      // Starts at 0, which differs from the size of every non-empty write. The check below holds
      // for refused writes too: a read-only variable answers EFI_WRITE_PROTECTED but the count is
      // still the one given.
      UINTN size_after = 0;
      // Overwritten by each write, so after the loop it holds the status of the last one, the only
      // one a row states.
      status = WriteBytes(file, bytes, &size_after);
      EXPECT_EQ(size_after, bytes.size()) << "the byte count stays as given";
    }
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(StoredBytes(row.variable), row.stored);
    EXPECT_EQ(StoredAttributes(row.variable), row.stored_attributes);
    EXPECT_EQ(file->Close(file), EFI_SUCCESS);
  }
}

TEST_F(VariableFileTest, MakingTheFileNeitherCreatesNorChangesTheVariable) {
  EFI_FILE_PROTOCOL* file = OpenVariableAsFile(u"v");
  ASSERT_NE(file, nullptr);
  // Checked before Close, so a store call made by opening can't be confused with one made by
  // closing.
  EXPECT_TRUE(store.set_calls.empty());
  EXPECT_EQ(file->Close(file), EFI_SUCCESS);
  EXPECT_EQ(StoredBytes(u"v"), "<absent>");
  EXPECT_EQ(OpenVariableAsFile(nullptr), nullptr);
}

TEST_F(VariableFileTest, AFailingStoreIsReported) {
  Seed(u"v", VOLATILE, TEXT_X);
  // Set after seeding, so the failure meets an append to a value that exists. The write must hand
  // back the store's own status, and Close must still succeed afterwards.
  store.create_failure = EFI_OUT_OF_RESOURCES;
  EFI_FILE_PROTOCOL* file = OpenVariableAsFile(u"v");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(WriteText(file, u"yz"), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(file->Close(file), EFI_SUCCESS);
}

// One step of reading and what it must give.
enum READ_KIND { READ, SET_POSITION, GET_POSITION };
// The defaults let a position step be written with two values, as in {SET_POSITION, 0}, while a
// read spells out all five.
struct READ_STEP {
  READ_KIND kind;
  UINT64 number;  // READ: the size offered; SET_POSITION, GET_POSITION: the position
  EFI_STATUS status = EFI_SUCCESS;
  std::string bytes = "";  // READ: the bytes delivered
  UINTN count = 0;         // READ: the byte count after the call
};
struct READ_ROW {
  const char* name;
  const std::string* seed;  // NULL: the variable is absent
  std::vector<READ_STEP> steps;
};

const std::string ABC = BytesOf(u"abc") + "\0\0"s;
const std::string RAW_HI = BytesOf(u"hi");

// ABC is three characters and a terminator, so 8 bytes, and the terminator is delivered like any
// other character. The count has three outcomes: the bytes delivered on success, the size needed
// with EFI_BUFFER_TOO_SMALL, and the offered size left alone with EFI_NOT_FOUND. In the small
// reads, two reads of 2 bytes reach position 4, and the offer of 100 then gets the remaining 4
// bytes, 'c' and the terminator.
const READ_ROW READS[] = {
    {"a read gives the whole value, then the end",
     &ABC,
     {{READ, 100, EFI_SUCCESS, ABC, 8}, {READ, 100, EFI_SUCCESS, "", 0}, {GET_POSITION, 8}}},
    {"rewinding reads the whole value again",
     &ABC,
     {{READ, 100, EFI_SUCCESS, ABC, 8}, {SET_POSITION, 0}, {READ, 100, EFI_SUCCESS, ABC, 8}}},
    {"a size-0 read learns the size and moves nothing",
     &ABC,
     {{READ, 0, EFI_BUFFER_TOO_SMALL, "", 8},
      {GET_POSITION, 0},
      {READ, 100, EFI_SUCCESS, ABC, 8}}},
    {"a size-0 read at the end succeeds with nothing",
     &ABC,
     {{SET_POSITION, END_OF_FILE}, {GET_POSITION, 8}, {READ, 0, EFI_SUCCESS, "", 0}}},
    {"small reads deliver one character each",
     &ABC,
     {{READ, 2, EFI_SUCCESS, "a\0"s, 2},
      {READ, 2, EFI_SUCCESS, "b\0"s, 2},
      {GET_POSITION, 4},
      {READ, 100, EFI_SUCCESS, "c\0\0\0"s, 4}}},
    {"stored bytes without a terminator are delivered exactly",
     &RAW_HI,
     {{READ, 100, EFI_SUCCESS, RAW_HI, 4}}},
    {"a position past the end reads nothing",
     &ABC,
     {{SET_POSITION, 50}, {GET_POSITION, 50}, {READ, 10, EFI_SUCCESS, "", 0}}},
    {"a missing variable is not found",
     nullptr,
     {{READ, 100, EFI_NOT_FOUND, "", 100}, {READ, 0, EFI_NOT_FOUND, "", 0}}},
};

TEST_F(VariableFileTest, ReadsDeliverTheValueFromAPosition) {
  for (const READ_ROW& row : READS) {
    SCOPED_TRACE(row.name);
    store.variables.clear();
    if (row.seed != nullptr) Seed(u"v", VOLATILE, *row.seed);
    EFI_FILE_PROTOCOL* file = OpenVariableAsFile(u"v");
    ASSERT_NE(file, nullptr);
    // The steps of a row share one file object, so each starts from the position the step before
    // left behind.
    for (const READ_STEP& step : row.steps) {
      switch (step.kind) {
        case READ: {
          EFI_STATUS status;
          UINTN count = 0;
          // The read fills status and count as well, so the two checks after it must stay behind
          // this call.
          EXPECT_EQ(ReadBytes(file, static_cast<UINTN>(step.number), &status, &count),
                    step.bytes);
          EXPECT_EQ(status, step.status);
          EXPECT_EQ(count, step.count);
          break;
        }
        case SET_POSITION:
          EXPECT_EQ(file->SetPosition(file, step.number), EFI_SUCCESS);
          break;
        case GET_POSITION: {
          // No step expects this value, so a GetPosition that succeeds without storing a position
          // would be noticed.
          UINT64 position = 12345;
          EXPECT_EQ(file->GetPosition(file, &position), EFI_SUCCESS);
          EXPECT_EQ(position, step.number);
          break;
        }
      }
    }
    EXPECT_EQ(file->Close(file), EFI_SUCCESS);
    // Reading and moving the position must leave the variable alone, and must not create a missing
    // one.
    EXPECT_EQ(StoredBytes(u"v"), row.seed != nullptr ? *row.seed : "<absent>");
  }
}

TEST_F(VariableFileTest, InformationGivesTheValueSizeAndTheName) {
  struct ROW {
    const char* name;
    const std::string* seed;
    UINT64 file_size;
  };
  const ROW rows[] = {{"a stored value", &ABC, 8}, {"a missing variable", nullptr, 0}};
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    store.variables.clear();
    if (row.seed != nullptr) Seed(u"name", VOLATILE, *row.seed);
    EFI_FILE_PROTOCOL* file = OpenVariableAsFile(u"name");
    ASSERT_NE(file, nullptr);
    // The name is counted with its terminator: five characters, 10 bytes, on top of the fixed part
    // of the record.
    const UINTN needed = SIZE_OF_EFI_FILE_INFO + sizeof(u"name");
    // Size 0 with no buffer is the usual way to ask for the size. The call writes the needed size
    // back, and the second GetInfo below offers exactly that many bytes, so it also shows that the
    // reported size is enough.
    UINTN size = 0;
    EXPECT_EQ(file->GetInfo(file, &EFI_FILE_INFO_ID, &size, nullptr), EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, needed);
    // The record is read through a cast and holds 64-bit fields, hence the alignment.
    alignas(8) unsigned char buffer[256];
    // A non-zero pattern, so a field that GetInfo leaves unset can't pass as the 0 expected for
    // Attribute or for the size of a missing variable.
    std::memset(buffer, 0xEE, sizeof(buffer));
    auto* info = reinterpret_cast<EFI_FILE_INFO*>(buffer);
    EXPECT_EQ(file->GetInfo(file, &EFI_FILE_INFO_ID, &size, info), EFI_SUCCESS);
    EXPECT_EQ(info->Size, needed);
    EXPECT_EQ(info->FileSize, row.file_size);
    EXPECT_EQ(info->Attribute, 0u);
    EXPECT_EQ(std::u16string(info->FileName), u"name");
    // Offers the whole buffer again, so the refusal can only come from the kind of information
    // asked for and not from a lack of room.
    size = sizeof(buffer);
    EXPECT_EQ(file->GetInfo(file, &EFI_FILE_SYSTEM_INFO_ID, &size, info), EFI_UNSUPPORTED);
    EXPECT_EQ(file->Close(file), EFI_SUCCESS);
  }
}

TEST_F(VariableFileTest, RefusesOpenAndSetInfo) {
  EFI_FILE_PROTOCOL* file = OpenVariableAsFile(u"v");
  ASSERT_NE(file, nullptr);
  // Starts as a non-null pointer, so the NULL check proves that the refused Open cleared its
  // output.
  EFI_FILE_PROTOCOL* opened = file;
  EXPECT_EQ(file->Open(file, &opened, u"x", EFI_FILE_MODE_READ, 0), EFI_NOT_FOUND);
  EXPECT_EQ(opened, nullptr);
  char info[100] = {};
  EXPECT_EQ(file->SetInfo(file, &EFI_FILE_INFO_ID, sizeof(info), info), EFI_UNSUPPORTED);
  EXPECT_EQ(file->Flush(file), EFI_SUCCESS);
  EXPECT_EQ(file->Revision, EFI_FILE_PROTOCOL_REVISION);
  EXPECT_EQ(file->Close(file), EFI_SUCCESS);
}

TEST_F(VariableFileTest, CloseKeepsTheVariableAndDeleteRemovesIt) {
  struct ROW {
    const char* name;
    std::u16string variable;
    bool seeded;
    bool use_delete;
    EFI_STATUS status;
    bool kept;
  };
  // The read-only row spells the name "cwd" while the write table above uses "Cwd": the protection
  // has to hold whatever the case of the letters.
  const ROW rows[] = {
      {"Close keeps it", u"v", true, false, EFI_SUCCESS, true},
      {"Delete removes it", u"v", true, true, EFI_SUCCESS, false},
      {"Delete of a missing variable succeeds", u"v", false, true, EFI_SUCCESS, false},
      {"Delete keeps a read-only variable", u"cwd", true, true, EFI_WARN_DELETE_FAILURE, true},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    store.variables.clear();
    if (row.seeded) Seed(row.variable, VOLATILE, ABC);
    EFI_FILE_PROTOCOL* file = OpenVariableAsFile(row.variable.c_str());
    ASSERT_NE(file, nullptr);
    // Delete ends the file object just as Close does, also when it answers
    // EFI_WARN_DELETE_FAILURE, so a row makes one of the two calls and never both. That status is
    // a warning, not an error: the object is gone but the variable stays.
    EXPECT_EQ(row.use_delete ? file->Delete(file) : file->Close(file), row.status);
    EXPECT_EQ(StoredBytes(row.variable), row.kept ? ABC : "<absent>");
  }
}

TEST_F(VariableFileTest, NoMemoryForTheObjectGivesNull) {
  // Lets no further allocation succeed, so the first one made by the open fails.
  firmware.FailAllocationAfter(0);
  EXPECT_EQ(OpenVariableAsFile(u"v"), nullptr);
}

// Whichever allocation of an append or a read fails, the call reports it and the variable and
// the read position stay as they were.
TEST_F(VariableFileTest, NoMemoryLeavesVariableAndPositionUnchanged) {
  Seed(u"v", VOLATILE, TEXT_X);
  EFI_FILE_PROTOCOL* file = OpenVariableAsFile(u"v");
  ASSERT_NE(file, nullptr);
  UINTN failures = 0;
  // Each round lets one more allocation succeed before the failure. The loop ends with the first
  // write that gets through, so it covers every allocation of an append without knowing how many
  // there are.
  for (UINTN successes = 0;; ++successes) {
    firmware.FailAllocationAfter(successes);
    EFI_STATUS status = WriteText(file, u"yz");
    // Switched off as soon as the write returns, so the failure can't reach the steps after it.
    firmware.StopFailingAllocations();
    if (status != EFI_OUT_OF_RESOURCES) {
      EXPECT_EQ(status, EFI_SUCCESS);
      break;
    }
    ++failures;
    // This also keeps the rounds comparable: each retry appends to the same "x".
    EXPECT_EQ(StoredBytes(u"v"), TEXT_X);
  }
  EXPECT_GE(failures, 2u) << "both the read of the value and the new text allocate";
  // Just one append took effect. Had a failed round stored its text, "yz" would appear more than
  // once.
  EXPECT_EQ(StoredBytes(u"v"), BytesOf(u"xyz") + "\0\0"s);

  firmware.FailAllocationAfter(0);
  EFI_STATUS status;
  EXPECT_EQ(ReadBytes(file, 100, &status), "");
  EXPECT_EQ(status, EFI_OUT_OF_RESOURCES);
  // Preset to 1 so that the 0 below must come from GetPosition. It shows that neither the append
  // nor the failed read moved the read position.
  UINT64 position = 1;
  EXPECT_EQ(file->GetPosition(file, &position), EFI_SUCCESS);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(file->Close(file), EFI_SUCCESS);
}

}  // namespace

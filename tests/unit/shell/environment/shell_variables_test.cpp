/*
 * Checks the shell's environment variable functions against a fake variable store instead of real
 * firmware. A typical test seeds the store, calls a function such as SetEnv, GetEnv or
 * SnapshotVariables, and then inspects both the result and what the store now holds. Tests with a
 * table of rows clear or reseed the store for each row, because the store belongs to the fixture
 * and would otherwise carry variables from one row to the next. Texts from GetEnv stay allocated
 * until FreeDeferredBuffers runs, while copies and snapshots are released by the test that asked
 * for them.
 */
#include "Application/Shell/environment/shell_variables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Application/Shell/session/deferred_frees.h"
#include "Application/Shell/environment/shell_aliases.h"
#include "kit/memory/pool.h"
#include "fixtures/command_library_fixture.h"
#include "fakes/fake_variables.h"

namespace {

constexpr UINT32 VOLATILE = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 NON_VOLATILE = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
// Runtime access is the one bit that separates this from NON_VOLATILE. Reads, listings and
// snapshots are expected to pass over a variable that carries it, even under the shell's own GUID.
constexpr UINT32 PLANTED = NON_VOLATILE | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr EFI_GUID OTHER_VENDOR = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};

// Makes a UTF-16 text printable in a failure message. A NUL turns into '|', so the separators of a
// name block stay visible and still take part in a comparison; characters outside ASCII become
// '?', so two different ones compare equal here.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c == 0 ? '|' : (c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// A NUL-separated block read up to and including its first empty entry: "path|cwd||".
std::u16string NameBlock(const CHAR16* block) {
  std::u16string out;
  // The loop has no bound of its own: the block must contain an empty entry, or the read runs past
  // its end.
  for (const CHAR16* at = block;; ++at) {
    out += *at;
    // Two NULs in a row end the block, and so does a NUL in first position. Testing at == block
    // first keeps at[-1] from reading in front of the block when the list is empty.
    if (*at == 0 && (at == block || at[-1] == 0)) return out;
  }
}

class ShellVariablesTest : public CommandLibraryTest {
 protected:
  void TearDown() override {
    // Texts handed out by GetEnv are still queued when a test ends, so the queue is emptied before
    // the base fixture tears down.
    FreeDeferredBuffers();
    CommandLibraryTest::TearDown();
  }
  std::vector<UINT32> AttributesOfSetCalls() const {
    std::vector<UINT32> attributes;
    for (const auto& call : store.set_calls) attributes.push_back(call.attributes);
    return attributes;
  }

  // Members are built after the base class, so the inherited firmware already exists when the
  // store is attached to it.
  FakeVariableStore store{firmware};
};

TEST_F(ShellVariablesTest, SetEnvStoresTheTextWithItsTerminator) {
  struct Row {
    const char* name;
    const CHAR16* value;
    BOOLEAN is_volatile;
    UINT32 attributes;
  };
  const Row ROWS[] = {
      {"volatile", u"fs0:\\efi", TRUE, VOLATILE},
      {"non_volatile", u"fs0:\\efi", FALSE, NON_VOLATILE},
      {"one_character", u"x", TRUE, VOLATILE},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    store.variables.clear();
    ASSERT_EQ(SetEnv(u"path", row.value, row.is_volatile), EFI_SUCCESS);
    const auto* variable = store.Find(u"path", EnvironmentVariableGuid);
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->attributes, row.attributes);
    // The size is in bytes and counts the terminator: "fs0:\efi" has 8 characters, so (8 + 1) * 2
    // = 18 bytes, and "x" takes 4.
    EXPECT_EQ(variable->data.size(), (std::u16string(row.value).size() + 1) * 2);
    EXPECT_EQ(store.TextOf(u"path", EnvironmentVariableGuid), row.value);
    EXPECT_EQ(std::u16string(GetEnv(u"path")), row.value);
  }
}

// Firmware refuses to rewrite a variable with other attributes; deleting first (with attributes
// 0, which every firmware accepts) makes the exchange work.
TEST_F(ShellVariablesTest, EveryWriteDeletesFirstSoVolatilityCanChange) {
  struct Row {
    const char* name;
    UINT32 stored;
    BOOLEAN is_volatile;
    UINT32 expected;
  };
  const Row ROWS[] = {
      {"non_volatile_to_volatile", NON_VOLATILE, TRUE, VOLATILE},
      {"volatile_to_non_volatile", VOLATILE, FALSE, NON_VOLATILE},
      {"volatile_stays_volatile", VOLATILE, TRUE, VOLATILE},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    store.variables.clear();
    store.SeedText(u"path", EnvironmentVariableGuid, row.stored, u"old");
    // The record of calls outlives store.variables.clear(), so without this the count below would
    // include the two calls of the previous row.
    store.set_calls.clear();
    ASSERT_EQ(SetEnv(u"path", u"new", row.is_volatile), EFI_SUCCESS);
    EXPECT_EQ(store.Find(u"path", EnvironmentVariableGuid)->attributes, row.expected);
    EXPECT_EQ(store.TextOf(u"path", EnvironmentVariableGuid), u"new");
    // Exactly two calls even when the volatility stays the same: the delete is unconditional and
    // does not depend on what is stored. Their order matters too, with the empty write at index 0
    // and the real one at index 1.
    ASSERT_EQ(store.set_calls.size(), 2u);
    EXPECT_EQ(store.set_calls[0].size, 0u);
    EXPECT_EQ(store.set_calls[0].attributes, 0u);
    EXPECT_EQ(store.set_calls[1].attributes, row.expected);
  }
}

TEST_F(ShellVariablesTest, AFailedCreateLeavesTheVariableDeletedAndIsReported) {
  store.SeedText(u"path", EnvironmentVariableGuid, NON_VOLATILE, u"fs0:\\");
  store.capacity_bytes = 20;  // room for nothing but what is stored
  // The new value needs (19 + 1) * 2 = 40 bytes, so it cannot fit into 20 even after the delete
  // has freed the old one. The old value is not put back, so a caller that sees this error has
  // lost the variable.
  EXPECT_EQ(SetEnv(u"path", u"a much longer value", FALSE), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(store.Find(u"path", EnvironmentVariableGuid), nullptr);
}

TEST_F(ShellVariablesTest, SetEnvRefusesTheReadOnlyNamesInAnyCase) {
  const CHAR16* const READ_ONLY[] = {
      u"cwd",      u"CWD",       u"Cwd",          u"Lasterror",        u"LASTERROR",
      u"lastError", u"profiles", u"PROFILES",     u"uefishellsupport", u"UefiShellSupport",
      u"uefishellversion", u"UEFISHELLVERSION", u"uefiversion", u"UefiVersion",
  };
  for (const CHAR16* name : READ_ONLY) {
    SCOPED_TRACE(Narrow(name));
    EXPECT_TRUE(IsReadOnlyVariableName(name));
    EXPECT_EQ(SetEnv(name, u"x", TRUE), EFI_INVALID_PARAMETER);
    // An empty value normally means delete, so the name has to be checked before the value is
    // looked at.
    EXPECT_EQ(SetEnv(name, u"", TRUE), EFI_INVALID_PARAMETER);  // no delete either
  }
  // The refusal happens before the store is reached: 14 names with two attempts each have produced
  // no call, not even the delete that comes first in an ordinary write.
  EXPECT_TRUE(store.set_calls.empty());
  // Names that only resemble them are ordinary.
  for (const CHAR16* name : {u"cwd2", u"Lasterrors", u"uefi", u"path"}) {
    SCOPED_TRACE(Narrow(name));
    // The whole name has to match. A longer name that starts with a read-only one, or a shorter
    // one such as "uefi", can be written.
    EXPECT_FALSE(IsReadOnlyVariableName(name));
    EXPECT_EQ(SetEnv(name, u"x", TRUE), EFI_SUCCESS);
  }
  EXPECT_EQ(SetEnv(nullptr, u"x", TRUE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SetEnv(u"", u"x", TRUE), EFI_INVALID_PARAMETER);
  // A null name counts as not read-only here, so SetEnv's refusal of null above cannot come from
  // this check alone.
  EXPECT_FALSE(IsReadOnlyVariableName(nullptr));
}

TEST_F(ShellVariablesTest, StoreEnvVariableWritesTheReadOnlyNames) {
  // Same name that SetEnv refuses: StoreEnvVariable is the path without the read-only check, which
  // lets the shell maintain these variables itself.
  ASSERT_EQ(StoreEnvVariable(u"cwd", u"FS0:\\efi\\", TRUE), EFI_SUCCESS);
  EXPECT_EQ(store.TextOf(u"cwd", EnvironmentVariableGuid), u"FS0:\\efi\\");
  EXPECT_EQ(store.Find(u"cwd", EnvironmentVariableGuid)->attributes, VOLATILE);
  // The shell empties "cwd" at teardown the same way.
  EXPECT_EQ(StoreEnvVariable(u"cwd", u"", TRUE), EFI_SUCCESS);
  EXPECT_EQ(store.Find(u"cwd", EnvironmentVariableGuid), nullptr);
}

TEST_F(ShellVariablesTest, AnEmptyValueDeletes) {
  struct Row {
    const char* name;
    bool exists;
    UINT32 stored;
    const CHAR16* value;
    BOOLEAN is_volatile;
    EFI_STATUS status;
  };
  const Row ROWS[] = {
      {"empty_text", true, VOLATILE, u"", TRUE, EFI_SUCCESS},
      {"null_value", true, VOLATILE, nullptr, TRUE, EFI_SUCCESS},
      // A delete asked for as volatile still removes a non-volatile variable.
      {"non_volatile_variable", true, NON_VOLATILE, u"", TRUE, EFI_SUCCESS},
      {"absent_variable", false, VOLATILE, u"", FALSE, EFI_NOT_FOUND},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    store.variables.clear();
    // A bystander under the same GUID, to show that the delete takes only the named variable.
    store.SeedText(u"other", EnvironmentVariableGuid, VOLATILE, u"stays");
    if (row.exists) store.SeedText(u"x", EnvironmentVariableGuid, row.stored, u"1");
    store.set_calls.clear();
    EXPECT_EQ(SetEnv(u"x", row.value, row.is_volatile), row.status);
    EXPECT_EQ(store.Find(u"x", EnvironmentVariableGuid), nullptr);
    EXPECT_EQ(store.TextOf(u"other", EnvironmentVariableGuid), u"stays");
    // One call means the delete is not followed by a write. The absent variable reaches the store
    // as well, and the EFI_NOT_FOUND answer comes back to the caller instead of being turned into
    // success.
    EXPECT_EQ(store.set_calls.size(), 1u);
  }
}

TEST_F(ShellVariablesTest, GetEnvReadsTerminatedTextsOrNothing) {
  struct Row {
    const char* name;
    const EFI_GUID* guid;
    UINT32 attributes;
    std::vector<UINT8> data;
    const CHAR16* expected;  // NULL: GetEnv answers NULL
  };
  // Data is given as little-endian bytes, so {'o', 0} is one character. In the odd_size row the
  // last character has only its low byte; the missing high byte has to read as zero for the result
  // to be "ab".
  const Row ROWS[] = {
      {"text", &EnvironmentVariableGuid, VOLATILE, {'o', 0, 'k', 0, 0, 0}, u"ok"},
      // A variable file stores raw bytes: the copy is still terminated.
      {"no_terminator", &EnvironmentVariableGuid, NON_VOLATILE, {'a', 0, 'b', 0}, u"ab"},
      {"odd_size", &EnvironmentVariableGuid, VOLATILE, {'a', 0, 'b'}, u"ab"},
      {"other_guid", &OTHER_VENDOR, VOLATILE, {'o', 0, 0, 0}, nullptr},
      // Runtime access means an operating system could have planted it.
      {"runtime_access", &EnvironmentVariableGuid, PLANTED, {'o', 0, 0, 0}, nullptr},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    store.variables.clear();
    store.SeedBytes(u"x", *row.guid, row.attributes, row.data);
    const CHAR16* value = GetEnv(u"x");
    if (row.expected == nullptr) {
      EXPECT_EQ(value, nullptr);
      // The caller-owned read applies the same filter as GetEnv, so the two cannot disagree about
      // which variables exist.
      EXPECT_EQ(CopyShellVariable(u"x"), nullptr);
      continue;
    }
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::u16string(value), row.expected);
    CHAR16* own = CopyShellVariable(u"x");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(std::u16string(own), row.expected);
    // Only the copy is freed here. The pointer from GetEnv belongs to the deferred queue, and
    // freeing it as well would release it twice.
    PoolFree(own);
  }
  EXPECT_EQ(GetEnv(u"absent"), nullptr);
}

TEST_F(ShellVariablesTest, GetEnvTextsLiveUntilTheNextPrompt) {
  store.SeedText(u"path", EnvironmentVariableGuid, VOLATILE, u"fs0:\\");
  // Counted after seeding, so that only the reads below can move the number.
  const UINTN before = firmware.LiveBlocks();
  const CHAR16* first = GetEnv(u"path");
  const CHAR16* names = GetEnv(nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(std::u16string(first), u"fs0:\\");
  EXPECT_GT(firmware.LiveBlocks(), before);
  // Ends the life of both first and names; neither may be read after this line.
  FreeDeferredBuffers();
  EXPECT_EQ(firmware.LiveBlocks(), before);
  // Caller-owned reads queue nothing.
  PoolFree(CopyShellVariable(u"path"));
  // If either of these calls had queued its buffer as GetEnv does, PoolFree would release a block
  // that the queue still refers to.
  PoolFree(ListShellVariableNames());
  EXPECT_EQ(firmware.LiveBlocks(), before);
}

TEST_F(ShellVariablesTest, GetEnvWithoutANameListsTheShellVariablesInStoreOrder) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::u16string, const EFI_GUID*>> seeds;
    // Built with an explicit length, because construction from a plain literal would stop at the
    // first NUL and keep only "path". After the last name come its own terminator and two more
    // NULs: 4 + 1 + 3 + 1 + 2 = 11 characters for "path" and "cwd". With no names the block is
    // just two NULs.
    std::u16string expected;
  };
  const Row ROWS[] = {
      {"two", {{u"path", &EnvironmentVariableGuid}, {u"cwd", &EnvironmentVariableGuid}},
       std::u16string(u"path\0cwd\0\0\0", 11)},
      {"store_order", {{u"cwd", &EnvironmentVariableGuid}, {u"path", &EnvironmentVariableGuid}},
       std::u16string(u"cwd\0path\0\0\0", 11)},
      {"others_left_out",
       {{u"md", &AliasVariableGuid}, {u"path", &EnvironmentVariableGuid},
        {u"Boot0000", &OTHER_VENDOR}},
       std::u16string(u"path\0\0\0", 7)},
      {"none", {{u"md", &AliasVariableGuid}}, std::u16string(u"\0\0", 2)},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    store.variables.clear();
    for (const auto& seed : row.seeds) store.SeedText(seed.first, *seed.second, VOLATILE, u"v");
    const CHAR16* names = GetEnv(nullptr);
    ASSERT_NE(names, nullptr);
    // Copies by the expected length rather than up to a terminator, so the closing NULs are
    // compared too. This relies on the block being at least that long.
    std::u16string block(names, row.expected.size());
    EXPECT_EQ(Narrow(block), Narrow(row.expected));
  }
}

// The name buffer: QueryVariableInfo's largest variable on current firmware, 16384 bytes on
// older firmware and whenever the query fails, grown when a name does not fit.
TEST_F(ShellVariablesTest, TheNameBufferIsSizedAndGrown) {
  struct Row {
    const char* name;
    UINT32 revision;
    EFI_STATUS query_failure;
    UINT64 max_variable_size;
    // Size in bytes of the first buffer offered to the store. With 6 bytes there is room for two
    // characters and a NUL, while "cwd" needs 8 and the long name (27 + 1) * 2 = 56, so that row
    // passes only if the buffer grows.
    UINTN first_buffer;
  };
  const Row ROWS[] = {
      {"queried", EFI_RUNTIME_SERVICES_REVISION, EFI_SUCCESS, 1024, 1024},
      {"old_firmware", (1 << 16) | 10, EFI_SUCCESS, 1024, 16384},
      {"query_unsupported", EFI_RUNTIME_SERVICES_REVISION, EFI_UNSUPPORTED, 1024, 16384},
      {"too_small_for_the_names", EFI_RUNTIME_SERVICES_REVISION, EFI_SUCCESS, 6, 6},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    store.variables.clear();
    store.SeedText(u"a_rather_long_variable_name", EnvironmentVariableGuid, VOLATILE, u"1");
    store.SeedText(u"cwd", EnvironmentVariableGuid, VOLATILE, u"2");
    firmware.runtime_services.Hdr.Revision = row.revision;
    store.query_failure = row.query_failure;
    store.max_variable_size = row.max_variable_size;
    // Starts at the largest UINTN so that the first buffer lowers it. Since the buffer only grows
    // from there, the smallest size seen is the initial one.
    store.smallest_name_buffer = ~static_cast<UINTN>(0);
    const CHAR16* names = GetEnv(nullptr);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(Narrow(NameBlock(names)), "a_rather_long_variable_name|cwd||");
    EXPECT_EQ(store.smallest_name_buffer, row.first_buffer);
  }
}

TEST_F(ShellVariablesTest, SnapshotHoldsEveryShellVariableInStoreOrder) {
  store.SeedText(u"path", EnvironmentVariableGuid, NON_VOLATILE, u"fs0:\\");
  store.SeedText(u"md", AliasVariableGuid, VOLATILE, u"mkdir");
  store.SeedBytes(u"raw", EnvironmentVariableGuid, VOLATILE, {1, 2, 3});
  store.SeedText(u"planted", EnvironmentVariableGuid, PLANTED, u"x");

  LIST_ENTRY snapshot;
  InitializeListHead(&snapshot);
  ASSERT_EQ(SnapshotVariables(&snapshot), EFI_SUCCESS);
  // Four variables are seeded but two are kept: "md" lies under the alias GUID and "planted" has
  // runtime access.
  ASSERT_EQ(ListCount(&snapshot), 2u);
  const auto* path = RecordFromLink<VARIABLE_SNAPSHOT_ENTRY, &VARIABLE_SNAPSHOT_ENTRY::Link>(
      GetFirstNode(&snapshot));
  const auto* raw = RecordFromLink<VARIABLE_SNAPSHOT_ENTRY, &VARIABLE_SNAPSHOT_ENTRY::Link>(
      GetLastNode(&snapshot));
  EXPECT_EQ(std::u16string(path->SavedName), u"path");
  EXPECT_EQ(std::u16string(static_cast<const CHAR16*>(path->SavedValue)), u"fs0:\\");
  EXPECT_EQ(path->SavedAttributes, NON_VOLATILE);
  // Bytes including the terminator: (5 + 1) * 2 = 12. The raw variable below keeps its odd size of
  // 3, neither rounded up nor extended by a terminator.
  EXPECT_EQ(path->SavedValueSize, 12u);
  EXPECT_EQ(std::u16string(raw->SavedName), u"raw");
  EXPECT_EQ(raw->SavedValueSize, 3u);
  EXPECT_EQ(raw->SavedAttributes, VOLATILE);
  FreeVariableSnapshot(&snapshot);
  // The head lives on the stack and is not freed; it is left as a valid empty list.
  EXPECT_TRUE(IsListEmpty(&snapshot));
  FreeVariableSnapshot(nullptr);
  EXPECT_EQ(SnapshotVariables(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(ShellVariablesTest, AFailingWalkLeavesNoSnapshotAndNoList) {
  // The iterator pair widens the single character of each name into a UTF-16 string.
  for (const char* name : {"a", "b", "c"})
    store.SeedText(std::u16string(name, name + 1), EnvironmentVariableGuid, VOLATILE, u"1");
  store.next_name_failure_after = 2;
  LIST_ENTRY snapshot;
  InitializeListHead(&snapshot);
  EXPECT_EQ(SnapshotVariables(&snapshot), EFI_DEVICE_ERROR);
  // Entries collected before the failure have to be released again, so a caller never mistakes
  // part of the environment for the whole.
  EXPECT_TRUE(IsListEmpty(&snapshot));
  // The listing follows the same rule: NULL rather than a list that is silently too short.
  EXPECT_EQ(GetEnv(nullptr), nullptr);
}

TEST_F(ShellVariablesTest, RestoreMakesExactlyTheSavedVariables) {
  store.SeedText(u"path", EnvironmentVariableGuid, NON_VOLATILE, u"fs0:\\");
  store.SeedText(u"keep", EnvironmentVariableGuid, VOLATILE, u"1");
  // As text this would end after 'a'. The value has to be saved and written back by its size, or
  // the 'b' behind the inner NUL is lost.
  store.SeedBytes(u"raw", EnvironmentVariableGuid, NON_VOLATILE, {'a', 0, 0, 0, 'b', 0});
  store.SeedText(u"md", AliasVariableGuid, VOLATILE, u"mkdir");
  // A copy of the store's contents, independent of the changes made below. It includes the alias,
  // so the final loop also proves that the restore leaves other GUIDs alone.
  const std::vector<FakeVariableStore::VARIABLE> saved = store.variables;

  LIST_ENTRY snapshot;
  InitializeListHead(&snapshot);
  ASSERT_EQ(SnapshotVariables(&snapshot), EFI_SUCCESS);
  // What an image with its own environment leaves behind.
  ASSERT_EQ(SetEnv(u"path", u"changed", TRUE), EFI_SUCCESS);
  // Deletes the variable, so the restore has to create it again, whereas "path" and "raw" have to
  // be overwritten and "added" removed.
  ASSERT_EQ(SetEnv(u"keep", u"", TRUE), EFI_SUCCESS);
  ASSERT_EQ(SetEnv(u"raw", u"text", TRUE), EFI_SUCCESS);
  ASSERT_EQ(SetEnv(u"added", u"new", FALSE), EFI_SUCCESS);

  ASSERT_EQ(RestoreVariableSnapshot(&snapshot), EFI_SUCCESS);
  // The restore uses up the snapshot, which is why no FreeVariableSnapshot follows.
  EXPECT_TRUE(IsListEmpty(&snapshot));
  EXPECT_EQ(store.Find(u"added", EnvironmentVariableGuid), nullptr);
  for (const auto& variable : saved) {
    SCOPED_TRACE(Narrow(variable.name));
    const auto* now = store.Find(variable.name, variable.guid);
    ASSERT_NE(now, nullptr);
    // "path" and "raw" were rewritten as volatile above, so this holds only if the saved
    // attributes are used for the write.
    EXPECT_EQ(now->attributes, variable.attributes);
    EXPECT_EQ(now->data, variable.data);  // binary data with inner NULs comes back whole
  }
}

TEST_F(ShellVariablesTest, RestoringAnEmptySnapshotLeavesNoShellVariables) {
  store.SeedText(u"path", EnvironmentVariableGuid, NON_VOLATILE, u"fs0:\\");
  store.SeedText(u"cwd", EnvironmentVariableGuid, VOLATILE, u"fs0:\\");
  store.SeedText(u"md", AliasVariableGuid, VOLATILE, u"mkdir");
  // An empty list is a valid snapshot of an environment without variables, not a request to do
  // nothing: each shell variable is deleted, while the alias stays.
  LIST_ENTRY empty;
  InitializeListHead(&empty);
  EXPECT_EQ(RestoreVariableSnapshot(&empty), EFI_SUCCESS);
  EXPECT_TRUE(store.NamesUnder(EnvironmentVariableGuid).empty());
  EXPECT_EQ(store.TextOf(u"md", AliasVariableGuid), u"mkdir");
  EXPECT_EQ(RestoreVariableSnapshot(nullptr), EFI_INVALID_PARAMETER);
}

// A later success must not hide an earlier failure: the caller is told the restore is not exact.
TEST_F(ShellVariablesTest, RestoreReportsTheFirstFailureAndStillRestoresTheRest) {
  // Seeded first so that it comes first in store order: its failure then precedes the success of
  // "small". Its value takes (40 + 1) * 2 = 82 bytes against the capacity of 40 set below, while
  // the value of "small" takes 4.
  store.SeedText(u"big", EnvironmentVariableGuid, VOLATILE, std::u16string(40, u'x'));
  store.SeedText(u"small", EnvironmentVariableGuid, VOLATILE, u"1");
  LIST_ENTRY snapshot;
  InitializeListHead(&snapshot);
  ASSERT_EQ(SnapshotVariables(&snapshot), EFI_SUCCESS);
  // Emptied directly, so that the failure comes from the size of "big" and not from older
  // variables taking up room.
  store.variables.clear();
  store.capacity_bytes = 40;
  EXPECT_EQ(RestoreVariableSnapshot(&snapshot), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(store.Find(u"big", EnvironmentVariableGuid), nullptr);
  EXPECT_EQ(store.TextOf(u"small", EnvironmentVariableGuid), u"1");
}

TEST_F(ShellVariablesTest, VariableIsVolatileAnswers) {
  struct Row {
    const char* name;
    bool exists;
    UINT32 attributes;
    bool fail_allocation;
    BOOLEAN expected;
  };
  const Row ROWS[] = {
      {"absent", false, 0, false, TRUE},
      {"volatile", true, VOLATILE, false, TRUE},
      {"non_volatile", true, NON_VOLATILE, false, FALSE},
      // In doubt not volatile, so a writer does not drop a non-volatile variable.
      {"unreadable", true, VOLATILE, true, FALSE},
      // Ignored like absent: a write replaces it with a shell variable.
      {"planted", true, PLANTED, false, TRUE},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    store.variables.clear();
    if (row.exists) store.SeedText(u"out", EnvironmentVariableGuid, row.attributes, u"text");
    // Makes the very first allocation fail, so the stored attributes cannot be read although the
    // variable is there and volatile.
    if (row.fail_allocation) firmware.FailAllocationAfter(0);
    EXPECT_EQ(VariableIsVolatile(u"out"), row.expected);
    // Keeps the failure from carrying over into the next row.
    NeverFailAllocations();
  }
}

// Each operation runs with its n-th allocation failing, for every n it reaches: it fails cleanly
// (NULL or an error, the snapshot with an empty list) and leaves no block behind.
TEST_F(ShellVariablesTest, AllocationFailuresLeakNothing) {
  struct Row {
    const char* name;
    // Has to compare the content and not just test for NULL: a shortened result after a failed
    // allocation would otherwise pass as success.
    std::function<bool()> run;  // true when the operation gave a correct full result
  };
  const Row ROWS[] = {
      {"get_env", [] {
         const CHAR16* value = GetEnv(u"path");
         return value != nullptr && std::u16string(value) == u"fs0:\\";
       }},
      {"list_names", [] {
         const CHAR16* names = GetEnv(nullptr);
         return names != nullptr && NameBlock(names) == std::u16string(u"path\0raw\0\0", 10);
       }},
      {"snapshot", [] {
         LIST_ENTRY snapshot;
         InitializeListHead(&snapshot);
         EFI_STATUS status = SnapshotVariables(&snapshot);
         const bool full = status == EFI_SUCCESS && ListCount(&snapshot) == 2;
         // ASSERT macros return without a value and do not compile in a lambda that returns bool,
         // so the failure is recorded this way and the run goes on.
         if (status != EFI_SUCCESS && !IsListEmpty(&snapshot)) ADD_FAILURE() << "list not emptied";
         // Runs on both outcomes: it frees the two entries after a success and finds an empty list
         // after a failure.
         FreeVariableSnapshot(&snapshot);
         return full;
       }},
      {"restore", [] {
         LIST_ENTRY empty;
         InitializeListHead(&empty);
         // With an empty snapshot the work is in finding and deleting the two seeded variables, so
         // this covers the allocations of the walk through the store.
         return RestoreVariableSnapshot(&empty) == EFI_SUCCESS;
       }},
      {"set_env", [] { return SetEnv(u"path", u"fs1:\\", FALSE) == EFI_SUCCESS; }},
      {"is_volatile", [] { return VariableIsVolatile(u"path") == FALSE; }},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    // Builds the starting state afresh, since the restore and set_env rows change the store. The
    // rows depend on exactly these two variables: the listing expects both names in this order and
    // the snapshot a count of 2.
    auto seed = [this] {
      store.variables.clear();
      store.SeedText(u"path", EnvironmentVariableGuid, NON_VOLATILE, u"fs0:\\");
      store.SeedBytes(u"raw", EnvironmentVariableGuid, VOLATILE, {1, 2, 3});
    };
    // FreeDeferredBuffers goes along as the cleanup, because a successful GetEnv leaves its text
    // in the queue and that block would otherwise look like a leak.
    SweepAllocationFailures(seed, row.run, FreeDeferredBuffers, [] {});
  }
}

}  // namespace

/*
 * Checks how BuildStreamFileTable fills an EFI_FILE_PROTOCOL: a handler left out gets a default
 * function, a handler given takes one slot, and the revision and the Ex members come out the same
 * either way. Slots are compared by function address and no handler is called, so what the
 * defaults answer is not tested here. Both tests run over rows in which a lambda picks the slot to
 * look at. DEFAULTS, built from an empty set of members, is the shared reference: the first test
 * checks it against the named defaults, the second uses it to see that the other slots stayed
 * unchanged.
 */
#include <gtest/gtest.h>

#include "Application/Shell/streams/stream_files.h"

namespace {

// Stand-ins a stream could provide, distinct from every default.
EFI_STATUS EFIAPI OwnOpen(EFI_FILE_PROTOCOL*, EFI_FILE_PROTOCOL**, const CHAR16*, UINT64, UINT64) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OwnClose(EFI_FILE_PROTOCOL*) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI OwnDelete(EFI_FILE_PROTOCOL*) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI OwnRead(EFI_FILE_PROTOCOL*, UINTN*, VOID*) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI OwnWrite(EFI_FILE_PROTOCOL*, UINTN*, const VOID*) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI OwnGetPosition(EFI_FILE_PROTOCOL*, UINT64*) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI OwnSetPosition(EFI_FILE_PROTOCOL*, UINT64) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI OwnGetInfo(EFI_FILE_PROTOCOL*, const EFI_GUID*, UINTN*, VOID*) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OwnSetInfo(EFI_FILE_PROTOCOL*, const EFI_GUID*, UINTN, const VOID*) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OwnFlush(EFI_FILE_PROTOCOL*) { return EFI_SUCCESS; }

// Built at compile time, as the static objects are.
constexpr EFI_FILE_PROTOCOL DEFAULTS = BuildStreamFileTable({});
// A static_assert needs a constant expression, so this line also stops the build if
// BuildStreamFileTable can no longer run at compile time.
static_assert(DEFAULTS.Revision == EFI_FILE_PROTOCOL_REVISION);
static_assert(DEFAULTS.OpenEx == nullptr && DEFAULTS.ReadEx == nullptr &&
              DEFAULTS.WriteEx == nullptr && DEFAULTS.FlushEx == nullptr);

// Which slot of a table a row looks at.
using SLOT = const void* (*)(const EFI_FILE_PROTOCOL&);
// The slots have different function types, so they can't share one row type or be compared with
// each other directly. Turning each into a plain address lets one SLOT signature and one EXPECT_EQ
// serve them all.
template <typename MEMBER>
const void* Address(MEMBER Member) {
  return reinterpret_cast<const void*>(Member);
}

TEST(StreamFileTableTest, ALeftOutMemberHasItsDefault) {
  struct Row {
    const char* name;
    SLOT slot;
    const void* expected;
  };
  // Close, Delete and Flush take just the file and share SucceedWithoutAction, so a mix-up among
  // these three would not show here. The next test gives each of them its own function and does
  // catch it.
  const Row ROWS[] = {
      {"open_finds_no_file", [](const EFI_FILE_PROTOCOL& t) { return Address(t.Open); },
       Address(RefuseOpen)},
      {"close_changes_nothing", [](const EFI_FILE_PROTOCOL& t) { return Address(t.Close); },
       Address(SucceedWithoutAction)},
      {"delete_changes_nothing", [](const EFI_FILE_PROTOCOL& t) { return Address(t.Delete); },
       Address(SucceedWithoutAction)},
      {"read_is_unsupported", [](const EFI_FILE_PROTOCOL& t) { return Address(t.Read); },
       Address(RefuseRead)},
      {"write_is_unsupported", [](const EFI_FILE_PROTOCOL& t) { return Address(t.Write); },
       Address(RefuseWrite)},
      {"no_position_to_get",
       [](const EFI_FILE_PROTOCOL& t) { return Address(t.GetPosition); },
       Address(RefuseGetPosition)},
      {"no_position_to_set",
       [](const EFI_FILE_PROTOCOL& t) { return Address(t.SetPosition); },
       Address(RefuseSetPosition)},
      {"no_information_to_get", [](const EFI_FILE_PROTOCOL& t) { return Address(t.GetInfo); },
       Address(RefuseGetInfo)},
      {"no_information_to_set", [](const EFI_FILE_PROTOCOL& t) { return Address(t.SetInfo); },
       Address(RefuseSetInfo)},
      {"flush_changes_nothing", [](const EFI_FILE_PROTOCOL& t) { return Address(t.Flush); },
       Address(SucceedWithoutAction)},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.slot(DEFAULTS), row.expected);
  }
}

// Every member given lands in its own slot, and giving one changes no other.
TEST(StreamFileTableTest, AGivenMemberLandsInItsOwnSlotOnly) {
  struct Row {
    const char* name;
    // Each row owns a whole table built with a single member, so the rows can't influence each
    // other.
    EFI_FILE_PROTOCOL table;
    SLOT slot;
    const void* expected;
  };
  const Row ROWS[] = {
      {"open", BuildStreamFileTable({.Open = OwnOpen}),
       [](const EFI_FILE_PROTOCOL& t) { return Address(t.Open); }, Address(OwnOpen)},
      {"close", BuildStreamFileTable({.Close = OwnClose}),
       [](const EFI_FILE_PROTOCOL& t) { return Address(t.Close); }, Address(OwnClose)},
      {"delete", BuildStreamFileTable({.Delete = OwnDelete}),
       [](const EFI_FILE_PROTOCOL& t) { return Address(t.Delete); }, Address(OwnDelete)},
      {"read", BuildStreamFileTable({.Read = OwnRead}),
       [](const EFI_FILE_PROTOCOL& t) { return Address(t.Read); }, Address(OwnRead)},
      {"write", BuildStreamFileTable({.Write = OwnWrite}),
       [](const EFI_FILE_PROTOCOL& t) { return Address(t.Write); }, Address(OwnWrite)},
      {"get_position", BuildStreamFileTable({.GetPosition = OwnGetPosition}),
       [](const EFI_FILE_PROTOCOL& t) { return Address(t.GetPosition); },
       Address(OwnGetPosition)},
      {"set_position", BuildStreamFileTable({.SetPosition = OwnSetPosition}),
       [](const EFI_FILE_PROTOCOL& t) { return Address(t.SetPosition); },
       Address(OwnSetPosition)},
      {"get_info", BuildStreamFileTable({.GetInfo = OwnGetInfo}),
       [](const EFI_FILE_PROTOCOL& t) { return Address(t.GetInfo); }, Address(OwnGetInfo)},
      {"set_info", BuildStreamFileTable({.SetInfo = OwnSetInfo}),
       [](const EFI_FILE_PROTOCOL& t) { return Address(t.SetInfo); }, Address(OwnSetInfo)},
      {"flush", BuildStreamFileTable({.Flush = OwnFlush}),
       [](const EFI_FILE_PROTOCOL& t) { return Address(t.Flush); }, Address(OwnFlush)},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.slot(row.table), row.expected);
    // Every other slot keeps its default.
    for (const Row& other : ROWS) {
      // The row's own slot differs from the default on purpose and was checked above. The slot
      // lambdas of the remaining rows double as the list of slots to compare: with ten rows, each
      // table gets nine such checks. A slot without a row here would go unchecked.
      if (&other == &row) continue;
      EXPECT_EQ(other.slot(row.table), other.slot(DEFAULTS)) << "changed: " << other.name;
    }
    // These members are the same whichever handler is given, so they are compared with fixed
    // values rather than through a slot.
    EXPECT_EQ(row.table.Revision, EFI_FILE_PROTOCOL_REVISION);
    EXPECT_EQ(row.table.OpenEx, nullptr);
    EXPECT_EQ(row.table.ReadEx, nullptr);
    EXPECT_EQ(row.table.WriteEx, nullptr);
    EXPECT_EQ(row.table.FlushEx, nullptr);
  }
}

}  // namespace

// Handle numbers on the host firmware's handle database: given once, in the firmware's order,
// and kept for handles that are gone.
#include "support/handle_parsing/handle_numbering.h"

#include <vector>

#include "hostfw/firmware.h"
#include "hostfw/memory/memory.h"
#include "kit/platform_globals.h"
#include "platform_fixture.h"

namespace {

// Compares the numbering table HandleNumbering with the handle list read straight from the
// firmware. The first use numbers the existing handles from 1 in list order, and a handle met
// later takes NextNumber. The table outlives a single call and also a handle's removal, so
// TearDown drops it before it looks for pool blocks. TEST_PROTOCOL serves to create and remove
// handles at will.
constexpr EFI_GUID TEST_PROTOCOL = {0x6e0b1a11, 0x2c3d, 0x4e5f, {1, 2, 3, 4, 5, 6, 7, 8}};
UINT32 test_interface = 0;

class HandleNumberingTest : public PlatformTest {
 protected:
  void SetUp() override {
    StartMachine();
    hostfw::BeginImageAccounting();
  }
  void TearDown() override {
    // The table is global, so it has to be forgotten before the pool check, and before another
    // test expects numbers to start at 1 again.
    ForgetShellState();
    EXPECT_TRUE(hostfw::UnfreedPoolBlocks().empty()) << "numbering left pool blocks behind";
    PlatformTest::TearDown();
  }

  // Reads the list without touching the numbering, so a test learns the expected order before the
  // first use. The buffer belongs to the caller, hence the copy and the free.
  std::vector<EFI_HANDLE> AllHandlesNow() {
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    EXPECT_EQ(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles), EFI_SUCCESS);
    std::vector<EFI_HANDLE> all(handles, handles + count);
    gBS->FreePool(handles);
    return all;
  }
  EFI_HANDLE NewHandle() {
    EFI_HANDLE handle = nullptr;
    EXPECT_EQ(gBS->InstallProtocolInterface(&handle, &TEST_PROTOCOL, EFI_NATIVE_INTERFACE,
                                            &test_interface),
              EFI_SUCCESS);
    return handle;
  }
};

TEST_F(HandleNumberingTest, FirstUseNumbersEveryHandleInBufferOrder) {
  const std::vector<EFI_HANDLE> all = AllHandlesNow();
  ASSERT_GT(all.size(), 2u);
  // Asking for the last handle first must not give it number 1.
  EXPECT_EQ(HandleToNumber(all.back()), all.size());
  for (UINTN i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(HandleToNumber(all[i]), i + 1);
    EXPECT_EQ(NumberToHandle(i + 1), all[i]);
  }
  // With n handles the numbers 1 to n are taken; a next number of n + 1 shows that the repeated
  // lookups added none.
  EXPECT_EQ(HandleNumbering.NextNumber, all.size() + 1);
}

// The rows sit just outside the given range of 1 to n, at 0 and n + 1, and far above it. As 0 is
// also the answer for a null handle, it can't be a real number.
TEST_F(HandleNumberingTest, NullAndZeroAndNumbersNotGiven) {
  const UINT64 count = AllHandlesNow().size();
  struct ROW {
    const char* label;
    UINT64 number;
  } rows[] = {{"zero", 0}, {"next_number", count + 1}, {"far_beyond", 1000000}};
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(NumberToHandle(row.number), nullptr);
  }
  EXPECT_EQ(HandleToNumber(nullptr), 0u);
  EXPECT_EQ(HandleNumbering.NextNumber, count + 1) << "lookups gave no new numbers";
}

TEST_F(HandleNumberingTest, LaterHandlesGetTheNextNumberWhenFirstMet) {
  const UINT64 count = AllHandlesNow().size();
  ASSERT_EQ(NumberAllHandles(), EFI_SUCCESS);
  EFI_HANDLE later = NewHandle();
  // Asking by number does not take in the new handle; asking for the handle itself does.
  EXPECT_EQ(NumberToHandle(count + 1), nullptr) << "not met yet";
  EXPECT_EQ(HandleToNumber(later), count + 1);
  EXPECT_EQ(HandleToNumber(later), count + 1) << "stable on the second call";
  EXPECT_EQ(NumberToHandle(count + 1), later);
  EXPECT_EQ(NumberAllHandles(), EFI_SUCCESS);
  EXPECT_EQ(HandleToNumber(later), count + 1) << "numbering again changes nothing";
}

// Removing its only protocol deletes the handle, yet both lookups still answer from the table. The
// old value is just compared here, not used as a handle. The last check also needs the firmware to
// give the successor a different handle value, since an equal one would find the old number.
TEST_F(HandleNumberingTest, GoneHandlesKeepTheirNumbersAndNoneIsReused) {
  EFI_HANDLE doomed = NewHandle();
  const UINT64 doomed_number = HandleToNumber(doomed);
  ASSERT_NE(doomed_number, 0u);
  ASSERT_EQ(gBS->UninstallProtocolInterface(doomed, &TEST_PROTOCOL, &test_interface), EFI_SUCCESS);
  EXPECT_EQ(NumberToHandle(doomed_number), doomed);
  EXPECT_EQ(HandleToNumber(doomed), doomed_number);
  EFI_HANDLE successor = NewHandle();
  EXPECT_EQ(HandleToNumber(successor), doomed_number + 1);
}

EFI_STATUS EFIAPI RefuseToListHandles(EFI_LOCATE_SEARCH_TYPE, const EFI_GUID*, VOID*, UINTN*,
                                      EFI_HANDLE**) {
  return EFI_DEVICE_ERROR;
}

// The failed listing is reported once, and the second call succeeds with the table still empty.
// Numbers then follow the order of asking: all[2] gets 1 and all[0] gets 2.
TEST_F(HandleNumberingTest, WithoutAHandleListNumbersAreGivenOnSight) {
  const std::vector<EFI_HANDLE> all = AllHandlesNow();
  EFI_LOCATE_HANDLE_BUFFER original = gBS->LocateHandleBuffer;
  gBS->LocateHandleBuffer = RefuseToListHandles;
  EXPECT_EQ(NumberAllHandles(), EFI_DEVICE_ERROR);
  EXPECT_EQ(NumberAllHandles(), EFI_SUCCESS) << "not tried again";
  // Listing works again from here on, but number 1 is still unknown, so the missed listing is not
  // made up for later.
  gBS->LocateHandleBuffer = original;
  EXPECT_EQ(NumberToHandle(1), nullptr);
  EXPECT_EQ(HandleToNumber(all[2]), 1u);
  EXPECT_EQ(HandleToNumber(all[0]), 2u);
  EXPECT_EQ(NumberToHandle(1), all[2]);
  EXPECT_EQ(HandleToNumber(all[2]), 1u);
}

}  // namespace

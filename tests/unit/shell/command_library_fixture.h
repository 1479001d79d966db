// A loaded command library over FakeFirmware, for the tests of its pieces: the firmware offers a
// fake Unicode collation and a device-path-to-text instance through LocateProtocol (either can
// be withheld), and the HII database of FakeHii behind them. Each test starts with the library
// constructed and ends with it destroyed, checking that nothing it allocated is left.
//
// Header-only, as the unit-test build compiles only *_test.cpp files.
#pragma once
#include <gtest/gtest.h>

#include "kit/fake_boot_services.h"
#include "kit/fake_hii.h"
#include "kit/hii/hii_protocols.h"
#include "support/command_registry/command_library.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"

// Folds ASCII letters and the Latin-1 letters U+00C0 to U+00DE (but U+00D7) to lower case, as a
// firmware collation does. The ASCII-only fallback of the library cannot fold "É" to "é", so a
// row that needs that fold shows the comparison went through the collation.
class FakeCollation {
 public:
  static CHAR16 Fold(CHAR16 c) {
    if (c >= u'A' && c <= u'Z') return static_cast<CHAR16>(c + 0x20);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<CHAR16>(c + 0x20);
    return c;
  }
  static INTN EFIAPI StriColl(EFI_UNICODE_COLLATION_PROTOCOL*, const CHAR16* a, const CHAR16* b) {
    ++calls;
    for (;; ++a, ++b) {
      const CHAR16 x = Fold(*a), y = Fold(*b);
      if (x != y || x == 0) return static_cast<INTN>(x) - static_cast<INTN>(y);
    }
  }
  FakeCollation() { protocol.StriColl = StriColl; }
  EFI_UNICODE_COLLATION_PROTOCOL protocol{};
  static inline int calls = 0;
};

class CommandLibraryTest : public ::testing::Test {
 protected:
  CommandLibraryTest() {
    current_ = this;
    firmware.Install();
    firmware.boot_services.LocateProtocol = LocateProtocol;
    hii.Install(gBS, gRT);
    BoundShell = nullptr;
    BoundParameters = nullptr;
    EXPECT_EQ(CommandLibraryOnLoad(gImageHandle, gST), EFI_SUCCESS);
  }
  ~CommandLibraryTest() override {
    BoundShell = nullptr;
    ForgetHiiProtocols();
    current_ = nullptr;
  }
  void TearDown() override {
    EXPECT_EQ(CommandLibraryOnUnload(gImageHandle, gST), EFI_SUCCESS);
    EXPECT_EQ(SharedUnicodeCollation, nullptr);
    EXPECT_EQ(SharedDevicePathToText, nullptr);
    EXPECT_EQ(firmware.LiveBlocks(), 0u) << "the library left blocks behind";
    EXPECT_EQ(firmware.BadFrees(), 0u);
  }

  void NeverFailAllocations() { firmware.FailAllocationAfter(~static_cast<UINTN>(0) - 1); }

  // Runs `run` once to count the allocations it makes, then again with each of them failing in
  // turn. `seed` sets the scene before every run, `settle` releases what a run leaves for later
  // (texts queued for the next prompt); no run may leave a block behind, and `after_failure`
  // checks what must hold however a run failed.
  template <typename SEED, typename RUN, typename SETTLE, typename CHECK>
  void SweepAllocationFailures(SEED seed, RUN run, SETTLE settle, CHECK after_failure) {
    seed();
    const UINTN before = firmware.LiveBlocks();
    const UINTN start = firmware.AllocationCount();
    EXPECT_TRUE(run());
    const UINTN needed = firmware.AllocationCount() - start;
    settle();
    EXPECT_EQ(firmware.LiveBlocks(), before);
    for (UINTN failing = 0; failing < needed; ++failing) {
      seed();
      firmware.FailAllocationAfter(failing);
      run();
      NeverFailAllocations();
      settle();
      EXPECT_EQ(firmware.LiveBlocks(), before) << "allocation " << failing;
      after_failure();
    }
  }

  static EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID* guid, VOID*, VOID** interface) {
    CommandLibraryTest* self = current_;
    ++self->locate_calls;
    if (*guid == EFI_UNICODE_COLLATION_PROTOCOL2_GUID && self->offer_collation) {
      *interface = &self->collation.protocol;
      return EFI_SUCCESS;
    }
    if (*guid == EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID && self->offer_device_path_to_text) {
      *interface = &self->device_path_to_text;
      return EFI_SUCCESS;
    }
    *interface = nullptr;
    return EFI_NOT_FOUND;
  }

  FakeFirmware firmware;
  FakeHii hii;
  FakeCollation collation;
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL device_path_to_text{};
  bool offer_collation = true;
  bool offer_device_path_to_text = true;
  int locate_calls = 0;

 private:
  static inline CommandLibraryTest* current_ = nullptr;
};

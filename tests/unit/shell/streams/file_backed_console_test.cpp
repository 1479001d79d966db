// The failures the host firmware cannot be made to show: making a file-backed console instance
// when an allocation, the event or the installation fails leaves nothing behind, and freeing
// one releases its memory whatever closing the event or uninstalling answers.
#include "Application/Shell/streams/file_backed_console.h"

#include <gtest/gtest.h>

#include "Application/Shell/streams/stream_files.h"
#include "fakes/fake_handles.h"
#include "fixtures/pool_checked_fixture.h"

namespace {

EFI_STATUS EFIAPI RefuseInstall(EFI_HANDLE*, const EFI_GUID*, EFI_INTERFACE_TYPE, VOID*) {
  return EFI_OUT_OF_RESOURCES;
}
EFI_STATUS EFIAPI RefuseUninstall(EFI_HANDLE, const EFI_GUID*, VOID*) { return EFI_ACCESS_DENIED; }
EFI_STATUS EFIAPI RefuseClose(EFI_EVENT) { return EFI_INVALID_PARAMETER; }

// Sets up a fake handle database over the fake firmware and offers one check for a failed making:
// no event, no installed text protocol and an untouched handle.
class FileBackedConsoleFailures : public PoolCheckedTest {
 protected:
  FakeHandleDatabase handles{firmware};
  // A recognisable non-null value that is only compared, never followed; a maker that cleared or
  // replaced it before failing would be caught.
  EFI_HANDLE handle = reinterpret_cast<EFI_HANDLE>(0x5A);

  void ExpectNothingMade() {
    EXPECT_EQ(handle, reinterpret_cast<EFI_HANDLE>(0x5A)) << "the caller's place is left alone";
    EXPECT_TRUE(handles.live_events.empty());
    EXPECT_TRUE(handles.HandlesWith(EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID).empty());
    EXPECT_TRUE(handles.HandlesWith(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID).empty());
  }
};

enum INSTANCE_KIND { KEY_INPUT, TEXT_OUTPUT };

// Each row breaks one step of the making and lets the others succeed, so it shows the cleanup from
// exactly that point.
struct MAKE_ROW {
  const char* name;
  INSTANCE_KIND kind;
  int allocations_before_failure;  // -1: none fails
  EFI_STATUS create_event;
  bool install_fails;
};

// With 1 allocation allowed, the text output gets its own block and fails on the one for its mode,
// so the first has to be freed again. Only the key input has an event row.
const MAKE_ROW MAKE_ROWS[] = {
    {"key_input_without_memory", KEY_INPUT, 0, EFI_SUCCESS, false},
    {"key_input_without_its_event", KEY_INPUT, -1, EFI_OUT_OF_RESOURCES, false},
    {"key_input_not_installed", KEY_INPUT, -1, EFI_SUCCESS, true},
    {"text_output_without_memory", TEXT_OUTPUT, 0, EFI_SUCCESS, false},
    {"text_output_without_memory_for_its_mode", TEXT_OUTPUT, 1, EFI_SUCCESS, false},
    {"text_output_not_installed", TEXT_OUTPUT, -1, EFI_SUCCESS, true},
};

TEST_F(FileBackedConsoleFailures, AFailedMakingLeavesNothingBehind) {
  // Saved before the loop, because a row may replace the service and the next row needs the real
  // one back.
  const auto install = firmware.boot_services.InstallProtocolInterface;
  for (const MAKE_ROW& row : MAKE_ROWS) {
    SCOPED_TRACE(row.name);
    handles.create_event_status = row.create_event;
    if (row.install_fails) firmware.boot_services.InstallProtocolInterface = RefuseInstall;
    // Tested first because -1 cast to UINTN would become a huge count.
    if (row.allocations_before_failure >= 0)
      firmware.FailAllocationAfter(static_cast<UINTN>(row.allocations_before_failure));
    if (row.kind == KEY_INPUT)
      EXPECT_EQ(NewFileKeyInput(&NulFileObject, &handle), nullptr);
    else
      EXPECT_EQ(NewFileTextOutput(&NulFileObject, &handle), nullptr);
    // All three failures are undone before the checks, so none carries over into the next row.
    firmware.StopFailingAllocations();
    handles.create_event_status = EFI_SUCCESS;
    firmware.boot_services.InstallProtocolInterface = install;
    ExpectNothingMade();
    // Checked per row, so a leaked block is reported under the row that caused it.
    ExpectPoolBalanced();
  }
}

TEST_F(FileBackedConsoleFailures, FreeingReleasesTheMemoryWhateverTheFirmwareAnswers) {
  FILE_KEY_INPUT* input = NewFileKeyInput(&NulFileObject, &handle);
  ASSERT_NE(input, nullptr);
  // Replaced only after the input was made. Both stay in place for the text output below, whose
  // making uses neither.
  firmware.boot_services.CloseEvent = RefuseClose;
  firmware.boot_services.UninstallProtocolInterface = RefuseUninstall;
  // The event's failure comes first.
  EXPECT_EQ(FreeFileKeyInput(input), EFI_INVALID_PARAMETER);
  EXPECT_EQ(firmware.LiveBlocks(), 0u);

  FILE_TEXT_OUTPUT* output = NewFileTextOutput(&NulFileObject, &handle);
  ASSERT_NE(output, nullptr);
  // CloseEvent is still refused here, yet the answer is the uninstall's.
  EXPECT_EQ(FreeFileTextOutput(output), EFI_ACCESS_DENIED);
  EXPECT_EQ(firmware.LiveBlocks(), 0u);
}

}  // namespace

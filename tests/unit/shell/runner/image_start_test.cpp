// What becomes of a loaded image that does not get to run: nothing else would ever unload it, so
// the shell does, on whichever step the start fails; an image that ran is never unloaded here.
#include "Application/Shell/runner/image_start.h"

#include <gtest/gtest.h>

#include "Application/Shell/session/shell_app_state.h"
#include "fakes/fake_boot_services.h"
#include "uefi/protocol/loaded_image.h"
#include "uefi/protocol/shell_parameters.h"

namespace {

// Image services over one image handle, each step answering as a row says.
struct FAKE_IMAGES {
  // The answers and counters are static because the boot services table holds plain function
  // pointers, which carry no object. They keep their values between calls, so each row has to set
  // them again.
  static inline EFI_STATUS load_answer = EFI_SUCCESS;
  // LoadImage may refuse an image with EFI_SECURITY_VIOLATION and still hand out a handle. Such an
  // image is in memory and needs unloading although the load returned an error.
  static inline bool failed_load_gives_handle = false;
  static inline EFI_STATUS open_answer = EFI_SUCCESS;
  static inline EFI_STATUS install_answer = EFI_SUCCESS;
  static inline UINTN starts = 0;
  static inline UINTN unloads = 0;
  static inline EFI_LOADED_IMAGE_PROTOCOL loaded{};
  static inline int image_record = 0;  // its address is the image handle

  static EFI_HANDLE Image() { return &image_record; }

  static EFI_STATUS EFIAPI LoadImage(BOOLEAN, EFI_HANDLE, const EFI_DEVICE_PATH_PROTOCOL*,
                                     const VOID*, UINTN, EFI_HANDLE* ImageHandle) {
    // A plain failure leaves the caller's handle as it was, so the code under test must not depend
    // on this call to clear it.
    if (!EFI_ERROR(load_answer) || failed_load_gives_handle) *ImageHandle = Image();
    return load_answer;
  }
  static EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE, const EFI_GUID*, VOID** Interface,
                                        EFI_HANDLE, EFI_HANDLE, UINT32) {
    *Interface = EFI_ERROR(open_answer) ? nullptr : &loaded;
    return open_answer;
  }
  static EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE*, const EFI_GUID*,
                                                    EFI_INTERFACE_TYPE, VOID*) {
    return install_answer;
  }
  // The record is gone once the image ran, as on firmware that deletes the image's handle.
  static EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE, const EFI_GUID*, VOID**) {
    return EFI_UNSUPPORTED;
  }
  static EFI_STATUS EFIAPI StartImage(EFI_HANDLE, UINTN*, CHAR16**) {
    ++starts;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI UnloadImage(EFI_HANDLE ImageHandle) {
    // A count alone would not show that the right handle was unloaded, so the handle is checked as
    // well.
    EXPECT_EQ(ImageHandle, Image());
    ++unloads;
    return EFI_SUCCESS;
  }
};

class ImageStartTest : public ::testing::Test {
 protected:
  ImageStartTest() {
    // The fake firmware goes in first and the image services are replaced afterwards, so that
    // these replacements are what the shell calls.
    firmware.Install();
    ShellAppState = {};
    EFI_BOOT_SERVICES& services = firmware.boot_services;
    services.LoadImage = FAKE_IMAGES::LoadImage;
    services.OpenProtocol = FAKE_IMAGES::OpenProtocol;
    services.InstallProtocolInterface = FAKE_IMAGES::InstallProtocolInterface;
    services.HandleProtocol = FAKE_IMAGES::HandleProtocol;
    services.StartImage = FAKE_IMAGES::StartImage;
    services.UnloadImage = FAKE_IMAGES::UnloadImage;
  }
  // Runs after TearDown, so the block count there is taken before the shell's state is cleared.
  // Clearing it at both ends keeps one test's state out of the next.
  ~ImageStartTest() override { ShellAppState = {}; }
  void TearDown() override {
    EXPECT_EQ(firmware.LiveBlocks(), 0u);
    EXPECT_EQ(firmware.BadFrees(), 0u);
  }

  FakeFirmware firmware;
};

TEST_F(ImageStartTest, AnImageThatNeverRunsIsUnloadedOnce) {
  struct Row {
    const char* name;
    EFI_STATUS load;
    bool failed_load_gives_handle;
    EFI_STATUS open;
    EFI_STATUS install;
    EFI_STATUS status;
    UINTN starts;
    UINTN unloads;
  };
  // The columns follow the order of the start: load, open the loaded image record, install the
  // parameters, then the expected status and counts. In the last row load and open succeed and the
  // install fails, so the image has 0 starts and 1 unload, and the install's error is the result.
  // Where the load fails without a handle there is nothing to unload, so both counts are 0.
  const Row ROWS[] = {
      {"runs_and_stays_the_firmwares", EFI_SUCCESS, false, EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS,
       1, 0},
      {"not_loaded_leaves_nothing", EFI_NOT_FOUND, false, EFI_SUCCESS, EFI_SUCCESS, EFI_NOT_FOUND,
       0, 0},
      {"refused_load_with_a_handle", EFI_SECURITY_VIOLATION, true, EFI_SUCCESS, EFI_SUCCESS,
       EFI_SECURITY_VIOLATION, 0, 1},
      {"loaded_image_record_unreadable", EFI_SUCCESS, false, EFI_UNSUPPORTED, EFI_SUCCESS,
       EFI_UNSUPPORTED, 0, 1},
      {"no_parameters_for_it", EFI_SUCCESS, false, EFI_SUCCESS, EFI_OUT_OF_RESOURCES,
       EFI_OUT_OF_RESOURCES, 0, 1},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    FAKE_IMAGES::load_answer = row.load;
    FAKE_IMAGES::failed_load_gives_handle = row.failed_load_gives_handle;
    FAKE_IMAGES::open_answer = row.open;
    FAKE_IMAGES::install_answer = row.install;
    // The counters go back to zero for each row, or the one start of the first row would be
    // counted again in the rows after it.
    FAKE_IMAGES::starts = 0;
    FAKE_IMAGES::unloads = 0;
    // A fresh record keeps what one start wrote into it from reaching the next row.
    FAKE_IMAGES::loaded = {};
    EFI_HANDLE parent = gImageHandle;
    EXPECT_EQ(StartImageWithArguments(&parent, nullptr, u"app.efi a b", nullptr, nullptr),
              row.status);
    EXPECT_EQ(FAKE_IMAGES::starts, row.starts);
    EXPECT_EQ(FAKE_IMAGES::unloads, row.unloads);
    // Checked in the loop as well as in TearDown, so that a leak is reported under the name of its
    // row.
    EXPECT_EQ(firmware.LiveBlocks(), 0u);
  }
}

}  // namespace

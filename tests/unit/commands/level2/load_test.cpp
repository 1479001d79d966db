// What load leaves behind of an image that must not stay, on firmware answers the host firmware
// never gives: a load that the platform's verification refused but that still handed out a
// handle, and an application that the firmware will not end before it ran. Either image is
// unloaded; an image that did start, or never got a handle, is not.
#include "commands/level2/load.h"

#include <gtest/gtest.h>

#include <string>

#include "commands/level2/level2_set.h"
#include "fixtures/command_library_fixture.h"
#include "kit/memory/pool.h"
#include "uefi/protocol/loaded_image.h"

namespace {

// Image services over one image handle, each answering as the running row says.
struct FAKE_IMAGES {
  // These fields are static because the service functions below get no pointer to a fake. They
  // keep their values from one call to the next, so the loop in the test sets the answers and
  // zeroes the counters before it calls the code under test.
  static inline EFI_STATUS load_answer = EFI_SUCCESS;
  static inline bool failed_load_gives_handle = false;
  static inline EFI_STATUS exit_answer = EFI_SUCCESS;
  static inline UINTN starts = 0;
  static inline UINTN exits = 0;
  static inline UINTN unloads = 0;
  static inline EFI_LOADED_IMAGE_PROTOCOL loaded{};
  static inline int image_record = 0;  // its address is the image handle

  static EFI_HANDLE Image() { return &image_record; }

  // Gives the same path for every name: a lone end node whose length, 4, is stored low byte first
  // in bytes 2 and 3. It comes from the pool because the shell protocol leaves it to the caller to
  // free the path.
  static EFI_DEVICE_PATH_PROTOCOL* EFIAPI PathOf(const CHAR16*) {
    auto* end = static_cast<UINT8*>(PoolAllocate(4));
    if (end == nullptr) return nullptr;
    end[0] = END_DEVICE_PATH_TYPE;
    end[1] = END_ENTIRE_DEVICE_PATH_SUBTYPE;
    end[2] = 4;
    end[3] = 0;
    return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(end);
  }
  static EFI_STATUS EFIAPI LoadImage(BOOLEAN, EFI_HANDLE, const EFI_DEVICE_PATH_PROTOCOL*,
                                     const VOID*, UINTN, EFI_HANDLE* ImageHandle) {
    // When a row refuses the load without a handle, the caller's variable is left untouched, so
    // the caller sees whatever it held before the call.
    if (!EFI_ERROR(load_answer) || failed_load_gives_handle) *ImageHandle = Image();
    return load_answer;
  }
  static EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE Handle, const EFI_GUID*, VOID** Interface) {
    // The protocol GUID is not looked at: any request for the image is answered with the
    // loaded-image record that the row filled in.
    EXPECT_EQ(Handle, Image());
    *Interface = &loaded;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI StartImage(EFI_HANDLE, UINTN*, CHAR16**) {
    ++starts;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Exit(EFI_HANDLE ImageHandle, EFI_STATUS, UINTN, CHAR16*) {
    EXPECT_EQ(ImageHandle, Image());
    ++exits;
    return exit_answer;
  }
  static EFI_STATUS EFIAPI UnloadImage(EFI_HANDLE ImageHandle) {
    EXPECT_EQ(ImageHandle, Image());
    ++unloads;
    return EFI_SUCCESS;
  }
};

class LoadTest : public CommandLibraryTest {
 protected:
  // The set is registered first and the boot services replaced afterwards, so registration runs on
  // the fixture's own services. The fakes expect the one image handle and would report a failure
  // for a call about any other.
  void SetUp() override {
    ASSERT_EQ(LoadBasicCommands(gImageHandle, 3), EFI_SUCCESS);
    shell.GetDevicePathFromFilePath = FAKE_IMAGES::PathOf;
    BoundShell = &shell;
    EFI_BOOT_SERVICES& services = firmware.boot_services;
    services.LoadImage = FAKE_IMAGES::LoadImage;
    services.HandleProtocol = FAKE_IMAGES::HandleProtocol;
    services.StartImage = FAKE_IMAGES::StartImage;
    services.Exit = FAKE_IMAGES::Exit;
    services.UnloadImage = FAKE_IMAGES::UnloadImage;
  }
  void TearDown() override {
    // BoundShell points into this fixture object, so it is cleared before the object goes away;
    // left set, it would dangle into the next test.
    BoundShell = nullptr;
    EXPECT_EQ(BasicCommandsOnUnload(gImageHandle, gST), EFI_SUCCESS);
    CommandLibraryTest::TearDown();
  }
  EFI_SHELL_PROTOCOL shell{};
};

// An image whose code type is EfiLoaderCode is not a driver, so it is ended with Exit instead of
// started. By the UEFI rules Exit also unloads an image that never ran, hence counts of 0, 1, 0
// when it succeeds; an UnloadImage after that would name a handle already gone. When Exit refuses,
// UnloadImage has to follow: 0, 1, 1. A refused load that gave a handle goes to UnloadImage
// without Exit: 0, 0, 1.
TEST_F(LoadTest, AnImageThatMustNotStayIsUnloaded) {
  const struct ROW {
    const char* name;
    EFI_STATUS load;
    bool failed_load_gives_handle;
    EFI_MEMORY_TYPE code_type;
    // The firmware's answer to Exit; the members after it are what the test expects.
    EFI_STATUS exit;
    EFI_STATUS status;
    UINTN starts, exits, unloads;
    const char16_t* text;
  } rows[] = {
      {"refused_with_a_handle", EFI_SECURITY_VIOLATION, true, EfiBootServicesCode, EFI_SUCCESS,
       EFI_SECURITY_VIOLATION, 0, 0, 1, u"Image 'FS0:\\d.efi' is not an image.\r\n"},
      {"refused_without_a_handle", EFI_LOAD_ERROR, false, EfiBootServicesCode, EFI_SUCCESS,
       EFI_LOAD_ERROR, 0, 0, 0, u"Image 'FS0:\\d.efi' is not an image.\r\n"},
      {"application_ended", EFI_SUCCESS, false, EfiLoaderCode, EFI_SUCCESS, EFI_INVALID_PARAMETER,
       0, 1, 0, u"Image 'FS0:\\d.efi' is not a driver.\r\n"},
      {"application_the_firmware_will_not_end", EFI_SUCCESS, false, EfiLoaderCode,
       EFI_INVALID_PARAMETER, EFI_INVALID_PARAMETER, 0, 1, 1,
       u"Image 'FS0:\\d.efi' is not a driver.\r\n"},
      {"runtime_driver_started", EFI_SUCCESS, false, EfiRuntimeServicesCode, EFI_SUCCESS,
       EFI_SUCCESS, 1, 0, 0, u"Image 'FS0:\\d.efi' loaded at 1234000 - Success\r\n"},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.name);
    FAKE_IMAGES::load_answer = row.load;
    FAKE_IMAGES::failed_load_gives_handle = row.failed_load_gives_handle;
    FAKE_IMAGES::exit_answer = row.exit;
    FAKE_IMAGES::starts = FAKE_IMAGES::exits = FAKE_IMAGES::unloads = 0;
    FAKE_IMAGES::loaded = {};
    FAKE_IMAGES::loaded.ImageCodeType = row.code_type;
    // The address is never dereferenced here; it shows up in the text of the row that starts, as
    // hexadecimal digits without a prefix: 1234000.
    FAKE_IMAGES::loaded.ImageBase = reinterpret_cast<VOID*>(0x1234000);
    firmware.console_text.clear();
    EXPECT_EQ(LoadDriverImage(u"FS0:\\d.efi", FALSE), row.status);
    EXPECT_EQ(FAKE_IMAGES::starts, row.starts);
    EXPECT_EQ(FAKE_IMAGES::exits, row.exits);
    EXPECT_EQ(FAKE_IMAGES::unloads, row.unloads);
    EXPECT_EQ(firmware.console_text, row.text);
  }
}

}  // namespace

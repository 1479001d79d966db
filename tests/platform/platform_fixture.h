// Shell code on the whole host firmware, in-process: each test installs every service area from
// a machine description (folder volumes under a fresh temporary folder, disks, console...), and
// the kit's platform holders point at that firmware with a test image handle, so the shell's
// own functions run as they would inside Shell.efi.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "storage_fixture.h"
#include "uefi/uefi.h"

class PlatformTest : public ::testing::Test {
 protected:
  // Runs ForgetShellState, then takes the firmware down; fails the test on any fault the memory
  // services reported since the machine started (a bad free; in guard mode a pool block written
  // outside its bounds or after it was freed), which on their own would only be printed.
  void TearDown() override;
  // Frees what the shell's own state holds (mappings, deferred texts, the open-file registry,
  // handle numbers) and drops its bindings and located protocols. Tests that count pool blocks
  // left behind call it before counting.
  void ForgetShellState();

  // Installs the firmware for a machine description (JSON text). "@" in the text stands for the
  // test's temporary folder, so folders can be named as "@/fs0". Without a "volumes" key the
  // machine gets one folder volume over "@/boot" (created empty); without "memory.guard" its
  // memory is guarded.
  void StartMachine(const std::string& machine_json = "{}");
  // Writes a file (folders made as needed) under the temporary folder.
  void WriteHostFile(const std::string& relative, const std::string& content) const;
  void MakeHostFolder(const std::string& relative) const;

  // The test's image handle: a loaded image of the firmware whose path names \EFI\BOOT\Shell.efi
  // on the boot volume, as the shell's own handle would, so it can be a parent of images.
  EFI_HANDLE image_handle = nullptr;
  hostfw::testing_support::TEMP_FOLDER folder;

 private:
  // Fails the test on each memory fault report of the machine running now.
  void ExpectNoMemoryFaults() const;
  bool machine_started = false;
};

// UCS-2 and UTF-8 (ASCII) conversions for assertions.
std::u16string Wide(const std::string& text);
std::string Narrow(const CHAR16* text);

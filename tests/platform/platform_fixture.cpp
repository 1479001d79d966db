#include "platform_fixture.h"

#include <nlohmann/json.hpp>

#include "hostfw/device_path_nodes.h"
#include "hostfw/firmware.h"
#include "kit/platform_globals.h"
#include "test_support.h"

namespace {

std::string ReplaceFolderMarks(const std::string& text, const std::string& folder) {
  std::string out;
  for (char c : text) {
    if (c == '@')
      out += folder;
    else
      out += c;
  }
  return out;
}

EFI_LOADED_IMAGE_PROTOCOL TestLoadedImage;

}  // namespace

void PlatformTest::StartMachine(const std::string& machine_json) {
  hostfw::testing_support::TestOptions() = {};
  hostfw::testing_support::TestOptions().headless = true;
  hostfw::testing_support::TestOptions().virtual_clock = true;
  nlohmann::json machine = nlohmann::json::parse(ReplaceFolderMarks(machine_json, folder_.Path()));
  if (!machine.contains("volumes")) {
    folder_.MakeDirectory("boot");
    machine["volumes"] = nlohmann::json::array({{{"folder", folder_.HostPath("boot")}}});
  }
  hostfw::InstallAllAreas(machine);

  TestLoadedImage = {};
  TestLoadedImage.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  TestLoadedImage.SystemTable = reinterpret_cast<EFI_SYSTEM_TABLE*>(&hostfw::SystemTable);
  TestLoadedImage.DeviceHandle = hostfw::BootVolumeHandle();
  image_handle_ = nullptr;
  ASSERT_EQ(EFI_SUCCESS, hostfw::BootServices.InstallProtocolInterface(
                             &image_handle_, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                             EFI_NATIVE_INTERFACE, &TestLoadedImage));
  TestLoadedImage.ParentHandle = nullptr;
  SetPlatformHolders(image_handle_, reinterpret_cast<EFI_SYSTEM_TABLE*>(&hostfw::SystemTable));
}

void PlatformTest::TearDown() {
  hostfw::testing_support::RunShutdownHooks();
  SetPlatformHolders(nullptr, nullptr);
}

void PlatformTest::WriteHostFile(const std::string& relative, const std::string& content) const {
  folder_.WriteFile(relative, content);
}

void PlatformTest::MakeHostFolder(const std::string& relative) const {
  folder_.MakeDirectory(relative);
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string Narrow(const CHAR16* text) {
  std::string out;
  if (text == nullptr) return "<null>";
  for (; *text; ++text) out += static_cast<char>(*text < 0x80 ? *text : '?');
  return out;
}

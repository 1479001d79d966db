#include "platform_fixture.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "hostfw/device_path/device_path_nodes.h"
#include "hostfw/firmware.h"
#include "hostfw/images/image_loader.h"
#include "hostfw/memory/memory.h"
#include "kit/device_path/handle_paths.h"
#include "kit/device_path/path_build.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "Application/Shell/session/deferred_frees.h"
#include "Application/Shell/session/shell_app_state.h"
#include "support/command_registry/mapping_list.h"
#include "support/command_registry/open_file_registry.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/file_operations.h"
#include "support/handle_parsing/handle_numbering.h"
#include "support/shell_layer/sorting.h"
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

}  // namespace

void PlatformTest::StartMachine(const std::string& machine_json) {
  hostfw::testing_support::TestOptions() = {};
  hostfw::testing_support::TestOptions().headless = true;
  hostfw::testing_support::TestOptions().virtual_clock = true;
  nlohmann::json machine = nlohmann::json::parse(ReplaceFolderMarks(machine_json, folder.Path()));
  if (!machine.contains("volumes")) {
    folder.MakeDirectory("boot");
    machine["volumes"] = nlohmann::json::array({{{"folder", folder.HostPath("boot")}}});
  }
  // Red zones and poisoned freed blocks, so the shell's overruns and uses after free show.
  if (!machine["memory"].contains("guard")) machine["memory"]["guard"] = true;
  if (machine_started) ExpectNoMemoryFaults();  // the install forgets them
  hostfw::InstallAllAreas(machine);
  machine_started = true;

  // A real image of the firmware's loader, so that it can be the parent of images the tests
  // start; its bytes are a small test image, its path the shell's place on the boot volume.
  std::ifstream in(HELLO_IMAGE, std::ios::binary);
  ASSERT_TRUE(in) << HELLO_IMAGE;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  EFI_DEVICE_PATH_PROTOCOL* volume = PathOfHandle(hostfw::BootVolumeHandle());
  EFI_DEVICE_PATH_PROTOCOL* node = MakeFilePathNode(u"\\EFI\\BOOT\\Shell.efi");
  EFI_DEVICE_PATH_PROTOCOL* path = PathAddNode(volume, node);
  image_handle = nullptr;
  const EFI_STATUS status = hostfw::LoadRootImage(&bytes, path, &image_handle);
  PoolFree(volume);
  PoolFree(node);
  PoolFree(path);
  ASSERT_EQ(EFI_SUCCESS, status);
  SetPlatformHolders(image_handle, reinterpret_cast<EFI_SYSTEM_TABLE*>(&hostfw::SystemTable));
}

void PlatformTest::ForgetShellState() {
  // The shell keeps state and pointers into the firmware it ran on; the next test brings a new
  // one.
  BoundShell = nullptr;
  FillFileOperations(nullptr);
  ShellAppState.Parameters = nullptr;
  FreeDeferredBuffers();
  FreeAllMappings();
  ResetMappingCounters();
  FreeOpenFileRegistry();
  ResetOpenFileRegistry();
  ForgetHandleNumbers();
  ForgetSortCollation();
  SharedUnicodeCollation = nullptr;
  SharedDevicePathToText = nullptr;
}

void PlatformTest::TearDown() {
  ForgetShellState();
  hostfw::testing_support::RunShutdownHooks();  // checks the blocks still live
  if (machine_started) ExpectNoMemoryFaults();
  SetPlatformHolders(nullptr, nullptr);
}

void PlatformTest::ExpectNoMemoryFaults() const {
  for (const std::string& report : hostfw::MemoryFaultReports())
    ADD_FAILURE() << "the memory services reported: " << report;
}

void PlatformTest::WriteHostFile(const std::string& relative, const std::string& content) const {
  std::filesystem::create_directories(std::filesystem::path(folder.HostPath(relative)).parent_path());
  folder.WriteFile(relative, content);
}

void PlatformTest::MakeHostFolder(const std::string& relative) const {
  folder.MakeDirectory(relative);
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string Narrow(const CHAR16* text) {
  std::string out;
  if (text == nullptr) return "<null>";
  for (; *text; ++text) out += static_cast<char>(*text < 0x80 ? *text : '?');
  return out;
}

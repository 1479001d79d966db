// What the tests of the shell's mapping members share: a machine with two folder volumes (SATA
// and USB) and one bare disk (block I/O only), device paths made from and shown as text, and the
// cleanup of the shell state those members keep (mappings, queued texts, remembered roots, the
// located protocols), so that no test sees another's.
#pragma once

#include <string>
#include <vector>

#include "Application/Shell/session/deferred_frees.h"
#include "Application/Shell/mappings/mappings.h"
#include "Application/Shell/environment/shell_variables.h"
#include "kit/device_path/handle_paths.h"
#include "kit/device_path/path_build.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "platform_fixture.h"
#include "support/command_registry/mapping_list.h"
#include "support/command_registry/open_file_registry.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/sorting.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/device_path_from_text.h"
#include "uefi/protocol/device_path_to_text.h"

class CoreMappingsTest : public PlatformTest {
 protected:
  void SetUp() override {
    MakeHostFolder("fs0/efi/boot");
    MakeHostFolder("fs1/tools");
    WriteHostFile("fs0/hello.txt", "hello");
    WriteHostFile("disk.img", std::string(1024 * 1024, '\0'));
    StartMachine(MachineJson());
    ASSERT_EQ(EFI_SUCCESS, PrepareCommandServices());
    std::vector<EFI_HANDLE> volumes = HandlesWith(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID);
    ASSERT_EQ(2u, volumes.size());
    volume0 = volumes[0];
    volume1 = volumes[1];
    ASSERT_NE(std::string::npos, Text(PathOfHandle(volume0)).find("Sata("));
    ASSERT_NE(std::string::npos, Text(PathOfHandle(volume1)).find("USB("));
    for (EFI_HANDLE handle : HandlesWith(EFI_BLOCK_IO_PROTOCOL_GUID))
      if (Text(PathOfHandle(handle)).find("HD(") == std::string::npos &&
          Text(PathOfHandle(handle)).find("Sata(0x1,") != std::string::npos)
        disk = handle;
    ASSERT_NE(nullptr, disk);
  }


  virtual std::string MachineJson() const {
    // Guarded pool: freed blocks are poisoned, so a use after free shows as a wrong result.
    return R"({"memory": {"guard": true},
               "volumes": [{"folder": "@/fs0"}, {"folder": "@/fs1", "device": "usb"}],
               "disks": [{"image": "@/disk.img"}]})";
  }

  static std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID& protocol) {
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    std::vector<EFI_HANDLE> found;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &protocol, nullptr, &count, &handles)))
      return found;
    found.assign(handles, handles + count);
    gBS->FreePool(handles);
    return found;
  }

  // The path's text form (as the firmware shows it), "<null>" for NULL.
  static std::string Text(const EFI_DEVICE_PATH_PROTOCOL* path) {
    if (path == nullptr) return "<null>";
    VOID* protocol = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, nullptr, &protocol)))
      return "<no converter>";
    auto* to_text = static_cast<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL*>(protocol);
    CHAR16* text = to_text->ConvertDevicePathToText(path, FALSE, FALSE);
    std::string narrow = Narrow(text);
    PoolFree(text);
    return narrow;
  }

  // A new path from its text form; the caller frees it.
  static EFI_DEVICE_PATH_PROTOCOL* PathFromText(const std::string& text) {
    VOID* protocol = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, nullptr, &protocol)))
      return nullptr;
    auto* from_text = static_cast<EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL*>(protocol);
    std::u16string wide = Wide(text);
    return from_text->ConvertTextToDevicePath(wide.c_str());
  }

  // A new path: the handle's own path with one file-path node holding Name.
  static EFI_DEVICE_PATH_PROTOCOL* FileOn(EFI_HANDLE handle, const std::string& name) {
    std::u16string wide = Wide(name);
    return PathForFile(handle, wide.c_str());
  }

  static void Map(const std::string& name, EFI_HANDLE handle) {
    std::u16string wide = Wide(name);
    ASSERT_EQ(EFI_SUCCESS, AddMapping(wide.c_str(), PathOfHandle(handle), 0, FALSE));
  }

  // The names in MappingList, in order, joined by blanks.
  static std::string MappingNames() {
    std::string names;
    for (LIST_ENTRY* link = GetFirstNode(&MappingList); !IsListHead(&MappingList, link);
         link = GetNextNode(&MappingList, link)) {
      if (!names.empty()) names += " ";
      names += Narrow(RecordFromLink<MAPPING_RECORD, &MAPPING_RECORD::Link>(link)->MapName);
    }
    return names;
  }

  // The value of "cwd", "<null>" when it does not exist.
  static std::string Cwd() {
    CHAR16* value = CopyShellVariable(u"cwd");
    std::string narrow = Narrow(value);
    PoolFree(value);
    return narrow;
  }

  static std::string CurrentName() {
    return CurrentMapping == nullptr ? "<none>" : Narrow(CurrentMapping->MapName);
  }

  EFI_HANDLE volume0 = nullptr;  // over @/fs0, on SATA port 0
  EFI_HANDLE volume1 = nullptr;  // over @/fs1, on USB
  EFI_HANDLE disk = nullptr;     // the bare disk image, on SATA port 1: block I/O only
};

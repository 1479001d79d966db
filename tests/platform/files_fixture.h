// What the tests of opening files and of file lists share: a machine with two folder volumes
// (FS0: over a small tree, also mapped under a second name, and FS1:, write-protected), the
// shell protocol bound as a command sees it, and the cleanup of the shell state those services
// keep (mappings, queued texts, remembered roots, located protocols).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Application/Shell/session/deferred_frees.h"
#include "Application/Shell/files/file_info_entries.h"
#include "Application/Shell/files/file_lists.h"
#include "Application/Shell/mappings/mappings.h"
#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/protocol/shell_protocol.h"
#include "Application/Shell/environment/shell_variables.h"
#include "Application/Shell/streams/stream_files.h"
#include "hostfw/storage/file_system_records.h"
#include "kit/device_path/handle_paths.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "platform_fixture.h"
#include "support/command_registry/mapping_list.h"
#include "support/command_registry/open_file_registry.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/file_operations.h"
#include "support/shell_layer/sorting.h"
#include "uefi/protocol/block_io.h"

class FilesTest : public PlatformTest {
 protected:
  void SetUp() override {
    for (const char* folder :
         {"fs0/efi/boot", "fs0/efi/tools", "fs0/docs", "fs0/empty", "fs1/tools"})
      MakeHostFolder(folder);
    WriteHostFile("fs0/hello.txt", "hello");
    WriteHostFile("fs0/Boot.EFI", "root image");
    WriteHostFile("fs0/efi/a.txt", "efi a");
    WriteHostFile("fs0/efi/boot/bootx64.efi", "boot image");
    WriteHostFile("fs0/efi/boot/Readme.txt", "readme");
    WriteHostFile("fs0/efi/tools/tool.efi", "tool image");
    WriteHostFile("fs0/docs/bootnotes.txt", "notes");
    WriteHostFile("fs1/tools/x.efi", "x");
    WriteHostFile("disk.img", std::string(64 * 1024, '\0'));
    StartMachine(R"({"volumes": [{"folder": "@/fs0"}, {"folder": "@/fs1", "device": "usb",
                                  "read_only": true}],
                     "disks": [{"image": "@/disk.img"}]})");
    ASSERT_EQ(EFI_SUCCESS, PrepareCommandServices());
    std::vector<EFI_HANDLE> volumes = HandlesWith(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID);
    ASSERT_EQ(2u, volumes.size());
    volume0 = volumes[0];
    volume1 = volumes[1];
    Map("FS0:", volume0);
    Map("FS1:", volume1);
    Map("HD0b:", volume0);
    BoundShell = &ShellProtocolInstance;
    FillFileOperations(&ShellProtocolInstance);
    parameters = {};
    parameters.StdIn = &ConsoleStdInFile;
    ShellAppState.Parameters = &parameters;
    ASSERT_EQ(EFI_SUCCESS, SetCurDir(nullptr, u"FS0:\\"));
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

  static void Map(const std::string& name, EFI_HANDLE handle) {
    std::u16string wide = Wide(name);
    ASSERT_EQ(EFI_SUCCESS, AddMapping(wide.c_str(), PathOfHandle(handle), 0, FALSE));
  }

  // The entries' full names in list order; empty for a NULL list.
  static std::vector<std::string> FullNames(EFI_SHELL_FILE_INFO* list) {
    std::vector<std::string> names;
    if (list == nullptr) return names;
    for (EFI_LIST_ENTRY* link = GetFirstNode(&list->Link); !IsListHead(&list->Link, link);
         link = GetNextNode(&list->Link, link))
      names.push_back(Narrow(FileInfoOfLink(link)->FullName));
    return names;
  }
  static std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }

  // Everything the file delivers from its position on.
  static std::string ReadAll(SHELL_FILE_HANDLE handle) {
    auto* file = static_cast<EFI_FILE_PROTOCOL*>(handle);
    std::string bytes;
    for (;;) {
      char buffer[64];
      UINTN size = sizeof(buffer);
      if (EFI_ERROR(file->Read(file, &size, buffer)) || size == 0) return bytes;
      bytes.append(buffer, size);
    }
  }

  // Whether the host firmware still has the handle open.
  static bool IsOpenOnVolume(SHELL_FILE_HANDLE handle) {
    return hostfw::FileOf(static_cast<EFI_FILE_PROTOCOL*>(handle)) != nullptr;
  }

  bool HostFileExists(const std::string& relative) const {
    return access((folder.Path() + "/" + relative).c_str(), F_OK) == 0;
  }

  EFI_HANDLE volume0 = nullptr;  // @/fs0, mapped as FS0: and HD0b:
  EFI_HANDLE volume1 = nullptr;  // @/fs1, write-protected, mapped as FS1:
  EFI_SHELL_PARAMETERS_PROTOCOL parameters{};
};

// The default mappings on the host firmware: FS and BLK names numbered by the sorted text of the
// devices' paths, consistent names beside the FS names, and the "path" they write.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Application/Shell/session/deferred_frees.h"
#include "Application/Shell/protocol/shell_protocol.h"
#include "Application/Shell/environment/shell_variables.h"
#include "hostfw/firmware.h"
#include "hostfw/memory/memory.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "platform_fixture.h"
#include "support/command_registry/default_mappings.h"
#include "support/command_registry/mapping_list.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/sorting.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

using MAPPINGS = std::vector<std::pair<std::string, std::string>>;  // name, device-path text

// Each test calls Start itself, with its own machine where needed, then changes handles or
// variables, runs BuildDefaultMappings and reads the outcome through Mappings and SearchPath. The
// mapping list and CurrentMapping are global, so TearDown has to clear them between tests.
class MappingDefaults : public PlatformTest {
 protected:
  void Start(const std::string& machine = "{}") {
    StartMachine(machine);
    ForgetSortCollation();
    ASSERT_EQ(PrepareCommandServices(), EFI_SUCCESS);
    BoundShell = &ShellProtocolInstance;
    hostfw::BeginImageAccounting();
  }
  void TearDown() override {
    // The shell state is dropped before the count, because mappings a test leaves in place would
    // otherwise be reported as unfreed blocks. The base TearDown comes last, as both steps still
    // use the machine.
    ForgetShellState();
    EXPECT_TRUE(hostfw::UnfreedPoolBlocks().empty()) << "pool blocks left behind";
    PlatformTest::TearDown();
  }

  static std::string TextOf(const EFI_DEVICE_PATH_PROTOCOL* Path) {
    // Both flags FALSE ask for the full text without display-only or shortcut forms, as the
    // expected strings spell it. The caller owns the returned pool text.
    CHAR16* text = SharedDevicePathToText->ConvertDevicePathToText(Path, FALSE, FALSE);
    std::string narrow = Narrow(text);
    PoolFree(text);
    return narrow;
  }
  static MAPPINGS Mappings() {
    // Pairs are taken in list order and vectors compare element by element, so an expected list
    // checks the order too.
    MAPPINGS mappings;
    for (LIST_ENTRY* link = GetFirstNode(&MappingList); !IsListHead(&MappingList, link);
         link = GetNextNode(&MappingList, link)) {
      auto* record = RecordFromLink<MAPPING_RECORD, &MAPPING_RECORD::Link>(link);
      mappings.emplace_back(Narrow(record->MapName), TextOf(record->DevicePath));
    }
    return mappings;
  }
  static std::string SearchPath() {
    const CHAR16* path = BoundShell->GetEnv(u"path");
    return path == nullptr ? "<unset>" : Narrow(path);
  }
  // Takes Protocol off every handle that carries it.
  static void RemoveProtocolEverywhere(const EFI_GUID& Protocol) {
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &Protocol, nullptr, &count, &handles)))
      return;
    // The handle buffer is a snapshot, so uninstalling does not disturb the loop. The uninstall
    // call needs the exact interface pointer, hence the lookup first.
    for (UINTN i = 0; i < count; ++i) {
      VOID* interface = nullptr;
      ASSERT_EQ(gBS->HandleProtocol(handles[i], &Protocol, &interface), EFI_SUCCESS);
      ASSERT_EQ(gBS->UninstallProtocolInterface(handles[i], &Protocol, interface), EFI_SUCCESS);
    }
    gBS->FreePool(handles);
  }
};

constexpr const char* BOOT_PARTITION =
    "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/"
    "HD(1,GPT,5EED0000-0001-4F53-9C4A-484F53544657,0x800,0x200000)";

// The name HD2a65535a1: is index 2 followed by the numbers along the path, switching between
// letters and digits: SATA port 0 gives a, 0xFFFF gives 65535, unit 0 gives a, partition 1 gives
// 1. The partition also has block I/O, so it appears again as BLK1:, after the disk whose text is
// its prefix.
TEST_F(MappingDefaults, TheDefaultMachineGetsOneFileSystemItsDiskAndItsPartition) {
  Start();
  EXPECT_EQ(BuildDefaultMappings(), EFI_SUCCESS);
  // Before the SATA controller in text order come the keyboard and mouse below Pci(0x1F,0x0):
  // the volume's hardware is the third identity path.
  EXPECT_EQ(Mappings(), (MAPPINGS{{"FS0:", BOOT_PARTITION},
                                  {"HD2a65535a1:", BOOT_PARTITION},
                                  {"BLK0:", "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"},
                                  {"BLK1:", BOOT_PARTITION}}));
  EXPECT_EQ(SearchPath(), ".\\;FS0:\\efi\\tools\\;FS0:\\efi\\boot\\;FS0:\\");
  EXPECT_TRUE(VariableIsVolatile(u"path"));
}

// The volumes are listed as SATA, NVMe, USB, but the texts sort Pci(0x14 before Pci(0x1D before
// Pci(0x1F, so the last one listed becomes FS0: and the first FS2:. The partition GUIDs still show
// the listed order, 5EED0000 to 5EED0002.
TEST_F(MappingDefaults, VolumesAndDisksAreNumberedByTheTextOfTheirPathsNotTheirOrder) {
  MakeHostFolder("sata");
  MakeHostFolder("nvme");
  MakeHostFolder("usb");
  WriteHostFile("blank.img", std::string(1 << 20, '\0'));  // a disk without partitions
  Start(R"({"volumes": [{"folder": "@/sata"}, {"folder": "@/nvme", "device": "nvme"},
                        {"folder": "@/usb", "device": "usb"}],
            "disks": [{"image": "@/blank.img"}]})");
  EXPECT_EQ(BuildDefaultMappings(), EFI_SUCCESS);
  const std::string usb = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)";
  const std::string usb_part =
      usb + "/HD(1,GPT,5EED0002-0001-4F53-9C4A-484F53544657,0x800,0x200000)";
  const std::string nvme =
      "PciRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/NVMe(0x1,00-25-38-41-00-00-00-01)";
  const std::string nvme_part =
      nvme + "/HD(1,GPT,5EED0001-0001-4F53-9C4A-484F53544657,0x800,0x200000)";
  const std::string sata = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)";
  // Identity paths in text order: USB controller 0, NVMe bridge 1, keyboard 2, mouse 3, SATA
  // controller 4 (both SATA ports share it), graphics 5.
  EXPECT_EQ(Mappings(), (MAPPINGS{{"FS0:", usb_part},
                                  {"HD0b0b:", usb_part},
                                  {"FS1:", nvme_part},
                                  {"HD1b:", nvme_part},
                                  {"FS2:", BOOT_PARTITION},
                                  {"HD4a65535a1:", BOOT_PARTITION},
                                  {"BLK0:", usb},
                                  {"BLK1:", usb_part},
                                  {"BLK2:", nvme},
                                  {"BLK3:", nvme_part},
                                  {"BLK4:", sata},
                                  {"BLK5:", BOOT_PARTITION},
                                  {"BLK6:", "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)"}}));
  EXPECT_EQ(SearchPath(),
            ".\\;FS0:\\efi\\tools\\;FS0:\\efi\\boot\\;FS0:\\;"
            "FS1:\\efi\\tools\\;FS1:\\efi\\boot\\;FS1:\\;"
            "FS2:\\efi\\tools\\;FS2:\\efi\\boot\\;FS2:\\");
}

// The extra handle carries the same file system interface but no device path. It uses up number 0
// without a record in the list, so the real volume becomes FS1:, while its consistent name, built
// from the hardware path, stays as on the default machine.
TEST_F(MappingDefaults, AFileSystemWithoutADevicePathUsesUpFs0AndGetsNoMapping) {
  Start();
  VOID* file_system = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(hostfw::BootVolumeHandle(), &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
                                &file_system),
            EFI_SUCCESS);
  EFI_HANDLE bare = nullptr;
  ASSERT_EQ(gBS->InstallProtocolInterface(&bare, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
                                          EFI_NATIVE_INTERFACE, file_system),
            EFI_SUCCESS);
  EXPECT_EQ(BuildDefaultMappings(), EFI_SUCCESS);
  const MAPPINGS mappings = Mappings();
  ASSERT_GE(mappings.size(), 2u);
  EXPECT_EQ(mappings[0], (std::pair<std::string, std::string>{"FS1:", BOOT_PARTITION}));
  EXPECT_EQ(mappings[1].first, "HD2a65535a1:");
  EXPECT_EQ(FindMapping(u"FS0:"), nullptr);
  EXPECT_EQ(SearchPath(), ".\\;FS1:\\efi\\tools\\;FS1:\\efi\\boot\\;FS1:\\");
}

TEST_F(MappingDefaults, BlockDevicesAloneGetBlkNamesAndLeaveThePathUnset) {
  Start();
  // With an old value in place, the unset path at the end shows that the build removes it when
  // there is no file system to name.
  ASSERT_EQ(BoundShell->SetEnv(u"path", u"FS9:\\old", TRUE), EFI_SUCCESS);
  RemoveProtocolEverywhere(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID);
  EXPECT_EQ(BuildDefaultMappings(), EFI_SUCCESS);
  EXPECT_EQ(Mappings(), (MAPPINGS{{"BLK0:", "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"},
                                  {"BLK1:", BOOT_PARTITION}}));
  EXPECT_EQ(SearchPath(), "<unset>");
}

TEST_F(MappingDefaults, NoStorageAtAllIsNotFoundWithAnEmptyListAndNoPath) {
  Start();
  // This build must succeed first, or the empty list below would prove nothing: a build that finds
  // no devices returns an error yet still clears the earlier mappings.
  ASSERT_EQ(BuildDefaultMappings(), EFI_SUCCESS);
  RemoveProtocolEverywhere(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID);
  RemoveProtocolEverywhere(EFI_BLOCK_IO_PROTOCOL_GUID);
  EXPECT_EQ(BuildDefaultMappings(), EFI_NOT_FOUND);
  EXPECT_TRUE(Mappings().empty()) << "the earlier mappings are gone too";
  EXPECT_EQ(SearchPath(), "<unset>");
}

TEST_F(MappingDefaults, ARebuildStartsTheCountersAgainAndDropsTheCurrentMapping) {
  MakeHostFolder("one");
  MakeHostFolder("two");
  Start(R"({"volumes": [{"folder": "@/one"}, {"folder": "@/two", "device": "usb"}]})");
  ASSERT_EQ(BoundShell->SetEnv(u"path", u"FS9:\\mine", FALSE), EFI_SUCCESS);
  ASSERT_EQ(BuildDefaultMappings(), EFI_SUCCESS);
  const MAPPINGS first = Mappings();
  const std::string first_path = SearchPath();
  EXPECT_EQ(first_path.find("FS9:"), std::string::npos) << "a user's path is replaced";

  // Two volumes took FS0: and FS1:, so the next number is 2. Had the rebuild counted on from
  // there, its names would differ from the first list.
  CHAR16* next = NextMappingName(FALSE);
  EXPECT_EQ(Narrow(next), "FS2:");
  PoolFree(next);
  // The lower-case name finds FS1:, so the lookup ignores case. The rebuild replaces the records,
  // so a pointer kept across it would refer to one that is gone.
  CurrentMapping = FindMapping(u"fs1:");
  ASSERT_NE(CurrentMapping, nullptr);

  ASSERT_EQ(BuildDefaultMappings(), EFI_SUCCESS);
  EXPECT_EQ(CurrentMapping, nullptr);
  EXPECT_EQ(Mappings(), first);
  EXPECT_EQ(SearchPath(), first_path) << "written anew, not extended twice";
  EXPECT_TRUE(VariableIsVolatile(u"path"));
}

}  // namespace

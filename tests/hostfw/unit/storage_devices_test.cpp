// InstallStorage: the machine's volumes and disks as handles with realistic device paths, the
// boot volume and its overlay, and the machine sections' checks.
#include <fstream>

#include "hostfw/device_path_text.h"
#include "storage_fixture.h"

namespace hostfw::testing_support {
namespace {

// Checks what InstallStorage makes of the run options and the machine description: handles with
// block, disk and file system protocols, their device paths and the boot volume. A test fills
// folder_, sets TestOptions and passes a Machine to InstallStorage, then looks at the result
// through BootServices as a UEFI program would. The helpers collect handles by protocol and turn
// their paths into text, keeping the order in which they are found, since that order is part of
// what is checked. The options are shared between tests and are reset in TearDown.
class StorageDevices : public StorageTest {
 protected:
  void TearDown() override {
    // The options outlive the test object, so a folder or machine file set here would otherwise
    // carry over into the next test.
    TestOptions() = RunOptions{};
    StorageTest::TearDown();
  }
  // Failures come back as marker texts, so a handle without a usable path shows up in the
  // comparison of a whole list.
  static std::string PathText(EFI_HANDLE handle) {
    VOID* path = nullptr;
    if (BootServices.HandleProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path) != EFI_SUCCESS)
      return "<no path>";
    std::u16string text;
    if (!PathToText(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path), 4096, false, &text))
      return "<bad>";
    return Ucs2ToUtf8(text);
  }
  static std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID& protocol) {
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    std::vector<EFI_HANDLE> result;
    if (BootServices.LocateHandleBuffer(ByProtocol, &protocol, nullptr, &count, &handles) !=
        EFI_SUCCESS)
      return result;
    // The handle array belongs to the caller once the call succeeds. It is copied first and then
    // freed; on failure, which includes finding no handle, the result stays empty.
    result.assign(handles, handles + count);
    BootServices.FreePool(handles);
    return result;
  }
  static std::vector<std::string> PathsWith(const EFI_GUID& protocol) {
    std::vector<std::string> texts;
    for (EFI_HANDLE handle : HandlesWith(protocol)) texts.push_back(PathText(handle));
    return texts;
  }
  // A small MBR disk image with one partition at 0x800, 0x800 blocks long.
  void MakeMbrImage(const std::string& relative) {
    // 4096 blocks of 512 bytes. The partition starts at 0x800 and is 0x800 long, so it ends
    // exactly with the image.
    std::string bytes(4096 * 512, '\0');
    auto put = [&](size_t offset, uint32_t value) {
      for (int i = 0; i < 4; ++i) bytes[offset + i] = char(value >> (8 * i));
    };
    put(440, 0xCAFE0001);
    bytes[446 + 4] = 0x0C;
    put(446 + 8, 0x800);
    put(446 + 12, 0x800);
    bytes[510] = char(0x55);
    bytes[511] = char(0xAA);
    folder_.WriteFile(relative, bytes);
  }
  // Gives null if the handle has no file system or the volume does not open. The caller closes the
  // root.
  static EFI_FILE_PROTOCOL* RootOf(EFI_HANDLE handle) {
    VOID* interface = nullptr;
    if (BootServices.HandleProtocol(handle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &interface) !=
        EFI_SUCCESS)
      return nullptr;
    auto* file_system = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*>(interface);
    EFI_FILE_PROTOCOL* root = nullptr;
    file_system->OpenVolume(file_system, &root);
    return root;
  }
};

TEST_F(StorageDevices, VolumesAndDisksGetRealisticPathsInMappingOrder) {
  folder_.MakeDirectory("first");
  folder_.MakeDirectory("second");
  folder_.MakeDirectory("third");
  MakeMbrImage("disk.img");
  TestOptions().fs_dirs = {folder_.HostPath("first")};
  // Only the location matters here, as the description is parsed from the string below. The names
  // second, third and disk.img are resolved against the folder of this path.
  TestOptions().machine_file = folder_.HostPath("machine.json");
  Machine machine = Machine::parse(R"({
    "volumes": [{"folder": "second", "device": "usb", "label": "DATA"},
                {"folder": "third", "device": "nvme", "size_bytes": 16777216}],
    "disks": [{"image": "disk.img"}]
  })");
  InstallStorage(machine);
  const std::string guid_tail = "-4F53-9C4A-484F53544657";
  // The folder from the options comes first, then the volumes in the order listed, and the GUIDs
  // count along: 5EED0000, 5EED0001, 5EED0002. The last number is the length in blocks: 16777216 /
  // 512 = 32768 (0x8000) for the third, and 0x200000 blocks, or 1 GiB, where no size is given.
  EXPECT_EQ(PathsWith(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID),
            (std::vector<std::string>{
                "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,5EED0000-0001" +
                    guid_tail + ",0x800,0x200000)",
                "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)/HD(1,GPT,5EED0001-0001" + guid_tail +
                    ",0x800,0x200000)",
                "PciRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/NVMe(0x1,00-25-38-41-00-00-00-01)/"
                "HD(1,GPT,5EED0002-0001" +
                    guid_tail + ",0x800,0x8000)",
            }));
  std::vector<std::string> block_paths = PathsWith(EFI_BLOCK_IO_PROTOCOL_GUID);
  EXPECT_EQ(block_paths.size(),
            8u);  // three volume disks and their partitions, the image and its one
  // Each disk is followed by its partition, so the three volumes take places 0 to 5 and the image
  // 6 and 7. The image sits on SATA port 1 because the first volume already has port 0.
  EXPECT_EQ(block_paths[0], "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)");
  EXPECT_EQ(block_paths[6], "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)");
  EXPECT_EQ(block_paths[7],
            "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)/HD(1,MBR,0xCAFE0001,0x800,0x800)");
  EXPECT_EQ(HandlesWith(EFI_DISK_IO_PROTOCOL_GUID).size(), 8u);
  // The boot volume is the first file system in the list, here the folder given in the options.
  EXPECT_EQ(BootVolumeHandle(), HandlesWith(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID).front());

  // The made-up disk of a volume carries the GPT its partition's node describes.
  VOID* interface = nullptr;
  ASSERT_EQ(BootServices.HandleProtocol(HandlesWith(EFI_BLOCK_IO_PROTOCOL_GUID)[0],
                                        &EFI_BLOCK_IO_PROTOCOL_GUID, &interface),
            EFI_SUCCESS);
  auto* disk = static_cast<EFI_BLOCK_IO_PROTOCOL*>(interface);
  uint8_t block[512];
  // LBA 1 is where the primary GPT header lies. The volume is only a folder, so this block has to
  // be made up by the disk.
  ASSERT_EQ(disk->ReadBlocks(disk, disk->Media->MediaId, 1, sizeof block, block), EFI_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 8), "EFI PART");
}

TEST_F(StorageDevices, WithoutVolumesTheCurrentFolderBoots) {
  // Neither the options nor the machine name a volume, and exactly one must still be installed.
  InstallStorage(Machine::object());
  ASSERT_EQ(HandlesWith(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID).size(), 1u);
  EXPECT_NE(BootVolumeHandle(), nullptr);
}

TEST_F(StorageDevices, TheBootVolumeShowsItsOverlay) {
  TEMP_FOLDER images;
  images.WriteFile("Shell.efi", "MZ shell");
  images.WriteFile("Other.efi", "MZ other");
  TestOptions().fs_dirs = {folder_.Path()};
  // An overlay may be added on either side of InstallStorage; both must show in the same tree
  // below.
  AddBootVolumeOverlay(u"\\EFI\\BOOT\\Shell.efi", images.HostPath("Shell.efi"));  // before install
  InstallStorage(Machine::object());
  AddBootVolumeOverlay(u"\\EFI\\Tools\\Other.efi", images.HostPath("Other.efi"));  // after
  EFI_FILE_PROTOCOL* root = RootOf(BootVolumeHandle());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ReadNames(root), (std::vector<std::u16string>{u"EFI"}));
  EFI_FILE_PROTOCOL* efi = Open(root, u"efi", READ);
  // A subdirectory lists "." and ".." first, which the root above does not.
  EXPECT_EQ(ReadNames(efi), (std::vector<std::u16string>{u".", u"..", u"BOOT", u"Tools"}));
  EFI_FILE_PROTOCOL* shell = Open(root, u"\\EFI\\BOOT\\SHELL.EFI", READ);
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(ReadAll(shell), "MZ shell");
  // The image on the host is an ordinary file; the overlay entry is read-only whatever its source
  // allows.
  EXPECT_EQ(Info(shell).attributes, EFI_FILE_READ_ONLY);
  EXPECT_EQ(OpenStatus(root, u"\\EFI\\BOOT\\Shell.efi", READ_WRITE), EFI_ACCESS_DENIED);
  // Delete closes the handle even when it refuses, so shell is not closed again at the end.
  EXPECT_EQ(shell->Delete(shell), EFI_WARN_DELETE_FAILURE);
  // Listing, opening and the refused delete must not make the overlay's directories real on the
  // host.
  EXPECT_FALSE(folder_.Exists("EFI"));

  // Creating inside an overlay directory makes it real, and the overlay still shows beside it.
  EFI_FILE_PROTOCOL* boot = Open(root, u"EFI\\BOOT", READ);
  // `boot` was opened for reading only. The right to create comes from the mode of this call and
  // not from that of the directory handle.
  EFI_FILE_PROTOCOL* notes = Open(boot, u"notes.txt", CREATE);
  ASSERT_NE(notes, nullptr);
  notes->Close(notes);
  EXPECT_TRUE(folder_.Exists("EFI/BOOT/notes.txt"));
  // The handle was opened before notes.txt existed and lists it all the same. N sorts before S
  // without regard to case, so the real file comes before the overlay's.
  EXPECT_EQ(ReadNames(boot),
            (std::vector<std::u16string>{u".", u"..", u"notes.txt", u"Shell.efi"}));
  boot->Close(boot);
  efi->Close(efi);
  root->Close(root);
}

struct MACHINE_ROW {
  const char* what;
  const char* machine;
};

TEST_F(StorageDevices, MalformedSectionsFailTheSetup) {
  // One byte, so it exists but does not fill a single block.
  folder_.WriteFile("tiny.img", "x");
  TestOptions().machine_file = folder_.HostPath("machine.json");
  // The folder "." is the one holding the machine file and does exist, so in those rows only the
  // other setting can be the cause of the failure.
  const MACHINE_ROW rows[] = {
      {"volumes not a list", R"({"volumes": {}})"},
      {"a volume without a folder", R"({"volumes": [{"label": "X"}]})"},
      {"a missing folder", R"({"volumes": [{"folder": "nowhere"}]})"},
      {"an unknown volume setting", R"({"volumes": [{"folder": ".", "colour": 1}]})"},
      {"an unknown device", R"({"volumes": [{"folder": ".", "device": "scsi"}]})"},
      {"an odd block size", R"({"volumes": [{"folder": ".", "block_size": 1000}]})"},
      {"a negative limit", R"({"volumes": [{"folder": ".", "volume_full_after_bytes": -1}]})"},
      {"a missing image", R"({"disks": [{"image": "nowhere.img"}]})"},
      {"an image smaller than a block", R"({"disks": [{"image": "tiny.img"}]})"},
      {"an unknown disk setting", R"({"disks": [{"image": "tiny.img", "speed": 1}]})"},
  };
  // Only SETUP_FAILED counts: another exception type, or a setup that goes through, fails the row.
  for (const MACHINE_ROW& row : rows)
    EXPECT_THROW(InstallStorage(Machine::parse(row.machine)), SETUP_FAILED) << row.what;
}

}  // namespace
}  // namespace hostfw::testing_support

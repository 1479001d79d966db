// InstallStorage: the machine's volumes and disks as handles with realistic device paths, the
// boot volume and its overlay, and the machine sections' checks.
#include "hostfw/storage/block_devices.h"
#include "hostfw/storage/partitions.h"
#include "storage_fixture.h"

namespace hostfw::testing_support {
namespace {

// Runs InstallStorage on machine descriptions and checks the handles, device paths, partition
// tables and folders that result, or the failure it throws. A test prepares host folders and
// images, fills the global TestOptions, and only then installs, because the install reads both.
// Results are found by protocol, in handle order, and used through the boot services as a loaded
// program would use them. The later tests feed in bad settings, compare the exact messages, and
// then install the largest values that must still pass.
class StorageDevices : public StorageTest {
 protected:
  // TestOptions outlives a single test, so it is put back to its defaults here; otherwise the
  // folders and machine file of one test would carry over to the next.
  void TearDown() override {
    TestOptions() = RunOptions{};
    StorageTest::TearDown();
  }
  // Keeps the order in which HandlesCarrying lists the handles, which lets a test compare paths
  // and order in one step.
  static std::vector<std::string> PathsWith(const EFI_GUID& protocol) {
    std::vector<std::string> texts;
    for (EFI_HANDLE handle : HandlesCarrying(protocol)) texts.push_back(DevicePathText(handle));
    return texts;
  }
  // Gives null when the handle carries no file system. The status of OpenVolume is not looked at,
  // so callers test the root before using it, and they close it themselves.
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
  folder.MakeDirectory("first");
  folder.MakeDirectory("second");
  folder.MakeDirectory("third");
  WriteMbrImage(folder, "disk.img");
  // A folder given as an option comes before the volumes of the machine: it becomes volume 0, on
  // the first SATA port, and is the one that boots.
  TestOptions().fs_dirs = {folder.HostPath("first")};
  // Only the path matters, as the file is never written: relative names such as "second" and
  // "disk.img" are looked up in its folder.
  TestOptions().machine_file = folder.HostPath("machine.json");
  Machine machine = Machine::parse(R"({
    "volumes": [{"folder": "second", "device": "usb", "label": "DATA"},
                {"folder": "third", "device": "nvme", "size_bytes": 16777216}],
    "disks": [{"image": "disk.img"}]
  })");
  InstallStorage(machine);
  const std::string guid_tail = "-4F53-9C4A-484F53544657";
  // The digits after 5EED count the volumes from 0. Each partition starts at block 0x800, which is
  // 1 MiB. Without a size a volume gets 0x200000 blocks of 512 bytes, 1 GiB; the third asks for
  // 16777216 bytes, which is 0x8000 blocks.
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
  EXPECT_EQ(block_paths[0], "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)");
  // Each disk is followed by its partition, so the three volumes fill entries 0 to 5 and the image
  // comes at 6. It sits on SATA port 1 because the first volume's disk took port 0; the USB and
  // NVMe disks use up no SATA port.
  EXPECT_EQ(block_paths[6], "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)");
  EXPECT_EQ(block_paths[7],
            "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)/HD(1,MBR,0xCAFE0001,0x800,0x800)");
  EXPECT_EQ(HandlesCarrying(EFI_DISK_IO_PROTOCOL_GUID).size(), 8u);
  EXPECT_EQ(BootVolumeHandle(), HandlesCarrying(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID).front());

  // The made-up disk of a volume carries the GPT its partition's node describes.
  VOID* interface = nullptr;
  ASSERT_EQ(BootServices.HandleProtocol(HandlesCarrying(EFI_BLOCK_IO_PROTOCOL_GUID)[0],
                                        &EFI_BLOCK_IO_PROTOCOL_GUID, &interface),
            EFI_SUCCESS);
  auto* disk = static_cast<EFI_BLOCK_IO_PROTOCOL*>(interface);
  uint8_t block[512];
  // Block 1 of a GPT disk holds the table's header, which begins with the eight characters
  // compared below; block 0 is left to the protective MBR.
  ASSERT_EQ(disk->ReadBlocks(disk, disk->Media->MediaId, 1, sizeof block, block), EFI_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 8), "EFI PART");
}

TEST_F(StorageDevices, WithoutVolumesTheCurrentFolderBoots) {
  // An empty machine and no folder options must still give exactly one volume, so there is
  // something to boot from.
  InstallStorage(Machine::object());
  ASSERT_EQ(HandlesCarrying(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID).size(), 1u);
  EXPECT_NE(BootVolumeHandle(), nullptr);
}

TEST_F(StorageDevices, TheBootVolumeShowsItsOverlay) {
  // The overlay's sources live in a folder of their own. The volume's folder stays empty, so
  // whatever the volume lists at first can only come from the overlay.
  TEMP_FOLDER images;
  images.WriteFile("Shell.efi", "MZ shell");
  images.WriteFile("Other.efi", "MZ other");
  TestOptions().fs_dirs = {folder.Path()};
  // One entry is added before the install and one after it, since both must show up on the same
  // volume.
  AddBootVolumeOverlay(u"\\EFI\\BOOT\\Shell.efi", images.HostPath("Shell.efi"));  // before install
  InstallStorage(Machine::object());
  AddBootVolumeOverlay(u"\\EFI\\Tools\\Other.efi", images.HostPath("Other.efi"));  // after
  EFI_FILE_PROTOCOL* root = RootOf(BootVolumeHandle());
  ASSERT_NE(root, nullptr);
  // The root lists no "." and "..", while the directory below it does. Opening it as "efi" also
  // shows that names match without regard to case.
  EXPECT_EQ(ReadNames(root), (std::vector<std::u16string>{u"EFI"}));
  EFI_FILE_PROTOCOL* efi = Open(root, u"efi", READ);
  EXPECT_EQ(ReadNames(efi), (std::vector<std::u16string>{u".", u"..", u"BOOT", u"Tools"}));
  EFI_FILE_PROTOCOL* shell = Open(root, u"\\EFI\\BOOT\\SHELL.EFI", READ);
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(ReadAll(shell), "MZ shell");
  EXPECT_EQ(Info(shell).attributes, EFI_FILE_READ_ONLY);
  EXPECT_EQ(OpenStatus(root, u"\\EFI\\BOOT\\Shell.efi", READ_WRITE), EFI_ACCESS_DENIED);
  // Delete closes the handle even when it only returns the warning, so shell must not be used or
  // closed after this line.
  EXPECT_EQ(shell->Delete(shell), EFI_WARN_DELETE_FAILURE);
  // Up to here the overlay's directories exist only in the volume's view, and nothing has been
  // made in the host folder.
  EXPECT_FALSE(folder.Exists("EFI"));

  // Creating inside an overlay directory makes it real, and the overlay still shows beside it.
  EFI_FILE_PROTOCOL* boot = Open(root, u"EFI\\BOOT", READ);
  EFI_FILE_PROTOCOL* notes = Open(boot, u"notes.txt", CREATE);
  ASSERT_NE(notes, nullptr);
  notes->Close(notes);
  EXPECT_TRUE(folder.Exists("EFI/BOOT/notes.txt"));
  // The handle in boot was opened before the host had this directory, yet it must list the new
  // real file and the overlay's file together.
  EXPECT_EQ(ReadNames(boot),
            (std::vector<std::u16string>{u".", u"..", u"notes.txt", u"Shell.efi"}));
  boot->Close(boot);
  efi->Close(efi);
  root->Close(root);
}

// Volumes naming one disk are its partitions, in their order, placed where the first of them
// stands; the device one of them gives is the whole disk's.
TEST_F(StorageDevices, VolumesNamingOneDiskAreItsPartitions) {
  for (const char* name : {"a", "b", "c", "d"}) folder.MakeDirectory(name);
  folder.WriteFile("c/only-in-c.txt", "c");
  TestOptions().machine_file = folder.HostPath("machine.json");
  // Volumes a, c and d share the disk "main" and b gets one of its own. In blocks of 512 bytes the
  // sizes are 0x800, 0x1000 and 0x801 for a, c and d. Only d names a device, and that puts all
  // three on USB.
  InstallStorage(Machine::parse(R"({"volumes": [
    {"folder": "a", "disk": "main", "size_bytes": 1048576},
    {"folder": "b"},
    {"folder": "c", "disk": "main", "size_bytes": 2097152, "read_only": true},
    {"folder": "d", "disk": "main", "size_bytes": 1049088, "device": "usb"}
  ]})"));
  const std::string usb = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)";
  const std::string tail = "-0001-4F53-9C4A-484F53544657";
  // The number in HD() is the place on the disk, while the one after 5EED is the place in the
  // list, so c is partition 2 with 5EED0002. The handles go disk by disk, which puts b last
  // although it is listed second.
  EXPECT_EQ(PathsWith(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID),
            (std::vector<std::string>{
                usb + "/HD(1,GPT,5EED0000" + tail + ",0x800,0x800)",
                usb + "/HD(2,GPT,5EED0002" + tail + ",0x1000,0x1000)",
                usb + "/HD(3,GPT,5EED0003" + tail + ",0x2000,0x801)",  // 1 MiB boundaries
                "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,5EED0001" + tail +
                    ",0x800,0x200000)",
            }));

  // The disk's own table says the same, and each partition is write-protected as its volume is.
  EFI_HANDLE disk_handle = HandleWithPath(usb);
  ASSERT_NE(disk_handle, nullptr);
  VOID* interface = nullptr;
  ASSERT_EQ(BootServices.HandleProtocol(disk_handle, &EFI_BLOCK_IO_PROTOCOL_GUID, &interface),
            EFI_SUCCESS);
  auto* disk = static_cast<EFI_BLOCK_IO_PROTOCOL*>(interface);
  // The last partition covers blocks 0x2000 to 0x2800. The backup GPT follows it with 32 blocks of
  // entries (128 entries of 128 bytes) and one block of header, so the disk ends at block 0x2821.
  EXPECT_EQ(disk->Media->LastBlock, 0x2800u + 1 + 32);
  // One write-protected volume must not protect the whole disk, since a and d on it stay writable.
  EXPECT_FALSE(disk->Media->ReadOnly);
  EXPECT_TRUE(disk->Media->RemovableMedia);
  // Lets the table parser read through the disk's own Block I/O, so it sees what a program would
  // see. The fixed 512 has to agree with the block size passed to ReadPartitionTable.
  BLOCK_READER read = [disk](uint64_t lba, uint8_t* block) {
    return disk->ReadBlocks(disk, disk->Media->MediaId, lba, 512, block) == EFI_SUCCESS;
  };
  std::vector<DISK_PARTITION> table = ReadPartitionTable(read, 512, disk->Media->LastBlock);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[1].start, 0x1000u);
  EXPECT_EQ(table[2].blocks, 0x801u);
  std::vector<bool> read_only;
  for (EFI_HANDLE handle : HandlesCarrying(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID)) {
    ASSERT_EQ(BootServices.HandleProtocol(handle, &EFI_BLOCK_IO_PROTOCOL_GUID, &interface),
              EFI_SUCCESS);
    read_only.push_back(static_cast<EFI_BLOCK_IO_PROTOCOL*>(interface)->Media->ReadOnly);
  }
  // In handle order this is a, c, d, b, so the single true belongs to c.
  EXPECT_EQ(read_only, (std::vector<bool>{false, true, false, false}));

  // Each partition serves its own folder; the first volume listed still boots.
  EFI_FILE_PROTOCOL* root = RootOf(HandlesCarrying(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID)[1]);
  // Handle 1 is c, the second partition of the shared disk. Its marker file tells its folder apart
  // from the other three, which are empty.
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ReadNames(root), (std::vector<std::u16string>{u"only-in-c.txt"}));
  root->Close(root);
  EXPECT_EQ(BootVolumeHandle(), HandlesCarrying(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID)[0]);
}

struct MACHINE_ROW {
  const char* what;
  const char* machine;
};

TEST_F(StorageDevices, MalformedSectionsFailTheSetup) {
  // One byte is enough for the image to exist and too little for even one block.
  folder.WriteFile("tiny.img", "x");
  TestOptions().machine_file = folder.HostPath("machine.json");
  // "." names the folder of the machine file, which exists, so those rows fail for the setting
  // they are about and not for a missing folder.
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
      {"a disk name that is no text", R"({"volumes": [{"folder": ".", "disk": 1}]})"},
      {"an empty disk name", R"({"volumes": [{"folder": ".", "disk": ""}]})"},
      {"one disk on two devices",
       R"({"volumes": [{"folder": ".", "disk": "d", "device": "usb"},
                       {"folder": ".", "disk": "d", "device": "nvme"}]})"},
      {"one disk with two block sizes",
       R"({"volumes": [{"folder": ".", "disk": "d", "block_size": 512},
                       {"folder": ".", "disk": "d", "block_size": 4096}]})"},
  };
  // Parsing happens inside the check as well, so a row has to be valid JSON for the refusal to
  // come from InstallStorage.
  for (const MACHINE_ROW& row : rows)
    EXPECT_THROW(InstallStorage(Machine::parse(row.machine)), SETUP_FAILED) << row.what;
}

// Settings that parse but make no sense, each refused with the key it came from.
TEST_F(StorageDevices, SenselessSettingsAreRefusedNamingTheirKey) {
  // Eight blocks of zeros make an image that can be used, as the test of the bounds below
  // confirms, so its rows are refused for their other settings.
  folder.WriteFile("disk.img", std::string(4096, '\0'));
  folder.MakeDirectory("attrs");
  TestOptions().machine_file = folder.HostPath("machine.json");
  // Builds a machine with the same volume repeated count times, for the rows that need more
  // entries than can sensibly be typed out.
  auto volumes = [](const std::string& entry, int count) {
    std::string list;
    for (int i = 0; i < count; ++i) list += (i ? ", " : "") + entry;
    return R"({"volumes": [)" + list + "]}";
  };
  struct ROW {
    const char* what;
    std::string machine;
    std::string message;
  };
  // The size bound is 2199023255552, or 2^41 bytes, and the row just past it ends in 3. The value
  // 18446744073709551615 is 2^64 - 1, which would turn into -1 in a signed number. An io_align of
  // 4294967296 is 2^32, which would be cut to a permitted 0 if it were narrowed before the check.
  // The line break in a key appears as \x0A, so the message stays on one line.
  const ROW rows[] = {
      {"an empty folder", R"({"volumes": [{"folder": ""}]})",
       "machine: volumes[0].folder must not be empty"},
      {"an empty attributes file", R"({"volumes": [{"folder": ".", "attributes_file": ""}]})",
       "machine: volumes[0].attributes_file must not be empty"},
      {"an attributes file that is a folder",
       R"({"volumes": [{"folder": "."}, {"folder": ".", "attributes_file": "attrs"}]})",
       "machine: volumes[1].attributes_file \"" + folder.HostPath("attrs") + "\" is a folder"},
      {"an empty image", R"({"disks": [{"image": ""}]})",
       "machine: disks[0].image must not be empty"},
      {"a 64-bit volume size",
       R"({"volumes": [{"folder": ".", "size_bytes": 18446744073709551615}]})",
       "machine: volumes[0].size_bytes must be at most 2199023255552"},
      {"a volume size past the bound",
       R"({"volumes": [{"folder": ".", "size_bytes": 2199023255553}]})",
       "machine: volumes[0].size_bytes must be at most 2199023255552"},
      {"a 64-bit fill limit",
       R"({"volumes": [{"folder": ".", "volume_full_after_bytes": 18446744073709551615}]})",
       "machine: volumes[0].volume_full_after_bytes must be at most 2199023255552"},
      {"an alignment of 3", R"({"disks": [{"image": "disk.img", "io_align": 3}]})",
       "machine: disks[0].io_align must be 0, 1 or a power of two up to 4096"},
      {"a 64-bit alignment",
       R"({"disks": [{"image": "disk.img", "io_align": 18446744073709551615}]})",
       "machine: disks[0].io_align must be 0, 1 or a power of two up to 4096"},
      {"an alignment whose low 32 bits are 0",
       R"({"disks": [{"image": "disk.img", "io_align": 4294967296}]})",
       "machine: disks[0].io_align must be 0, 1 or a power of two up to 4096"},
      {"a key with a line break", R"({"disks": [{"image": "disk.img", "a\nb": 1}]})",
       "machine: unknown disk setting \"a\\x0Ab\""},
      {"more volumes on one disk than its GPT has entries",
       volumes(R"({"folder": ".", "disk": "d"})", 129),
       "machine: the volumes of disk \"d\" are more than its GPT's 128 partitions"},
      {"more USB disks than ports", volumes(R"({"folder": ".", "device": "usb"})", 256),
       "machine: more USB disks than the controller's ports"},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.what);
    // The message is needed as well as the type, hence a try block in place of EXPECT_THROW.
    // Reaching the line after the install means the settings were taken, which has to count as a
    // failure too.
    try {
      InstallStorage(Machine::parse(row.machine));
      ADD_FAILURE() << "accepted";
    } catch (const SETUP_FAILED& failure) {
      EXPECT_EQ(std::string(failure.what()), row.message);
    }
  }
}

// The bounds still take what real machines have.
TEST_F(StorageDevices, TheBoundsTakeTheLargestSensibleSettings) {
  folder.WriteFile("disk.img", std::string(4096, '\0'));
  TestOptions().machine_file = folder.HostPath("machine.json");
  std::string volumes;
  // Exactly the 128 partitions a GPT has room for here. Each entry ends in a comma because another
  // volume always follows in the text below.
  for (int i = 0; i < 128; ++i) volumes += R"({"folder": ".", "disk": "d"}, )";
  // Takes each bound at its edge: a full GPT, a volume of exactly 2^41 bytes, and alignments of
  // 4096 and 1. The same image may also stand behind two disks.
  InstallStorage(Machine::parse(R"({"volumes": [)" + volumes +
                                R"({"folder": ".", "size_bytes": 2199023255552}],
                                   "disks": [{"image": "disk.img", "io_align": 4096},
                                             {"image": "disk.img", "io_align": 1}]})"));
  // The 128 volumes on disk "d" and the large one on its own; the images' disks bring no file
  // system.
  EXPECT_EQ(HandlesCarrying(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID).size(), 129u);
}

}  // namespace
}  // namespace hostfw::testing_support

// The storage drivers: their handles, their names and the names of what they manage, the opens
// of the driver model on controllers, disks and partitions, and the driver binding's answers.
#include <algorithm>
#include <cstring>
#include <map>

#include "hostfw/device_path/device_path_text.h"
#include "hostfw/storage/storage_drivers.h"
#include "storage_fixture.h"

namespace hostfw::testing_support {
namespace {

// Checks how the storage drivers present themselves on a machine with three volumes and one MBR
// image, which SetUp installs anew for each test. Tests name devices by short places; At() turns a
// place into a handle through its device path, and On() fetches a protocol from that handle. With
// these they query the drivers' names and bindings and read the open records that tie controllers,
// disks and partitions together. The last test tries to connect and disconnect devices and then
// counts the same records again, so its numbers have to agree with the table of the test before
// it.
const std::string GUID_TAIL = "-0001-4F53-9C4A-484F53544657";
// These strings must stay above PLACES: objects at namespace scope in one file are built from top
// to bottom, and PLACES joins them while it is being built.
const std::string SATA = "PciRoot(0x0)/Pci(0x1F,0x2)";
const std::string USB = "PciRoot(0x0)/Pci(0x14,0x0)";
const std::string NVME = "PciRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)";

// The machine's devices by short names: a SATA boot volume, a USB and an NVMe volume, and an MBR
// image on the second SATA port.
const std::map<std::string, std::string> PLACES = {
    {"sata", SATA},
    {"sata disk 0", SATA + "/Sata(0x0,0xFFFF,0x0)"},
    {"boot", SATA + "/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,5EED0000" + GUID_TAIL + ",0x800,0x800)"},
    {"usb", USB},
    {"usb disk", USB + "/USB(0x1,0x0)"},
    {"usb volume", USB + "/USB(0x1,0x0)/HD(1,GPT,5EED0001" + GUID_TAIL + ",0x800,0x800)"},
    {"nvme", NVME},
    {"nvme disk", NVME + "/NVMe(0x1,00-25-38-41-00-00-00-01)"},
    {"image disk", SATA + "/Sata(0x1,0xFFFF,0x0)"},
    {"image partition", SATA + "/Sata(0x1,0xFFFF,0x0)/HD(1,MBR,0xCAFE0001,0x800,0x800)"},
};

class StorageDrivers : public StorageTest {
 protected:
  // The base class goes first because it provides the folder used here. Order and sizes are tied
  // to PLACES: a volume's position gives the number after 5EED, and 1048576 bytes are the 0x800
  // blocks in its path. The image comes after the SATA volume and so lands on port 1.
  void SetUp() override {
    StorageTest::SetUp();
    for (const char* name : {"boot", "usb", "nvme"}) folder.MakeDirectory(name);
    WriteMbrImage(folder, "disk.img");
    TestOptions().machine_file = folder.HostPath("machine.json");
    InstallStorage(Machine::parse(R"({
      "volumes": [{"folder": "boot", "size_bytes": 1048576},
                  {"folder": "usb", "device": "usb", "size_bytes": 1048576},
                  {"folder": "nvme", "device": "nvme", "size_bytes": 1048576}],
      "disks": [{"image": "disk.img"}]})"));
  }
  // The machine file's path is global state and would otherwise reach tests of other fixtures.
  void TearDown() override {
    TestOptions() = RunOptions{};
    StorageTest::TearDown();
  }
  // The handle at a place of PLACES; "" is no handle.
  static EFI_HANDLE At(const std::string& place) {
    // An empty place means a null handle on purpose. A place not in PLACES throws out of the test,
    // while a known place without a handle records a failure and returns null.
    if (place.empty()) return nullptr;
    EFI_HANDLE handle = HandleWithPath(PLACES.at(place));
    EXPECT_NE(handle, nullptr) << place;
    return handle;
  }
  // Null means the handle does not carry the protocol. PROTOCOL must be the type that belongs to
  // guid, as nothing here can check the cast.
  template <typename PROTOCOL>
  static PROTOCOL* On(EFI_HANDLE handle, const EFI_GUID& guid) {
    VOID* interface = nullptr;
    if (BootServices.HandleProtocol(handle, &guid, &interface) != EFI_SUCCESS) return nullptr;
    return static_cast<PROTOCOL*>(interface);
  }
  static EFI_COMPONENT_NAME2_PROTOCOL* NamesOf(STORAGE_DRIVER driver) {
    return On<EFI_COMPONENT_NAME2_PROTOCOL>(StorageDriverHandle(driver),
                                            EFI_COMPONENT_NAME2_PROTOCOL_GUID);
  }
  static EFI_DRIVER_BINDING_PROTOCOL* BindingOf(STORAGE_DRIVER driver) {
    return On<EFI_DRIVER_BINDING_PROTOCOL>(StorageDriverHandle(driver),
                                           EFI_DRIVER_BINDING_PROTOCOL_GUID);
  }
};

struct DRIVER_ROW {
  STORAGE_DRIVER driver;
  const char* name;
};
constexpr DRIVER_ROW DRIVER_ROWS[] = {
    {SATA_DRIVER, "Host SATA Controller Driver"},
    {USB_DRIVER, "Host USB Mass Storage Driver"},
    {NVME_DRIVER, "Host NVMe Controller Driver"},
    {PARTITION_DRIVER, "Host Partition Driver"},
    {FAT_DRIVER, "Host FAT File System Driver"},
};

TEST_F(StorageDrivers, EachDriverIsAnImageHandleWithBindingAndNames) {
  // The order counts, because the GUIDs found on a handle are compared with this list position by
  // position.
  const std::vector<const EFI_GUID*> expected_protocols = {
      &EFI_LOADED_IMAGE_PROTOCOL_GUID, &EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID,
      &EFI_DRIVER_BINDING_PROTOCOL_GUID, &EFI_COMPONENT_NAME2_PROTOCOL_GUID};
  // UnloadImage is called below on the volume and on every driver, so the image services have to
  // be in place first.
  InstallImageServices();
  EXPECT_EQ(BootServices.UnloadImage(At("boot")), EFI_INVALID_PARAMETER);  // no image at all
  std::vector<EFI_HANDLE> seen;
  for (const DRIVER_ROW& row : DRIVER_ROWS) {
    SCOPED_TRACE(row.name);
    EFI_HANDLE handle = StorageDriverHandle(row.driver);
    ASSERT_NE(handle, nullptr);
    // Five drivers have to mean five handles; a shared one would show up here as a repeat.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), handle), 0);
    seen.push_back(handle);

    EFI_GUID** guids = nullptr;
    UINTN count = 0;
    ASSERT_EQ(BootServices.ProtocolsPerHandle(handle, &guids, &count), EFI_SUCCESS);
    // Stops the test on a different count, since the loop below would otherwise index past the
    // expected list.
    ASSERT_EQ(count, expected_protocols.size());
    for (UINTN i = 0; i < count; ++i)
      EXPECT_EQ(std::memcmp(guids[i], expected_protocols[i], sizeof(EFI_GUID)), 0) << i;
    // The array comes from pool and belongs to the caller. Only the array is freed, not the GUIDs
    // its entries point to.
    BootServices.FreePool(guids);

    EFI_DRIVER_BINDING_PROTOCOL* binding = BindingOf(row.driver);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->ImageHandle, handle);
    EXPECT_EQ(binding->DriverBindingHandle, handle);

    auto* image = On<EFI_LOADED_IMAGE_PROTOCOL>(handle, EFI_LOADED_IMAGE_PROTOCOL_GUID);
    ASSERT_NE(image, nullptr);
    std::u16string path;
    ASSERT_TRUE(PathToText(image->FilePath, 4096, false, &path));
    // rfind with position 0 is a test for a prefix. The text breaks off inside the file's GUID, so
    // the digits after it may differ from driver to driver.
    EXPECT_EQ(Ucs2ToUtf8(path).rfind("Fv(5EED0F00-4846-4F53-9C4A-484F53544657)/FvFile(5EED0F0", 0),
              0u);
    // An image without an unload function cannot be unloaded, which is why the call below answers
    // EFI_UNSUPPORTED and not EFI_INVALID_PARAMETER as it did for the volume.
    EXPECT_EQ(image->Unload, nullptr);
    EXPECT_EQ(BootServices.UnloadImage(handle), EFI_UNSUPPORTED);  // built in, for good

    EFI_COMPONENT_NAME2_PROTOCOL* names = NamesOf(row.driver);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names->SupportedLanguages, "en;en-US");
    for (const char* language : {"en", "en-US"}) {
      CHAR16* name = nullptr;
      ASSERT_EQ(names->GetDriverName(names, language, &name), EFI_SUCCESS) << language;
      EXPECT_EQ(Ucs2ToUtf8(name), row.name);
    }
    CHAR16* name = nullptr;
    EXPECT_EQ(names->GetDriverName(names, "fr", &name), EFI_UNSUPPORTED);
    // "en-" begins like a supported tag but is none, so a language must match a whole entry of the
    // list and not just part of one.
    EXPECT_EQ(names->GetDriverName(names, "en-", &name), EFI_UNSUPPORTED);
    EXPECT_EQ(names->GetDriverName(names, nullptr, &name), EFI_INVALID_PARAMETER);
    EXPECT_EQ(names->GetDriverName(names, "en", nullptr), EFI_INVALID_PARAMETER);
  }
}

// One question to GetControllerName and its answer. A null name marks a refusal, and then only the
// status is compared.
struct CONTROLLER_NAME_ROW {
  const char* what;
  STORAGE_DRIVER driver;
  const char* controller;  // a place, or "" for no handle
  const char* child;
  const char* language;
  EFI_STATUS status;
  const char* name;
};

// The names a device-name search finds: a controller's from its bus driver, a disk's from the bus
// driver of its parent, a mounted partition's from the FAT driver, another partition's from the
// partition driver of its disk.
TEST_F(StorageDrivers, DriversNameWhatTheyManageAndTheirChildren) {
  // Disk numbers follow the device paths: SATA counts from 0, so the image on port 1 is Disk 1,
  // while the only USB disk is already Disk 1 because its port number is 1. The refusals mark the
  // limits: a driver answers for its own controllers and their direct children, so the boot
  // partition, two levels below the SATA controller, is not named by the SATA driver.
  const CONTROLLER_NAME_ROW rows[] = {
      {"a controller", SATA_DRIVER, "sata", "", "en", EFI_SUCCESS, "Host SATA Controller"},
      {"its first disk", SATA_DRIVER, "sata", "sata disk 0", "en-US", EFI_SUCCESS,
       "Host SATA Disk 0"},
      {"an image on the next port", SATA_DRIVER, "sata", "image disk", "en", EFI_SUCCESS,
       "Host SATA Disk 1"},
      {"a USB disk", USB_DRIVER, "usb", "usb disk", "en", EFI_SUCCESS, "Host USB Disk 1"},
      {"an NVMe namespace", NVME_DRIVER, "nvme", "nvme disk", "en", EFI_SUCCESS,
       "Host NVMe Namespace 1"},
      {"the NVMe controller", NVME_DRIVER, "nvme", "", "en", EFI_SUCCESS, "Host NVMe Controller"},
      {"a partition of an image", PARTITION_DRIVER, "image disk", "image partition", "en",
       EFI_SUCCESS, "Host Partition 1"},
      {"a volume's partition", PARTITION_DRIVER, "usb disk", "usb volume", "en", EFI_SUCCESS,
       "Host Partition 1"},
      {"a mounted volume", FAT_DRIVER, "boot", "", "en", EFI_SUCCESS, "Host FAT File System"},
      {"the partition driver names no disk", PARTITION_DRIVER, "sata disk 0", "", "en",
       EFI_UNSUPPORTED, nullptr},
      {"an image's partition is not mounted", FAT_DRIVER, "image partition", "", "en",
       EFI_UNSUPPORTED, nullptr},
      {"another bus's controller", SATA_DRIVER, "usb", "", "en", EFI_UNSUPPORTED, nullptr},
      {"a disk is no controller of its bus driver", SATA_DRIVER, "sata disk 0", "", "en",
       EFI_UNSUPPORTED, nullptr},
      {"a grandchild is no child", SATA_DRIVER, "sata", "boot", "en", EFI_UNSUPPORTED, nullptr},
      {"another bus's disk", SATA_DRIVER, "sata", "usb disk", "en", EFI_UNSUPPORTED, nullptr},
      {"an unsupported language", SATA_DRIVER, "sata", "", "fr", EFI_UNSUPPORTED, nullptr},
      {"no controller", SATA_DRIVER, "", "", "en", EFI_INVALID_PARAMETER, nullptr},
      {"no language", SATA_DRIVER, "sata", "", nullptr, EFI_INVALID_PARAMETER, nullptr},
  };
  for (const CONTROLLER_NAME_ROW& row : rows) {
    SCOPED_TRACE(row.what);
    EFI_COMPONENT_NAME2_PROTOCOL* names = NamesOf(row.driver);
    ASSERT_NE(names, nullptr);
    CHAR16* name = nullptr;
    EFI_HANDLE controller = At(row.controller);
    EFI_HANDLE child = At(row.child);
    EXPECT_EQ(names->GetControllerName(names, controller, child, row.language, &name), row.status);
    if (row.name != nullptr) {
      // Guards the conversion below, which would read through a null pointer if a call reported
      // success without setting the name.
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(Ucs2ToUtf8(name), row.name);
    }
  }
  // A child handle that is not a handle at all.
  EFI_COMPONENT_NAME2_PROTOCOL* names = NamesOf(SATA_DRIVER);
  CHAR16* name = nullptr;
  int not_a_handle = 0;
  // The address is valid memory but was never a handle. The answer must be EFI_INVALID_PARAMETER,
  // unlike the EFI_UNSUPPORTED that a real handle of another bus gets in the table.
  EXPECT_EQ(names->GetControllerName(names, At("sata"), &not_a_handle, "en", &name),
            EFI_INVALID_PARAMETER);
}

// One expected open record: which driver holds the protocol, on behalf of which controller, and in
// which mode.
struct OPEN_ENTRY {
  STORAGE_DRIVER agent;
  const char* controller;  // a place; "" for the handle itself
  UINT32 attributes;
};
// The records expected for one protocol on one handle, in the order they are returned. An empty
// list says that no driver holds that protocol, not that the protocol is absent.
struct OPEN_ROW {
  const char* place;
  const EFI_GUID* protocol;
  std::vector<OPEN_ENTRY> entries;
};

TEST_F(StorageDrivers, OpenInformationShowsTheDriverModel) {
  constexpr UINT32 BY_DRIVER = EFI_OPEN_PROTOCOL_BY_DRIVER;
  constexpr UINT32 BY_CHILD = EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER;
  // A bus or partition driver holds its parent once for itself and once more for each child, so
  // the SATA controller with two disks has three records. The FAT driver has no children and
  // leaves a single one. It holds the partitions of the volumes but not that of the image, whose
  // row is empty.
  const OPEN_ROW rows[] = {
      {"sata",
       &EFI_DEVICE_PATH_PROTOCOL_GUID,
       {{SATA_DRIVER, "", BY_DRIVER},
        {SATA_DRIVER, "sata disk 0", BY_CHILD},
        {SATA_DRIVER, "image disk", BY_CHILD}}},
      {"usb", &EFI_DEVICE_PATH_PROTOCOL_GUID,
       {{USB_DRIVER, "", BY_DRIVER}, {USB_DRIVER, "usb disk", BY_CHILD}}},
      {"nvme", &EFI_DEVICE_PATH_PROTOCOL_GUID,
       {{NVME_DRIVER, "", BY_DRIVER}, {NVME_DRIVER, "nvme disk", BY_CHILD}}},
      {"sata disk 0", &EFI_DISK_IO_PROTOCOL_GUID,
       {{PARTITION_DRIVER, "", BY_DRIVER}, {PARTITION_DRIVER, "boot", BY_CHILD}}},
      {"image disk", &EFI_DISK_IO_PROTOCOL_GUID,
       {{PARTITION_DRIVER, "", BY_DRIVER}, {PARTITION_DRIVER, "image partition", BY_CHILD}}},
      {"sata disk 0", &EFI_BLOCK_IO_PROTOCOL_GUID, {}},
      {"sata disk 0", &EFI_DEVICE_PATH_PROTOCOL_GUID, {}},
      {"boot", &EFI_DISK_IO_PROTOCOL_GUID, {{FAT_DRIVER, "", BY_DRIVER}}},
      {"boot", &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, {}},
      {"usb volume", &EFI_DISK_IO_PROTOCOL_GUID, {{FAT_DRIVER, "", BY_DRIVER}}},
      {"image partition", &EFI_DISK_IO_PROTOCOL_GUID, {}},
  };
  for (const OPEN_ROW& row : rows) {
    SCOPED_TRACE(std::string(row.place) + " " + GuidToText(*row.protocol));
    EFI_HANDLE handle = At(row.place);
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* buffer = nullptr;
    UINTN count = 0;
    ASSERT_EQ(BootServices.OpenProtocolInformation(handle, row.protocol, &buffer, &count),
              EFI_SUCCESS);
    // Look-ups (HandleProtocol and the like) leave records too; the driver model's are these.
    std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> model;
    // Keeps copies of the matching records, so the buffer can be freed before they are compared.
    for (UINTN i = 0; i < count; ++i)
      if (buffer[i].Attributes & (BY_DRIVER | BY_CHILD)) model.push_back(buffer[i]);
    BootServices.FreePool(buffer);
    ASSERT_EQ(model.size(), row.entries.size());
    for (size_t i = 0; i < model.size(); ++i) {
      const OPEN_ENTRY& expected = row.entries[i];
      EXPECT_EQ(model[i].AgentHandle, StorageDriverHandle(expected.agent)) << i;
      // A record made for the driver itself names the opened handle as its controller, and one
      // made for a child names the child.
      EXPECT_EQ(model[i].ControllerHandle, *expected.controller ? At(expected.controller) : handle)
          << i;
      EXPECT_EQ(model[i].Attributes, expected.attributes) << i;
      // A count of 1 shows that each open was made once and not repeated, for example by a second
      // start.
      EXPECT_EQ(model[i].OpenCount, 1u) << i;
    }
  }
}

// Everything is started at install: connecting finds nothing to start, the drivers refuse to
// stop, and neither changes a single open.
TEST_F(StorageDrivers, ConnectingAndDisconnectingLeaveTheDevicesAsTheyAre) {
  // Counts the records the drivers hold on one protocol and ignores those left by look-ups. A
  // failed query gives the largest UINTN, which cannot be mistaken for one of the small counts
  // expected below.
  auto model_opens = [](EFI_HANDLE handle, const EFI_GUID& guid) {
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* buffer = nullptr;
    UINTN count = 0;
    UINTN model = 0;
    if (BootServices.OpenProtocolInformation(handle, &guid, &buffer, &count) != EFI_SUCCESS)
      return ~UINTN(0);
    for (UINTN i = 0; i < count; ++i)
      model += (buffer[i].Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0 ||
               (buffer[i].Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) != 0;
    BootServices.FreePool(buffer);
    return model;
  };
  EFI_HANDLE sata = At("sata");
  EFI_HANDLE disk = At("sata disk 0");
  EFI_HANDLE boot = At("boot");
  // The places cover each level: a controller, disks, a mounted partition and one that nothing
  // mounts. The last shows that EFI_NOT_FOUND also means that no driver wants the handle, not only
  // that one already has it.
  for (const char* place : {"sata", "sata disk 0", "boot", "image partition", "nvme disk"})
    EXPECT_EQ(BootServices.ConnectController(At(place), nullptr, nullptr, TRUE), EFI_NOT_FOUND)
        << place;
  EXPECT_EQ(BootServices.DisconnectController(sata, nullptr, nullptr), EFI_DEVICE_ERROR);
  // Naming a child asks for that child alone to be stopped, and this is refused just as stopping
  // the whole device is.
  EXPECT_EQ(BootServices.DisconnectController(disk, nullptr, boot), EFI_DEVICE_ERROR);
  EXPECT_EQ(BootServices.DisconnectController(boot, nullptr, nullptr), EFI_DEVICE_ERROR);
  // The same figures as in the table of open records: the driver and two disks make 3, the driver
  // and one partition make 2, and the FAT driver alone makes 1.
  EXPECT_EQ(model_opens(sata, EFI_DEVICE_PATH_PROTOCOL_GUID), 3u);
  EXPECT_EQ(model_opens(disk, EFI_DISK_IO_PROTOCOL_GUID), 2u);
  EXPECT_EQ(model_opens(boot, EFI_DISK_IO_PROTOCOL_GUID), 1u);
  // The file system must still be on the handle after the refused stop, as files may be in use
  // through it.
  EXPECT_NE(On<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(boot, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID),
            nullptr);

  struct BINDING_ROW {
    STORAGE_DRIVER driver;
    const char* controller;
    EFI_STATUS supported;
  };
  // EFI_ALREADY_STARTED goes to a driver asked about a device it manages and EFI_UNSUPPORTED to
  // one asked about any other. The image's partition falls in the second group because it is not
  // mounted.
  const BINDING_ROW rows[] = {
      {SATA_DRIVER, "sata", EFI_ALREADY_STARTED},
      {SATA_DRIVER, "usb", EFI_UNSUPPORTED},
      {PARTITION_DRIVER, "image disk", EFI_ALREADY_STARTED},
      {PARTITION_DRIVER, "boot", EFI_UNSUPPORTED},
      {FAT_DRIVER, "boot", EFI_ALREADY_STARTED},
      {FAT_DRIVER, "image partition", EFI_UNSUPPORTED},
      {FAT_DRIVER, "", EFI_INVALID_PARAMETER},
  };
  for (const BINDING_ROW& row : rows) {
    SCOPED_TRACE(row.controller);
    EFI_DRIVER_BINDING_PROTOCOL* binding = BindingOf(row.driver);
    EXPECT_EQ(binding->Supported(binding, At(row.controller), nullptr), row.supported);
    // Start has to repeat the answer of Supported, so a caller that skips the question still
    // cannot start a device twice.
    EXPECT_EQ(binding->Start(binding, At(row.controller), nullptr), row.supported);
  }
}

}  // namespace
}  // namespace hostfw::testing_support

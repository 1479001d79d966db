// The machine's storage: folder volumes and disk images, each on a disk with a realistic
// hardware path behind its bus's controller, installed in the order the shell maps them (--fs
// folders, the machine's volumes, then its disks), with the drivers that manage them.
//
// A folder volume is a partition of a made-up GPT disk (in memory), alone or beside the other
// volumes that name the same "disk", so its handle shows HD(n,GPT,...) and carries block I/O
// next to the file system. A disk image is scanned for MBR or GPT partitions, each a child handle
// with block I/O only: there is no FAT driver for images here.
#include "hostfw/storage/storage_devices.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "hostfw/storage/block_devices.h"
#include "hostfw/device_path/device_path_nodes.h"
#include "hostfw/storage/file_system.h"
#include "hostfw/firmware.h"
#include "hostfw/machine.h"
#include "hostfw/memory/memory.h"
#include "hostfw/storage/partitions.h"
#include "hostfw/storage/storage_drivers.h"

namespace hostfw {
namespace {

struct BUS_NAME {
  std::string_view name;
  DEVICE_BUS bus;
};
constexpr BUS_NAME BUS_NAMES[] = {{"sata", BUS_SATA}, {"usb", BUS_USB}, {"nvme", BUS_NVME}};

struct VOLUME_ENTRY {
  std::string origin;  // "machine: volumes[2]." or "--fs ": what messages about it start with
  VOLUME_SETTINGS settings;
  DEVICE_BUS bus = BUS_SATA;
  std::string disk;  // the volumes naming the same disk are its partitions; "": a disk of its own
  bool bus_given = false;
  bool block_size_given = false;
};

struct DISK_ENTRY {
  std::string origin;  // "machine: disks[0]."
  std::string image;
  BLOCK_MEDIA_SETTINGS media;
  bool removable_given = false;
  DEVICE_BUS bus = BUS_SATA;
};

// The next free port of each controller, and the last one its device-path node can name.
struct PORTS {
  UINT64 sata = 0;
  UINT64 usb = 1;
  UINT64 nvme_namespace = 1;
};
constexpr UINT64 LAST_SATA_PORT = 0xFFFE;  // 0xFFFF: no port multiplier in the Sata() node
constexpr UINT64 LAST_USB_PORT = 0xFF;
constexpr UINT64 LAST_NVME_NAMESPACE = 0xFFFFFFFE;

// A folder volume's partition starts 1 MiB into its disk, as partitioning tools place it.
constexpr UINT64 VOLUME_PARTITION_OFFSET = 1u << 20;
// The most a folder volume may claim: what a FAT32 volume of 512-byte sectors holds, so its
// blocks, and those of a disk of many such partitions, stay far inside what the GPT and the block
// I/O media describe.
constexpr UINT64 MAX_VOLUME_BYTES = 2ull << 40;
// Buffers are at most page-aligned by the allocators images use; a larger IoAlign asks what no
// caller can give.
constexpr UINT64 MAX_IO_ALIGN = 4096;

EFI_HANDLE BootVolume = nullptr;
HOST_VOLUME* BootHostVolume = nullptr;
std::vector<std::pair<std::u16string, std::string>> PendingOverlays;

// ---- The machine's sections
// ----------------------------------------------------------------------

std::string Where(const char* section, size_t index, const char* key) {
  return std::string("machine: ") + section + "[" + std::to_string(index) + "]." + key;
}

template <typename VISIT>
void ForEachEntry(const Machine& machine, const char* section, VISIT visit) {
  if (!machine.is_object() || !machine.contains(section)) return;
  const Machine& list = machine[section];
  if (!list.is_array()) FailSetup(std::string("machine: \"") + section + "\" must be a list");
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i].is_object())
      FailSetup("machine: " + std::string(section) + "[" + std::to_string(i) +
                "] must be an object");
    visit(list[i], i);
  }
}

std::string TextField(const Machine& value, const std::string& where) {
  if (!value.is_string()) FailSetup(where + " must be a text");
  return value.get<std::string>();
}
bool FlagField(const Machine& value, const std::string& where) {
  if (!value.is_boolean()) FailSetup(where + " must be true or false");
  return value.get<bool>();
}
UINT64 NumberField(const Machine& value, const std::string& where) {
  if (!value.is_number_unsigned()) FailSetup(where + " must be a whole number");
  return value.get<UINT64>();
}
// A file or folder the machine names, taken from the machine file's folder; "" names nothing.
std::string PathField(const Machine& value, const std::string& where) {
  std::string path = TextField(value, where);
  if (path.empty()) FailSetup(where + " must not be empty");
  return MachineRelative(path);
}
UINT64 NumberUpTo(const Machine& value, UINT64 most, const std::string& where) {
  UINT64 number = NumberField(value, where);
  if (number > most) FailSetup(where + " must be at most " + std::to_string(most));
  return number;
}
UINT32 BlockSizeField(const Machine& value, const std::string& where) {
  UINT64 size = NumberField(value, where);
  if (size != 512 && size != 4096) FailSetup(where + " must be 512 or 4096");
  return UINT32(size);
}
DEVICE_BUS BusField(const Machine& value, const std::string& where) {
  std::string name = TextField(value, where);
  for (const BUS_NAME& bus : BUS_NAMES)
    if (bus.name == name) return bus.bus;
  FailSetup(where + " must be \"sata\", \"usb\" or \"nvme\"");
}
UINT32 IoAlignField(const Machine& value, const std::string& where) {
  UINT64 align = NumberField(value, where);
  if (align > MAX_IO_ALIGN || (align & (align - 1)) != 0)
    FailSetup(where + " must be 0, 1 or a power of two up to " + std::to_string(MAX_IO_ALIGN));
  return UINT32(align);
}

std::vector<VOLUME_ENTRY> ReadVolumes(const Machine& machine) {
  std::vector<VOLUME_ENTRY> volumes;
  for (const std::string& folder : Options().fs_dirs) {
    VOLUME_ENTRY entry;
    entry.origin = "--fs ";
    entry.settings.folder = folder;
    volumes.push_back(entry);
  }
  ForEachEntry(machine, "volumes", [&](const Machine& item, size_t i) {
    VOLUME_ENTRY entry;
    entry.origin = "machine: volumes[" + std::to_string(i) + "].";
    bool has_folder = false;
    for (const auto& [key, value] : item.items()) {
      std::string where = Where("volumes", i, key.c_str());
      VOLUME_SETTINGS& settings = entry.settings;
      if (key == "folder") {
        settings.folder = PathField(value, where);
        has_folder = true;
      } else if (key == "label") {
        settings.label = Utf8ToUcs2(TextField(value, where));
      } else if (key == "read_only") {
        settings.read_only = FlagField(value, where);
      } else if (key == "volume_full_after_bytes") {
        settings.volume_full_after_bytes = NumberUpTo(value, MAX_VOLUME_BYTES, where);
      } else if (key == "attributes_file") {
        settings.attributes_file = PathField(value, where);
      } else if (key == "block_size") {
        settings.block_size = BlockSizeField(value, where);
        entry.block_size_given = true;
      } else if (key == "size_bytes") {
        settings.size_bytes = NumberUpTo(value, MAX_VOLUME_BYTES, where);
        if (settings.size_bytes < (1u << 20))
          FailSetup(where + " must be at least 1048576 and at most " +
                    std::to_string(MAX_VOLUME_BYTES));
      } else if (key == "device") {
        entry.bus = BusField(value, where);
        entry.bus_given = true;
      } else if (key == "disk") {
        entry.disk = TextField(value, where);
        if (entry.disk.empty()) FailSetup(where + " must not be empty");
      } else {
        FailSetup("machine: unknown volume setting " + Quote(key));
      }
    }
    if (!has_folder) FailSetup(Where("volumes", i, "folder") + " is missing");
    volumes.push_back(entry);
  });
  if (volumes.empty()) {
    VOLUME_ENTRY current;
    current.origin = "the current folder: ";
    current.settings.folder = ".";
    volumes.push_back(current);
  }
  return volumes;
}

std::vector<DISK_ENTRY> ReadDisks(const Machine& machine) {
  std::vector<DISK_ENTRY> disks;
  ForEachEntry(machine, "disks", [&](const Machine& item, size_t i) {
    DISK_ENTRY entry;
    entry.origin = "machine: disks[" + std::to_string(i) + "].";
    bool has_image = false;
    for (const auto& [key, value] : item.items()) {
      std::string where = Where("disks", i, key.c_str());
      if (key == "image") {
        entry.image = PathField(value, where);
        has_image = true;
      } else if (key == "block_size") {
        entry.media.block_size = BlockSizeField(value, where);
      } else if (key == "read_only") {
        entry.media.read_only = FlagField(value, where);
      } else if (key == "removable") {
        entry.media.removable = FlagField(value, where);
        entry.removable_given = true;
      } else if (key == "io_align") {
        entry.media.io_align = IoAlignField(value, where);
      } else if (key == "device") {
        entry.bus = BusField(value, where);
      } else {
        FailSetup("machine: unknown disk setting " + Quote(key));
      }
    }
    if (!has_image) FailSetup(Where("disks", i, "image") + " is missing");
    if (!entry.removable_given) entry.media.removable = entry.bus == BUS_USB;
    disks.push_back(entry);
  });
  return disks;
}

// ---- Paths and handles -----------------------------------------------------------------------

// The bus's controller, end node left off.
std::vector<uint8_t> ControllerPath(DEVICE_BUS bus) {
  switch (bus) {
    case BUS_USB:
      return Concat({PciRootNode(0), PciNode(0x14, 0x0)});
    case BUS_NVME:
      return Concat({PciRootNode(0), PciNode(0x1D, 0x0), PciNode(0x0, 0x0)});
    case BUS_SATA:
      break;
  }
  return Concat({PciRootNode(0), PciNode(0x1F, 0x2)});
}

struct DISK_PLACE {
  std::vector<uint8_t> path;  // end node left off
  UINT32 number;              // the port or namespace
};

DISK_PLACE NextDiskPlace(DEVICE_BUS bus, PORTS* ports) {
  switch (bus) {
    case BUS_USB: {
      if (ports->usb > LAST_USB_PORT)
        FailSetup("machine: more USB disks than the controller's ports");
      UINT8 port = UINT8(ports->usb++);
      return {Concat({ControllerPath(bus), UsbNode(port, 0)}), port};
    }
    case BUS_NVME: {
      if (ports->nvme_namespace > LAST_NVME_NAMESPACE)
        FailSetup("machine: more NVMe disks than the controller's namespaces");
      UINT32 namespace_id = UINT32(ports->nvme_namespace++);
      return {Concat({ControllerPath(bus),
                      NvmeNode(namespace_id, 0x0025384100000000ull | namespace_id)}),
              namespace_id};
    }
    case BUS_SATA:
      break;
  }
  if (ports->sata > LAST_SATA_PORT)
    FailSetup("machine: more SATA disks than the controller's ports");
  UINT16 port = UINT16(ports->sata++);
  return {Concat({ControllerPath(bus), SataNode(port)}), port};
}

EFI_HANDLE InstallDevice(const std::vector<uint8_t>& path, BLOCK_DEVICE* device,
                         EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system = nullptr) {
  auto* path_copy = static_cast<uint8_t*>(ArenaAllocate(path.size()));
  if (path_copy == nullptr) FailSetup("out of firmware memory for the storage devices");
  std::copy(path.begin(), path.end(), path_copy);
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status =
      file_system == nullptr
          ? BootServices.InstallMultipleProtocolInterfaces(
                &handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, path_copy, &EFI_BLOCK_IO_PROTOCOL_GUID,
                BlockIoOf(device), &EFI_DISK_IO_PROTOCOL_GUID, DiskIoOf(device),
                static_cast<VOID*>(nullptr))
          : BootServices.InstallMultipleProtocolInterfaces(
                &handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, path_copy, &EFI_BLOCK_IO_PROTOCOL_GUID,
                BlockIoOf(device), &EFI_DISK_IO_PROTOCOL_GUID, DiskIoOf(device),
                &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, file_system, static_cast<VOID*>(nullptr));
  if (EFI_ERROR(status)) {
    const char* name = StatusName(status);
    FailSetup(std::string("cannot install a storage device: ") + (name ? name : "error"));
  }
  return handle;
}

struct INSTALLED_DISK {
  EFI_HANDLE handle;
  std::vector<uint8_t> path;  // end node left off
};

// A disk at the next place of its bus, made by the bus's driver on the bus's controller.
INSTALLED_DISK InstallDisk(DEVICE_BUS bus, BLOCK_DEVICE* disk, PORTS* ports) {
  BusController(bus, Concat({ControllerPath(bus), EndNode()}));
  DISK_PLACE place = NextDiskPlace(bus, ports);
  EFI_HANDLE handle = InstallDevice(Concat({place.path, EndNode()}), disk);
  AddDiskChild(bus, handle, place.number);
  return {handle, place.path};
}

// A partition of `disk`, made by the partition driver; mounted by the FAT driver when it has a
// file system.
EFI_HANDLE InstallPartition(const INSTALLED_DISK& disk, const DISK_PARTITION& partition,
                            BLOCK_DEVICE* device,
                            EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system = nullptr) {
  if (device == nullptr) FailSetup("out of firmware memory for the storage devices");
  EFI_HANDLE handle = InstallDevice(Concat({disk.path, HardDriveNodeOf(partition), EndNode()}),
                                    device, file_system);
  AddPartitionChild(disk.handle, handle, partition.number);
  if (file_system != nullptr) MountFileSystem(handle);
  return handle;
}

// Fixed GUIDs per volume, so device paths repeat from run to run.
EFI_GUID VolumeGuid(UINT16 kind, size_t index) {
  return {
      UINT32(0x5EED0000 + index), kind, 0x4F53, {0x9C, 0x4A, 0x48, 0x4F, 0x53, 0x54, 0x46, 0x57}};
}

// The volumes that share a made-up disk, by their index among all volumes, in partition order.
struct VOLUME_DISK {
  std::vector<size_t> members;
  DEVICE_BUS bus = BUS_SATA;
  UINT32 block_size = 512;
};

// Groups the volumes into disks, in the order of each disk's first volume. The volumes of one
// disk must agree on the device and the block size that any of them gives.
std::vector<VOLUME_DISK> GroupVolumesIntoDisks(const std::vector<VOLUME_ENTRY>& volumes) {
  std::vector<VOLUME_DISK> disks;
  std::vector<bool> placed(volumes.size(), false);
  for (size_t first = 0; first < volumes.size(); ++first) {
    if (placed[first]) continue;
    VOLUME_DISK disk;
    bool bus_given = false, block_size_given = false;
    for (size_t i = first; i < volumes.size(); ++i) {
      const VOLUME_ENTRY& entry = volumes[i];
      if (i != first && (volumes[first].disk.empty() || entry.disk != volumes[first].disk))
        continue;
      placed[i] = true;
      disk.members.push_back(i);
      const std::string which = "machine: the volumes of disk " + Quote(entry.disk);
      if (disk.members.size() > GPT_ENTRY_COUNT)
        FailSetup(which + " are more than its GPT's " + std::to_string(GPT_ENTRY_COUNT) +
                  " partitions");
      if (entry.bus_given) {
        if (bus_given && entry.bus != disk.bus) FailSetup(which + " name different devices");
        disk.bus = entry.bus;
        bus_given = true;
      }
      if (entry.block_size_given) {
        if (block_size_given && entry.settings.block_size != disk.block_size)
          FailSetup(which + " give different block sizes");
        disk.block_size = entry.settings.block_size;
        block_size_given = true;
      }
    }
    disks.push_back(disk);
  }
  return disks;
}

// Installs the disk and its volumes' partitions, laid out one after the other from 1 MiB in,
// each starting on a 1 MiB boundary; host_volumes[i] and the result [i] are volume i's.
void InstallVolumeDisk(const VOLUME_DISK& group, const std::vector<VOLUME_ENTRY>& volumes,
                       PORTS* ports, std::vector<HOST_VOLUME*>* host_volumes,
                       std::vector<EFI_HANDLE>* handles) {
  const UINT32 block_size = group.block_size;
  const UINT64 alignment = VOLUME_PARTITION_OFFSET / block_size;
  std::vector<GPT_PARTITION_SPEC> layout;
  UINT64 next = alignment;
  bool all_read_only = true;
  for (size_t index : group.members) {
    VOLUME_SETTINGS settings = volumes[index].settings;
    settings.block_size = block_size;
    std::string error;
    HOST_VOLUME* volume = CreateHostVolume(settings, &error);
    if (volume == nullptr) FailSetup(volumes[index].origin + error);
    (*host_volumes)[index] = volume;
    UINT64 blocks = settings.size_bytes / block_size;
    layout.push_back({index == 0 ? EFI_SYSTEM_PARTITION_TYPE : BASIC_DATA_PARTITION_TYPE,
                      VolumeGuid(0x0001, index), next, next + blocks - 1, u"volume"});
    next = (next + blocks + alignment - 1) / alignment * alignment;
    all_read_only &= settings.read_only;
  }
  UINT64 entry_blocks = UINT64(GPT_ENTRY_COUNT) * GPT_ENTRY_SIZE / block_size;
  BLOCK_MEDIA_SETTINGS media;
  media.block_size = block_size;
  media.last_block = layout.back().last + 1 + entry_blocks;
  media.read_only = all_read_only;
  media.removable = group.bus == BUS_USB;
  BLOCK_DEVICE* disk = CreateBlockDevice(NewMemoryStore(), media);
  if (disk == nullptr) FailSetup("out of firmware memory for the storage devices");
  for (const DISK_BLOCKS& run :
       BuildGptBlocks(block_size, media.last_block, VolumeGuid(0x0000, group.members[0]), layout))
    WriteDeviceBlocks(disk, run.lba, run.bytes.data(), run.bytes.size());

  INSTALLED_DISK installed = InstallDisk(group.bus, disk, ports);
  for (size_t n = 0; n < group.members.size(); ++n) {
    const size_t index = group.members[n];
    const GPT_PARTITION_SPEC& placed = layout[n];
    DISK_PARTITION shown;
    shown.number = UINT32(n + 1);
    shown.start = placed.first;
    shown.blocks = placed.last - placed.first + 1;
    shown.gpt = true;
    shown.unique_guid = placed.unique_guid;
    BLOCK_DEVICE* child =
        CreatePartitionDevice(disk, shown.start, shown.blocks, volumes[index].settings.read_only);
    (*handles)[index] =
        InstallPartition(installed, shown, child, HostVolumeFileSystem((*host_volumes)[index]));
  }
}

void InstallDiskImage(const DISK_ENTRY& entry, PORTS* ports) {
  std::string error;
  UINT64 size = 0;
  std::shared_ptr<BLOCK_STORE> store =
      OpenImageStore(entry.image, entry.media.read_only, &size, &error);
  if (!store) FailSetup(entry.origin + error);
  if (size < entry.media.block_size)
    FailSetup(entry.origin + "image " + QuotePath(entry.image) + " is smaller than one block");
  BLOCK_MEDIA_SETTINGS media = entry.media;
  media.last_block = size / media.block_size - 1;
  BLOCK_DEVICE* disk = CreateBlockDevice(store, media);
  if (disk == nullptr) FailSetup("out of firmware memory for the storage devices");
  INSTALLED_DISK installed = InstallDisk(entry.bus, disk, ports);
  BLOCK_READER read = [disk](EFI_LBA lba, uint8_t* block) {
    return ReadDeviceBlock(disk, lba, block);
  };
  for (const DISK_PARTITION& partition :
       ReadPartitionTable(read, media.block_size, media.last_block))
    InstallPartition(installed, partition,
                     CreatePartitionDevice(disk, partition.start, partition.blocks));
}

std::vector<HOST_VOLUME*> InstalledVolumes;

void SaveVolumeAttributes() {
  for (HOST_VOLUME* volume : InstalledVolumes) {
    std::string error;
    if (!SaveHostVolumeAttributes(volume, &error))
      std::fprintf(stderr, "uefi-host: %s\n", error.c_str());
  }
}

}  // namespace

void ResetStorage() {
  ResetHostVolumes();
  ResetBlockDevices();
  InstalledVolumes.clear();
  BootVolume = nullptr;
  BootHostVolume = nullptr;
  PendingOverlays.clear();
}

void InstallStorage(const Machine& machine) {
  // Overlays main named before the volumes existed.
  std::vector<std::pair<std::u16string, std::string>> pending = std::move(PendingOverlays);
  ResetStorage();
  std::vector<VOLUME_ENTRY> volumes = ReadVolumes(machine);
  std::vector<DISK_ENTRY> disks = ReadDisks(machine);
  InstallStorageDrivers();
  PORTS ports;
  std::vector<HOST_VOLUME*> host_volumes(volumes.size());
  std::vector<EFI_HANDLE> handles(volumes.size());
  for (const VOLUME_DISK& group : GroupVolumesIntoDisks(volumes))
    InstallVolumeDisk(group, volumes, &ports, &host_volumes, &handles);
  InstalledVolumes = host_volumes;
  BootVolume = handles[0];
  BootHostVolume = host_volumes[0];
  for (const DISK_ENTRY& disk : disks) InstallDiskImage(disk, &ports);
  for (const auto& [path, host_file] : pending)
    AddHostVolumeOverlay(BootHostVolume, path, host_file);
  static bool shutdown_hook_added = false;
  if (!shutdown_hook_added) {
    shutdown_hook_added = true;
    AtShutdown(SaveVolumeAttributes);
  }
}

EFI_HANDLE BootVolumeHandle() { return BootVolume; }

void AddBootVolumeOverlay(const std::u16string& volume_path, const std::string& host_file) {
  if (BootHostVolume == nullptr)
    PendingOverlays.emplace_back(volume_path, host_file);
  else
    AddHostVolumeOverlay(BootHostVolume, volume_path, host_file);
}

}  // namespace hostfw

// The storage drivers' handles, their driver bindings and the driver-model opens they hold.
//
// What each driver opens follows the drivers of real firmware: a bus driver holds its PCI
// controller's device path BY_DRIVER (there is no PCI I/O here) and once more BY_CHILD_CONTROLLER
// for each disk it made; the partition driver holds each partitioned disk's disk I/O BY_DRIVER and
// BY_CHILD_CONTROLLER per partition; the FAT driver holds a mounted partition's disk I/O
// BY_DRIVER and puts its file system on the partition itself, making no child.
#include "hostfw/storage/storage_drivers.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "hostfw/device_path/device_path_nodes.h"
#include "hostfw/firmware.h"
#include "hostfw/handles/handle_database.h"
#include "hostfw/memory/memory.h"
#include "hostfw/storage/storage_driver_records.h"

namespace hostfw {
namespace storage_drivers {
namespace {

struct DRIVER_TRAIT {
  std::u16string_view driver_name;
  const char16_t* controller_name;  // what it calls a controller it manages; nullptr: nothing
  const char16_t* child_name;       // its children are called this and their number
  const EFI_GUID* consumes;         // the controller's protocol it opens
};

// Indexed by STORAGE_DRIVER. The partition driver names no disk, as real ones do not: a disk's
// name comes from its bus driver, found through the disk's parent.
constexpr DRIVER_TRAIT DRIVER_TRAITS[STORAGE_DRIVER_COUNT] = {
    {u"Host SATA Controller Driver", u"Host SATA Controller", u"Host SATA Disk ",
     &EFI_DEVICE_PATH_PROTOCOL_GUID},
    {u"Host USB Mass Storage Driver", u"Host USB Controller", u"Host USB Disk ",
     &EFI_DEVICE_PATH_PROTOCOL_GUID},
    {u"Host NVMe Controller Driver", u"Host NVMe Controller", u"Host NVMe Namespace ",
     &EFI_DEVICE_PATH_PROTOCOL_GUID},
    {u"Host Partition Driver", nullptr, u"Host Partition ", &EFI_DISK_IO_PROTOCOL_GUID},
    {u"Host FAT File System Driver", u"Host FAT File System", nullptr, &EFI_DISK_IO_PROTOCOL_GUID},
};

constexpr STORAGE_DRIVER BUS_DRIVERS[] = {SATA_DRIVER, USB_DRIVER, NVME_DRIVER};  // by DEVICE_BUS
constexpr size_t BUS_COUNT = sizeof BUS_DRIVERS / sizeof BUS_DRIVERS[0];
constexpr UINT32 DRIVER_VERSION = 0x10;

// The drivers are built into the firmware: their images are files of one firmware volume, with
// fixed GUIDs so their paths repeat from run to run.
constexpr EFI_GUID FIRMWARE_VOLUME = {
    0x5EED0F00, 0x4846, 0x4F53, {0x9C, 0x4A, 0x48, 0x4F, 0x53, 0x54, 0x46, 0x57}};
EFI_GUID DriverFile(STORAGE_DRIVER driver) {
  EFI_GUID file = FIRMWARE_VOLUME;
  file.Data1 += UINT32(driver) + 1;
  return file;
}

struct DRIVER_STATE {
  EFI_HANDLE handle = nullptr;
  EFI_DRIVER_BINDING_PROTOCOL* binding = nullptr;
  EFI_COMPONENT_NAME2_PROTOCOL* names = nullptr;
  const CHAR16* name = nullptr;
  std::vector<MANAGED_CONTROLLER> managed;
};

DRIVER_STATE Drivers[STORAGE_DRIVER_COUNT];
EFI_HANDLE BusControllers[BUS_COUNT];

[[noreturn]] void Fail(const std::string& what, EFI_STATUS status = EFI_OUT_OF_RESOURCES) {
  const char* name = StatusName(status);
  FailSetup("cannot install the storage drivers: " + what + " (" + (name ? name : "error") + ")");
}

const CHAR16* ArenaText(std::u16string_view text) {
  auto* copy = static_cast<CHAR16*>(ArenaAllocate((text.size() + 1) * sizeof(CHAR16)));
  if (copy == nullptr) Fail("no firmware memory for a name");
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = 0;
  return copy;
}

EFI_DEVICE_PATH_PROTOCOL* ArenaPath(const std::vector<uint8_t>& bytes) {
  auto* copy = static_cast<uint8_t*>(ArenaAllocate(bytes.size()));
  if (copy == nullptr) Fail("no firmware memory for a device path");
  std::copy(bytes.begin(), bytes.end(), copy);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(copy);
}

MANAGED_CONTROLLER* FindManaged(STORAGE_DRIVER driver, EFI_HANDLE controller) {
  for (MANAGED_CONTROLLER& managed : Drivers[driver].managed)
    if (managed.controller == controller) return &managed;
  return nullptr;
}

STORAGE_DRIVER DriverOfBinding(const EFI_DRIVER_BINDING_PROTOCOL* binding) {
  for (int driver = 0; driver < STORAGE_DRIVER_COUNT; ++driver)
    if (binding != nullptr && Drivers[driver].binding == binding) return STORAGE_DRIVER(driver);
  return STORAGE_DRIVER_COUNT;
}

// ---- Driver binding: everything was started at install --------------------------------------

EFI_STATUS EFIAPI BindingSupported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                   EFI_DEVICE_PATH_PROTOCOL*) {
  STORAGE_DRIVER driver = DriverOfBinding(This);
  if (driver == STORAGE_DRIVER_COUNT || !IsValidHandle(ControllerHandle))
    return EFI_INVALID_PARAMETER;
  return FindManaged(driver, ControllerHandle) ? EFI_ALREADY_STARTED : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI BindingStart(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                               EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  return BindingSupported(This, ControllerHandle, RemainingDevicePath);
}

// The devices last for the run: the drivers never let go of them, so DisconnectController on a
// storage device fails (EFI_DEVICE_ERROR) and leaves everything as it was.
EFI_STATUS EFIAPI BindingStop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                              UINTN NumberOfChildren, EFI_HANDLE* ChildHandleBuffer) {
  STORAGE_DRIVER driver = DriverOfBinding(This);
  if (driver == STORAGE_DRIVER_COUNT || !IsValidHandle(ControllerHandle) ||
      (NumberOfChildren > 0 && ChildHandleBuffer == nullptr))
    return EFI_INVALID_PARAMETER;
  return FindManaged(driver, ControllerHandle) ? EFI_DEVICE_ERROR : EFI_UNSUPPORTED;
}

// ---- The opens of the driver model -----------------------------------------------------------

void OpenFor(STORAGE_DRIVER driver, EFI_HANDLE controller, EFI_HANDLE opened_for,
             UINT32 attributes) {
  VOID* interface = nullptr;
  EFI_STATUS status =
      BootServices.OpenProtocol(controller, DRIVER_TRAITS[driver].consumes, &interface,
                                Drivers[driver].handle, opened_for, attributes);
  if (EFI_ERROR(status)) Fail(Ucs2ToUtf8(Drivers[driver].name) + " cannot open a device", status);
}

MANAGED_CONTROLLER& Manage(STORAGE_DRIVER driver, EFI_HANDLE controller) {
  if (Drivers[driver].handle == nullptr) Fail("a device came before its driver", EFI_NOT_READY);
  if (MANAGED_CONTROLLER* managed = FindManaged(driver, controller)) return *managed;
  OpenFor(driver, controller, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  const char16_t* name = DRIVER_TRAITS[driver].controller_name;
  Drivers[driver].managed.push_back({controller, name ? ArenaText(name) : nullptr, {}});
  return Drivers[driver].managed.back();
}

void AddChild(STORAGE_DRIVER driver, EFI_HANDLE controller, EFI_HANDLE child, UINT32 number) {
  MANAGED_CONTROLLER& managed = Manage(driver, controller);
  OpenFor(driver, controller, child, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  std::string digits = std::to_string(number);
  std::u16string name = DRIVER_TRAITS[driver].child_name;
  name.append(digits.begin(), digits.end());
  managed.children.emplace_back(child, ArenaText(name));
}

EFI_HANDLE InstallDriver(STORAGE_DRIVER driver) {
  auto* binding = static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(
      ArenaAllocateZeroed(sizeof(EFI_DRIVER_BINDING_PROTOCOL)));
  auto* image = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(
      ArenaAllocateZeroed(sizeof(EFI_LOADED_IMAGE_PROTOCOL)));
  EFI_COMPONENT_NAME2_PROTOCOL* names = NewComponentName();
  if (binding == nullptr || image == nullptr || names == nullptr) Fail("no firmware memory");
  std::vector<uint8_t> path = Concat(
      {FirmwareVolumeNode(FIRMWARE_VOLUME), FirmwareFileNode(DriverFile(driver)), EndNode()});
  // Built in, so loaded by nobody from no device; nothing of it may be unloaded.
  image->Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  image->SystemTable = &SystemTable;
  image->FilePath = ArenaPath(path);
  image->ImageCodeType = EfiBootServicesCode;
  image->ImageDataType = EfiBootServicesData;

  // As with a driver loaded from a file, the image handle comes first and the driver's entry
  // point puts its binding and names on it.
  DRIVER_STATE& state = Drivers[driver];
  state = DRIVER_STATE{};
  EFI_STATUS status = BootServices.InstallMultipleProtocolInterfaces(
      &state.handle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, image,
      &EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID, ArenaPath(path), static_cast<VOID*>(nullptr));
  if (EFI_ERROR(status)) Fail("a driver image", status);
  *binding = {BindingSupported, BindingStart, BindingStop,
              DRIVER_VERSION,   state.handle, state.handle};
  state.binding = binding;
  state.names = names;
  state.name = ArenaText(DRIVER_TRAITS[driver].driver_name);
  status = BootServices.InstallMultipleProtocolInterfaces(
      &state.handle, &EFI_DRIVER_BINDING_PROTOCOL_GUID, binding, &EFI_COMPONENT_NAME2_PROTOCOL_GUID,
      names, static_cast<VOID*>(nullptr));
  if (EFI_ERROR(status)) Fail("a driver binding", status);
  return state.handle;
}

}  // namespace

const MANAGED_CONTROLLER* ManagedBy(STORAGE_DRIVER driver, EFI_HANDLE controller) {
  return driver < STORAGE_DRIVER_COUNT ? FindManaged(driver, controller) : nullptr;
}

const CHAR16* DriverName(STORAGE_DRIVER driver) {
  return driver < STORAGE_DRIVER_COUNT ? Drivers[driver].name : nullptr;
}

STORAGE_DRIVER DriverOfNames(const EFI_COMPONENT_NAME2_PROTOCOL* names) {
  for (int driver = 0; driver < STORAGE_DRIVER_COUNT; ++driver)
    if (names != nullptr && Drivers[driver].names == names) return STORAGE_DRIVER(driver);
  return STORAGE_DRIVER_COUNT;
}

}  // namespace storage_drivers

using namespace storage_drivers;

void InstallStorageDrivers() {
  // Earlier handles are forgotten, not removed: a fresh handle database may have reused them.
  std::fill(std::begin(BusControllers), std::end(BusControllers), nullptr);
  for (int driver = 0; driver < STORAGE_DRIVER_COUNT; ++driver) Drivers[driver] = DRIVER_STATE{};
  for (int driver = 0; driver < STORAGE_DRIVER_COUNT; ++driver)
    InstallDriver(STORAGE_DRIVER(driver));
}

EFI_HANDLE StorageDriverHandle(STORAGE_DRIVER driver) {
  return driver < STORAGE_DRIVER_COUNT ? Drivers[driver].handle : nullptr;
}

EFI_HANDLE BusController(DEVICE_BUS bus, const std::vector<uint8_t>& path) {
  EFI_HANDLE& controller = BusControllers[bus];
  if (controller != nullptr) return controller;
  EFI_STATUS status = BootServices.InstallProtocolInterface(
      &controller, &EFI_DEVICE_PATH_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, ArenaPath(path));
  if (EFI_ERROR(status)) Fail("a controller", status);
  Manage(BUS_DRIVERS[bus], controller);
  return controller;
}

void AddDiskChild(DEVICE_BUS bus, EFI_HANDLE disk, UINT32 number) {
  if (BusControllers[bus] == nullptr) Fail("a disk came before its controller", EFI_NOT_READY);
  AddChild(BUS_DRIVERS[bus], BusControllers[bus], disk, number);
}

void AddPartitionChild(EFI_HANDLE disk, EFI_HANDLE partition, UINT32 number) {
  AddChild(PARTITION_DRIVER, disk, partition, number);
}

void MountFileSystem(EFI_HANDLE partition) { Manage(FAT_DRIVER, partition); }

}  // namespace hostfw

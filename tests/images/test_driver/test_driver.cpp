// testdriver.efi: a boot-service driver for the tests of load and the driver model. Its entry
// installs a driver binding on its image handle and returns; the driver then serves the host
// firmware's test controllers (hostfw/devices/test_controllers.cpp), the handles whose device
// path ends in the vendor node VenHw(5EED0C00-4846-4F53-9C4A-484F53544657). On each controller
// it starts on it opens the device path BY_DRIVER and installs a read-only block I/O of 16
// blocks of 512 bytes, so a started controller shows in the shell as a new block device
// ("map -r" gives it a BLK mapping); Stop takes the block I/O off again.
//
// The same source builds two more images: rtdriver.efi, the driver as a runtime driver, and
// faildriver.efi (TEST_DRIVER_ENTRY_FAILS), whose entry installs nothing and answers
// EFI_UNSUPPORTED. Everything the driver keeps is in the image itself, never in pool, so a run
// that ends with the driver still loaded leaks nothing.
#include "kit/image/image_entry.h"
#include "kit/platform_globals.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/driver_binding.h"
#include "uefi/uefi.h"

const IMAGE_LIBRARY ImageLibraries[] = {
    {"testdriver", nullptr, nullptr},
};
const UINTN ImageLibraryCount = sizeof(ImageLibraries) / sizeof(ImageLibraries[0]);

namespace {

#if defined(TEST_DRIVER_ENTRY_FAILS)
constexpr BOOLEAN ENTRY_FAILS = TRUE;
#else
constexpr BOOLEAN ENTRY_FAILS = FALSE;
#endif

constexpr EFI_GUID TEST_CONTROLLER_GUID = {
    0x5eed0c00, 0x4846, 0x4f53, {0x9c, 0x4a, 0x48, 0x4f, 0x53, 0x54, 0x46, 0x57}};

constexpr UINT32 BLOCK_SIZE = 512;
constexpr UINT32 BLOCK_COUNT = 16;
constexpr int MAX_CONTROLLERS = 8;

// What every started controller reads: a first block that names the driver, zeros after it.
UINT8 DiskContent[BLOCK_SIZE * BLOCK_COUNT] = {'t', 'e', 's', 't', 'd', 'r', 'i', 'v', 'e', 'r'};

struct CONTROLLER_RECORD {
  EFI_BLOCK_IO_PROTOCOL BlockIo;  // first, so the protocol's address is the record's
  EFI_BLOCK_IO_MEDIA Media;
  EFI_HANDLE Controller;  // NULL while the record is free
};
CONTROLLER_RECORD Controllers[MAX_CONTROLLERS];

EFI_DRIVER_BINDING_PROTOCOL Binding;

BOOLEAN SameGuid(const EFI_GUID& a, const EFI_GUID& b) {
  const auto* x = reinterpret_cast<const UINT8*>(&a);
  const auto* y = reinterpret_cast<const UINT8*>(&b);
  for (UINTN at = 0; at < sizeof(EFI_GUID); ++at)
    if (x[at] != y[at]) return FALSE;
  return TRUE;
}

UINT16 NodeLength(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return static_cast<UINT16>(Node->Length[0] | (Node->Length[1] << 8));
}

// Whether the path's last node is the test controller's vendor node. The walk stops at a node
// shorter than its header and after a bounded number of nodes, whatever the path holds.
BOOLEAN EndsInTestControllerNode(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  const EFI_DEVICE_PATH_PROTOCOL* last = nullptr;
  for (int step = 0; step < 256; ++step) {
    if (Path->Type == END_DEVICE_PATH_TYPE) break;
    const UINT16 length = NodeLength(Path);
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return FALSE;
    last = Path;
    Path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const UINT8*>(Path) +
                                                             length);
  }
  if (last == nullptr || last->Type != HARDWARE_DEVICE_PATH || last->SubType != HW_VENDOR_DP ||
      NodeLength(last) < sizeof(VENDOR_DEVICE_PATH))
    return FALSE;
  EFI_GUID guid;
  const auto* from = reinterpret_cast<const UINT8*>(last) + sizeof(EFI_DEVICE_PATH_PROTOCOL);
  auto* to = reinterpret_cast<UINT8*>(&guid);
  for (UINTN at = 0; at < sizeof(EFI_GUID); ++at) to[at] = from[at];
  return SameGuid(guid, TEST_CONTROLLER_GUID);
}

CONTROLLER_RECORD* RecordOf(EFI_HANDLE Controller) {
  for (CONTROLLER_RECORD& record : Controllers)
    if (record.Controller == Controller) return &record;
  return nullptr;
}

EFI_STATUS EFIAPI ResetBlocks(EFI_BLOCK_IO_PROTOCOL*, BOOLEAN) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI ReadBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                             UINTN BufferSize, VOID* Buffer) {
  if (This == nullptr || Buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (MediaId != This->Media->MediaId) return EFI_MEDIA_CHANGED;
  if (BufferSize % BLOCK_SIZE != 0) return EFI_BAD_BUFFER_SIZE;
  if (Lba > BLOCK_COUNT || BufferSize / BLOCK_SIZE > BLOCK_COUNT - Lba)
    return EFI_INVALID_PARAMETER;
  const UINT8* from = DiskContent + Lba * BLOCK_SIZE;
  auto* to = static_cast<UINT8*>(Buffer);
  for (UINTN at = 0; at < BufferSize; ++at) to[at] = from[at];
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI WriteBlocks(EFI_BLOCK_IO_PROTOCOL*, UINT32, EFI_LBA, UINTN, const VOID*) {
  return EFI_WRITE_PROTECTED;
}

EFI_STATUS EFIAPI FlushBlocks(EFI_BLOCK_IO_PROTOCOL*) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                            EFI_DEVICE_PATH_PROTOCOL*) {
  VOID* path = nullptr;
  EFI_STATUS status =
      gBS->OpenProtocol(Controller, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path,
                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status) || path == nullptr) return EFI_UNSUPPORTED;
  if (!EndsInTestControllerNode(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path)))
    return EFI_UNSUPPORTED;
  // Taken already (by this driver or another copy of it): the open says so.
  status = gBS->OpenProtocol(Controller, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path,
                             This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  gBS->CloseProtocol(Controller, &EFI_DEVICE_PATH_PROTOCOL_GUID, This->DriverBindingHandle,
                     Controller);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                        EFI_DEVICE_PATH_PROTOCOL*) {
  CONTROLLER_RECORD* record = RecordOf(nullptr);
  if (record == nullptr) return EFI_OUT_OF_RESOURCES;
  VOID* path = nullptr;
  EFI_STATUS status =
      gBS->OpenProtocol(Controller, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path,
                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  record->Media = {};
  record->Media.MediaPresent = TRUE;
  record->Media.ReadOnly = TRUE;
  record->Media.BlockSize = BLOCK_SIZE;
  record->Media.LastBlock = BLOCK_COUNT - 1;
  record->BlockIo = {EFI_BLOCK_IO_PROTOCOL_REVISION,
                     &record->Media,
                     ResetBlocks,
                     ReadBlocks,
                     WriteBlocks,
                     FlushBlocks};
  status = gBS->InstallProtocolInterface(&Controller, &EFI_BLOCK_IO_PROTOCOL_GUID,
                                         EFI_NATIVE_INTERFACE, &record->BlockIo);
  if (EFI_ERROR(status)) {
    gBS->CloseProtocol(Controller, &EFI_DEVICE_PATH_PROTOCOL_GUID, This->DriverBindingHandle,
                       Controller);
    return status;
  }
  record->Controller = Controller;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, UINTN,
                       EFI_HANDLE*) {
  CONTROLLER_RECORD* record = RecordOf(Controller);
  if (Controller == nullptr || record == nullptr) return EFI_DEVICE_ERROR;
  EFI_STATUS status =
      gBS->UninstallProtocolInterface(Controller, &EFI_BLOCK_IO_PROTOCOL_GUID, &record->BlockIo);
  if (EFI_ERROR(status)) return status;
  gBS->CloseProtocol(Controller, &EFI_DEVICE_PATH_PROTOCOL_GUID, This->DriverBindingHandle,
                     Controller);
  record->Controller = nullptr;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ImageMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE*) {
  if (ENTRY_FAILS) return EFI_UNSUPPORTED;
  Binding = {Supported, Start, Stop, 0x10, ImageHandle, ImageHandle};
  EFI_HANDLE handle = ImageHandle;
  return gBS->InstallProtocolInterface(&handle, &EFI_DRIVER_BINDING_PROTOCOL_GUID,
                                       EFI_NATIVE_INTERFACE, &Binding);
}

// Device-path utilities: size, duplicate, append and split device paths and instances.
#pragma once

#include "uefi/base.h"
#include "uefi/protocol/device_path.h"

// Declares the function table through which a caller measures, copies, joins and splits device
// paths without walking the nodes itself. A client looks the interface up by the GUID and calls
// through the struct's pointers. None of the signatures takes a This pointer, so a call carries
// just its paths and sizes. The source paths are const, except in the instance iterator, which
// moves the caller's own pointer.
inline constexpr EFI_GUID EFI_DEVICE_PATH_UTILITIES_PROTOCOL_GUID = {
    0x0379be4e, 0xd706, 0x437d, {0xb0, 0x37, 0xed, 0xb8, 0x2f, 0xb7, 0x72, 0xa4}};

// Every returned path is pool memory that the caller frees.
typedef UINTN(EFIAPI* EFI_DEVICE_PATH_UTILS_GET_DEVICE_PATH_SIZE)(
    const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_DEVICE_PATH_UTILS_DUP_DEVICE_PATH)(
    const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_DEVICE_PATH_UTILS_APPEND_PATH)(
    const EFI_DEVICE_PATH_PROTOCOL* Src1, const EFI_DEVICE_PATH_PROTOCOL* Src2);
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_DEVICE_PATH_UTILS_APPEND_NODE)(
    const EFI_DEVICE_PATH_PROTOCOL* DevicePath, const EFI_DEVICE_PATH_PROTOCOL* DeviceNode);
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_DEVICE_PATH_UTILS_APPEND_INSTANCE)(
    const EFI_DEVICE_PATH_PROTOCOL* DevicePath, const EFI_DEVICE_PATH_PROTOCOL* DevicePathInstance);
// The double pointer is the iterator's state: a call returns a copy of the current instance and
// advances the caller's pointer, which becomes null after the last one. Keep the original pointer
// elsewhere if that path must be freed later.
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_DEVICE_PATH_UTILS_GET_NEXT_INSTANCE)(
    EFI_DEVICE_PATH_PROTOCOL** DevicePathInstance, UINTN* DevicePathInstanceSize);
typedef BOOLEAN(EFIAPI* EFI_DEVICE_PATH_UTILS_IS_MULTI_INSTANCE)(
    const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_DEVICE_PATH_UTILS_CREATE_NODE)(UINT8 NodeType,
                                                                             UINT8 NodeSubType,
                                                                             UINT16 NodeLength);

struct EFI_DEVICE_PATH_UTILITIES_PROTOCOL {
  EFI_DEVICE_PATH_UTILS_GET_DEVICE_PATH_SIZE GetDevicePathSize;
  EFI_DEVICE_PATH_UTILS_DUP_DEVICE_PATH DuplicateDevicePath;
  EFI_DEVICE_PATH_UTILS_APPEND_PATH AppendDevicePath;
  EFI_DEVICE_PATH_UTILS_APPEND_NODE AppendDeviceNode;
  EFI_DEVICE_PATH_UTILS_APPEND_INSTANCE AppendDevicePathInstance;
  EFI_DEVICE_PATH_UTILS_GET_NEXT_INSTANCE GetNextDevicePathInstance;
  EFI_DEVICE_PATH_UTILS_IS_MULTI_INSTANCE IsDevicePathMultiInstance;
  EFI_DEVICE_PATH_UTILS_CREATE_NODE CreateDeviceNode;
};

// A size check catches an added or dropped slot but not two swapped ones, which would still total
// 64 bytes with 8-byte pointers.
static_assert(sizeof(EFI_DEVICE_PATH_UTILITIES_PROTOCOL) == 8 * sizeof(void*),
              "EFI_DEVICE_PATH_UTILITIES_PROTOCOL size");

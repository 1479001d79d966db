// Conversion of text to device paths and device-path nodes.
#pragma once

#include "uefi/base.h"
#include "uefi/protocol/device_path.h"

inline constexpr EFI_GUID EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID = {
    0x05c99a21, 0xc70f, 0x4ad2, {0x8a, 0x5f, 0x35, 0xdf, 0x33, 0x43, 0xf5, 0x1e}};

// The returned paths are pool memory that the caller frees.
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_DEVICE_PATH_FROM_TEXT_NODE)(
    const CHAR16* TextDeviceNode);
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_DEVICE_PATH_FROM_TEXT_PATH)(
    const CHAR16* TextDevicePath);

struct EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL {
  EFI_DEVICE_PATH_FROM_TEXT_NODE ConvertTextToDeviceNode;
  EFI_DEVICE_PATH_FROM_TEXT_PATH ConvertTextToDevicePath;
};

static_assert(sizeof(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL) == 2 * sizeof(void*),
              "EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL size");

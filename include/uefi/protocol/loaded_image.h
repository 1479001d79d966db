// The loaded image protocol every started image carries, and the device path it was loaded from.
#pragma once

#include "uefi/base.h"
#include "uefi/boot_services.h"

// Describes a loaded image to itself and to others: who loaded it, from where, with which options,
// and where it lies in memory. The interface is found on the image's own handle by the first GUID;
// the second GUID gives the full device path, while FilePath is the part relative to DeviceHandle.
struct EFI_SYSTEM_TABLE;
struct EFI_DEVICE_PATH_PROTOCOL;

inline constexpr EFI_GUID EFI_LOADED_IMAGE_PROTOCOL_GUID = {
    0x5b1b31a1, 0x9562, 0x11d2, {0x8e, 0x3f, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};
inline constexpr EFI_GUID EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID = {
    0xbc62157e, 0x3e33, 0x4fec, {0x99, 0x20, 0x2d, 0x3b, 0x36, 0xd7, 0x50, 0xdf}};

inline constexpr UINT32 EFI_LOADED_IMAGE_PROTOCOL_REVISION = 0x1000;

struct EFI_LOADED_IMAGE_PROTOCOL {
  UINT32 Revision;
  EFI_HANDLE ParentHandle;
  EFI_SYSTEM_TABLE* SystemTable;

  // Source location of the image
  EFI_HANDLE DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL* FilePath;
  VOID* Reserved;

  // Image's load options
  UINT32 LoadOptionsSize;
  // Raw bytes measured by LoadOptionsSize. Often CHAR16 text, but do not rely on a closing NUL.
  VOID* LoadOptions;

  // Location where image was loaded
  VOID* ImageBase;
  UINT64 ImageSize;
  EFI_MEMORY_TYPE ImageCodeType;
  EFI_MEMORY_TYPE ImageDataType;
  // An image that can be unloaded after it has started puts its handler here.
  EFI_IMAGE_UNLOAD Unload;
};

static_assert(sizeof(EFI_LOADED_IMAGE_PROTOCOL) == (sizeof(void*) == 8 ? 96 : 64),
              "EFI_LOADED_IMAGE_PROTOCOL size");
static_assert(__builtin_offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptionsSize) ==
                  (sizeof(void*) == 8 ? 48 : 24),
              "EFI_LOADED_IMAGE_PROTOCOL.LoadOptionsSize");
static_assert(__builtin_offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptions) ==
                  (sizeof(void*) == 8 ? 56 : 28),
              "EFI_LOADED_IMAGE_PROTOCOL.LoadOptions");
// With 4-byte pointers ImageBase ends at 36, and the 64-bit field moves up to 40; this needs an
// ABI that aligns UINT64 to 8.
static_assert(__builtin_offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageSize) ==
                  (sizeof(void*) == 8 ? 72 : 40),
              "EFI_LOADED_IMAGE_PROTOCOL.ImageSize");
static_assert(__builtin_offsetof(EFI_LOADED_IMAGE_PROTOCOL, Unload) ==
                  (sizeof(void*) == 8 ? 88 : 56),
              "EFI_LOADED_IMAGE_PROTOCOL.Unload");

// Driver binding: how a UEFI driver tests, starts and stops managing a controller.
#pragma once

#include "uefi/base.h"

// Describes the table a driver publishes so that the firmware can match it to controllers. For a
// given controller the firmware calls Supported first, Start when that succeeds, and Stop to undo
// Start. The three calls share the controller handle, and This tells the driver which of its
// bindings is meant.
struct EFI_DEVICE_PATH_PROTOCOL;

inline constexpr EFI_GUID EFI_DRIVER_BINDING_PROTOCOL_GUID = {
    0x18a031ab, 0xb443, 0x4d1a, {0xa5, 0xc0, 0x0c, 0x09, 0x26, 0x1e, 0x9f, 0x71}};

struct EFI_DRIVER_BINDING_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_DRIVER_BINDING_PROTOCOL_SUPPORTED)(
    EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
    EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
typedef EFI_STATUS(EFIAPI* EFI_DRIVER_BINDING_PROTOCOL_START)(
    EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
    EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
// With NumberOfChildren zero the driver lets go of the controller itself; otherwise it stops just
// the children listed in ChildHandleBuffer.
typedef EFI_STATUS(EFIAPI* EFI_DRIVER_BINDING_PROTOCOL_STOP)(EFI_DRIVER_BINDING_PROTOCOL* This,
                                                             EFI_HANDLE ControllerHandle,
                                                             UINTN NumberOfChildren,
                                                             EFI_HANDLE* ChildHandleBuffer);

struct EFI_DRIVER_BINDING_PROTOCOL {
  EFI_DRIVER_BINDING_PROTOCOL_SUPPORTED Supported;
  EFI_DRIVER_BINDING_PROTOCOL_START Start;
  EFI_DRIVER_BINDING_PROTOCOL_STOP Stop;
  UINT32 Version;
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DriverBindingHandle;
};

// With 8-byte pointers, Version ends at 28 and four bytes of padding move ImageHandle to 32, so
// the total is 48; with 4-byte pointers there is no padding.
static_assert(sizeof(EFI_DRIVER_BINDING_PROTOCOL) == (sizeof(void*) == 8 ? 48 : 24),
              "EFI_DRIVER_BINDING_PROTOCOL size");
static_assert(__builtin_offsetof(EFI_DRIVER_BINDING_PROTOCOL, Version) == 3 * sizeof(void*),
              "EFI_DRIVER_BINDING_PROTOCOL.Version");
static_assert(__builtin_offsetof(EFI_DRIVER_BINDING_PROTOCOL, ImageHandle) ==
                  (sizeof(void*) == 8 ? 32 : 16),
              "EFI_DRIVER_BINDING_PROTOCOL.ImageHandle");

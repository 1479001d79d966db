// Driver-model relationships, answered from fresh queries of the firmware's protocol database:
// which handles are images, drivers, controllers a driver manages, children created on a
// controller, and which handles carry a protocol. Nothing is cached between calls.
#pragma once
#include "uefi/base.h"

// One handle's roles relative to an optional driver and an optional controller.
typedef UINT64 HANDLE_ROLE;
inline constexpr HANDLE_ROLE HANDLE_ROLE_IMAGE = 0x2;
inline constexpr HANDLE_ROLE HANDLE_ROLE_DRIVER_BINDING = 0x4;
inline constexpr HANDLE_ROLE HANDLE_ROLE_MANAGING_DRIVER = 0x8;
inline constexpr HANDLE_ROLE HANDLE_ROLE_CREATING_DRIVER = 0x10;
inline constexpr HANDLE_ROLE HANDLE_ROLE_CONFIGURATION = 0x20;
inline constexpr HANDLE_ROLE HANDLE_ROLE_DIAGNOSTICS = 0x40;
inline constexpr HANDLE_ROLE HANDLE_ROLE_COMPONENT_NAME = 0x80;
inline constexpr HANDLE_ROLE HANDLE_ROLE_DEVICE = 0x100;
inline constexpr HANDLE_ROLE HANDLE_ROLE_PARENT = 0x200;
inline constexpr HANDLE_ROLE HANDLE_ROLE_MANAGED_CONTROLLER = 0x400;
inline constexpr HANDLE_ROLE HANDLE_ROLE_CHILD = 0x800;
// The bits a caller may ask for.
inline constexpr HANDLE_ROLE HANDLE_ROLE_VALID_MASK = 0xFFE;

// All handles of the system (not NULL-terminated) with one role per handle, both new arrays for
// the caller; on failure 0, NULL and NULL. A handle or protocol whose own query fails is only
// passed over, wherever it stands in the walk.
EFI_STATUS ClassifyAllHandles(EFI_HANDLE DriverHandle, EFI_HANDLE ControllerHandle, UINTN* Count,
                              EFI_HANDLE** Handles, HANDLE_ROLE** Roles);
// The handles whose role holds every bit of Mask (0: every handle), counted and, when Array is
// given, returned NULL-terminated in handle-database order. EFI_NOT_FOUND when none matches.
EFI_STATUS HandlesWithRoles(EFI_HANDLE DriverHandle, EFI_HANDLE ControllerHandle, UINT64 Mask,
                            UINTN* Count, EFI_HANDLE** Array);
// The child devices the drivers managing Controller created on it, in the first *Count entries
// of *Array (no terminator promised).
EFI_STATUS ChildHandlesOfController(EFI_HANDLE Controller, UINTN* Count, EFI_HANDLE** Array);
// The number of child devices Driver created on all controllers it manages and, when asked,
// their handles in controller order.
EFI_STATUS ChildCountOfDriver(EFI_HANDLE Driver, UINTN* Count, EFI_HANDLE** Array);
// NULL-terminated arrays the caller frees, or NULL for none and for failures. A NULL Protocol
// means every handle.
EFI_HANDLE* HandlesWithProtocol(const EFI_GUID* Protocol);
// Protocols is NULL-terminated; each handle appears once, at its first place.
EFI_HANDLE* HandlesWithAnyProtocol(const EFI_GUID* const* Protocols);
// Appends Bytes bytes of Data to the pool block *Buffer of *Size bytes, growing it; returns where
// the data went. Nothing changes for 0 bytes or NULL data.
VOID* AppendGrowingBytes(VOID** Buffer, UINTN* Size, const VOID* Data, UINTN Bytes);

// The handle database's records, shared by handle_database.cpp, handle_locate.cpp,
// protocol_open.cpp and controller_connect.cpp; nothing outside them should include this.
//
// Records are host objects keyed by handle value and found again by (handle, GUID) after every
// call out to a driver or notify function: a callee may install, uninstall or delete anything, so
// no record pointer is held across a call out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hostfw/firmware.h"
#include "hostfw/handles/handle_database.h"

namespace hostfw::handles {

struct OPEN_RECORD {
  EFI_HANDLE agent;
  EFI_HANDLE controller;
  UINT32 attributes;
  UINT32 count;
};

struct PROTOCOL_ENTRY {
  const EFI_GUID* guid;  // interned in the arena for the run: ProtocolsPerHandle hands it out
  VOID* interface;
  uint64_t serial;  // new on every install and reinstall: what notify registrations track
  std::vector<OPEN_RECORD> opens;
};

struct HANDLE_RECORD {
  EFI_HANDLE handle;
  std::vector<std::unique_ptr<PROTOCOL_ENTRY>> protocols;  // in install order
};

// nullptr for an unknown handle, or a protocol not on the handle.
HANDLE_RECORD* FindHandle(EFI_HANDLE handle);
PROTOCOL_ENTRY* FindProtocol(EFI_HANDLE handle, const EFI_GUID& guid);

// The next handle a notify registration has not yet been told about, with the interface that was
// installed; false when there is none (or `registration` is unknown). `consume` moves past it.
bool NextNotified(VOID* registration, bool consume, EFI_HANDLE* handle, VOID** interface);

// Before an interface is removed or replaced: stops the drivers that hold it BY_DRIVER and drops
// the records that need no closing. EFI_ACCESS_DENIED (after reconnecting what it stopped, when
// `reconnect` is set) while anything else still holds it; EFI_NOT_FOUND if it went away.
EFI_STATUS ReleaseInterface(EFI_HANDLE handle, const EFI_GUID& guid, VOID* interface,
                            bool reconnect, bool* stopped_drivers);

// Bytes of the first instance of a device path, its end node excluded; false when a node is
// malformed or the walk passes its bounds.
bool DevicePathInstanceSize(const EFI_DEVICE_PATH_PROTOCOL* path, size_t* size);
bool IsDevicePathEnd(const EFI_DEVICE_PATH_PROTOCOL* path);
EFI_STATUS LocateDevicePathOf(const EFI_GUID& protocol, EFI_DEVICE_PATH_PROTOCOL** path,
                              EFI_HANDLE* device);

EFI_STATUS ConnectControllerOf(EFI_HANDLE controller, EFI_HANDLE* driver_images,
                               const EFI_DEVICE_PATH_PROTOCOL* remaining, bool recursive);
EFI_STATUS DisconnectControllerOf(EFI_HANDLE controller, EFI_HANDLE driver_image, EFI_HANDLE child);

// Each companion file fills its own boot-services members.
void InstallLocateServices();        // handle_locate.cpp
void InstallOpenProtocolServices();  // protocol_open.cpp
void InstallConnectServices();       // controller_connect.cpp

}  // namespace hostfw::handles

// A fixture with fresh memory services and a fresh handle database for every test, and the
// pieces the handle-database tests share: test GUIDs, device-path building and a fake driver.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "hostfw/firmware.h"
#include "hostfw/handles/handle_database.h"
#include "hostfw/memory/memory.h"
#include "test_support.h"

namespace hostfw::testing_support {

inline constexpr EFI_GUID PROTOCOL_A = {
    0x5a1c0001, 0x0b1e, 0x4a7e, {0x9d, 0x11, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}};
inline constexpr EFI_GUID PROTOCOL_B = {
    0x5a1c0002, 0x0b1e, 0x4a7e, {0x9d, 0x11, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}};
inline constexpr EFI_GUID PROTOCOL_C = {
    0x5a1c0003, 0x0b1e, 0x4a7e, {0x9d, 0x11, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}};

// The events SignalEvent was given since the last install.
std::vector<EFI_EVENT>& SignalledEvents();

class CoreServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallCoreServices(Machine::object()); }
  // Installs both areas again with `machine` (the environment's memory settings ignored).
  void InstallCoreServices(const Machine& machine);
  // A new handle carrying `guid` with `interface`.
  EFI_HANDLE NewHandle(const EFI_GUID& guid, VOID* interface = nullptr);
};

// A device path from nodes given as {type, subtype, data...}, closed by an end node.
std::vector<UINT8> MakeDevicePath(std::initializer_list<std::vector<UINT8>> nodes);
inline EFI_DEVICE_PATH_PROTOCOL* AsPath(std::vector<UINT8>& bytes) {
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(bytes.data());
}

// A driver in the manner of real ones: Supported and Start open `consumes` BY_DRIVER; Start can
// make one child carrying `produces` (opening the parent BY_CHILD_CONTROLLER for it); Stop undoes
// it all unless told to fail.
struct FAKE_DRIVER {
  EFI_DRIVER_BINDING_PROTOCOL binding;  // first, so a binding pointer is the driver
  EFI_GUID consumes;
  const EFI_GUID* produces = nullptr;
  EFI_STATUS stop_status = EFI_SUCCESS;
  int starts = 0;
  std::vector<UINTN> stops;  // NumberOfChildren of each Stop call, in order
  std::vector<EFI_HANDLE> children;
  VOID* started_with = nullptr;  // the interface the last Start opened
  UINT32 child_interface = 0;
};
// Puts the driver's binding on a new handle, which is both its binding and its image handle.
EFI_HANDLE InstallFakeDriver(FAKE_DRIVER* driver, const EFI_GUID& consumes, UINT32 version);

}  // namespace hostfw::testing_support

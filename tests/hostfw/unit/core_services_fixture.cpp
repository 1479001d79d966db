/*
 * Sets up boot services for tests and supplies a fake driver to run against them.
 * InstallCoreServices has to come first, because NewHandle, InstallFakeDriver and the driver's
 * callbacks all call through the global BootServices table. The callbacks get back from the
 * binding pointer to the FAKE_DRIVER that holds it, open and close the protocol it consumes, and
 * record starts, stops and children there for the test to inspect. Signalled events are collected
 * in one list shared by the whole program.
 */
#include "core_services_fixture.h"

#include <cstdlib>

namespace hostfw::testing_support {
namespace {

EFI_STATUS EFIAPI RecordSignal(EFI_EVENT event) {
  SignalledEvents().push_back(event);
  return EFI_SUCCESS;
}

FAKE_DRIVER* DriverOf(EFI_DRIVER_BINDING_PROTOCOL* binding) {
  return reinterpret_cast<FAKE_DRIVER*>(binding);  // the binding is the driver's first member
}

EFI_STATUS EFIAPI FakeSupported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                EFI_DEVICE_PATH_PROTOCOL*) {
  FAKE_DRIVER* driver = DriverOf(This);
  VOID* interface = nullptr;
  // The open is itself the probe: BY_DRIVER fails when the protocol is absent or another driver
  // holds it. It is closed again below so that Supported leaves nothing behind for Start to run
  // into.
  EFI_STATUS status =
      BootServices.OpenProtocol(Controller, &driver->consumes, &interface,
                                This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  BootServices.CloseProtocol(Controller, &driver->consumes, This->DriverBindingHandle, Controller);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeStart(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                            EFI_DEVICE_PATH_PROTOCOL*) {
  FAKE_DRIVER* driver = DriverOf(This);
  VOID* interface = nullptr;
  EFI_STATUS status =
      BootServices.OpenProtocol(Controller, &driver->consumes, &interface,
                                This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  ++driver->starts;
  driver->started_with = interface;
  // Without produces the driver makes no child. A null handle asks for a new one, and the
  // BY_CHILD_CONTROLLER open ties that child to Controller.
  if (driver->produces) {
    EFI_HANDLE child = nullptr;
    BootServices.InstallProtocolInterface(&child, driver->produces, EFI_NATIVE_INTERFACE,
                                          &driver->child_interface);
    BootServices.OpenProtocol(Controller, &driver->consumes, &interface, This->DriverBindingHandle,
                              child, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    driver->children.push_back(child);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeStop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                           UINTN NumberOfChildren, EFI_HANDLE* ChildHandleBuffer) {
  FAKE_DRIVER* driver = DriverOf(This);
  driver->stops.push_back(NumberOfChildren);
  // A test can make Stop fail; nothing has been closed by then, so children and opens stay as they
  // were.
  if (EFI_ERROR(driver->stop_status)) return driver->stop_status;
  for (UINTN i = 0; i < NumberOfChildren; ++i) {
    EFI_HANDLE child = ChildHandleBuffer[i];
    BootServices.CloseProtocol(Controller, &driver->consumes, This->DriverBindingHandle, child);
    BootServices.UninstallProtocolInterface(child, driver->produces, &driver->child_interface);
    std::erase(driver->children, child);
  }
  // Only a call without children gives up the BY_DRIVER open made in FakeStart.
  if (NumberOfChildren == 0)
    BootServices.CloseProtocol(Controller, &driver->consumes, This->DriverBindingHandle,
                               Controller);
  return EFI_SUCCESS;
}

}  // namespace

std::vector<EFI_EVENT>& SignalledEvents() {
  static std::vector<EFI_EVENT> events;
  return events;
}

void CoreServicesTest::InstallCoreServices(const Machine& machine) {
  unsetenv("UEFI_HOST_GUARD");
  unsetenv("UEFI_HOST_FAIL_ALLOC");
  SystemTable = {};
  BootServices = {};
  SystemTable.BootServices = &BootServices;
  InstallMemoryServices(machine);
  InstallHandleDatabase();
  // Set after BootServices was zeroed and filled, so the recorder stays in place.
  BootServices.SignalEvent = RecordSignal;
  SignalledEvents().clear();
}

EFI_HANDLE CoreServicesTest::NewHandle(const EFI_GUID& guid, VOID* interface) {
  EFI_HANDLE handle = nullptr;
  EXPECT_EQ(BootServices.InstallProtocolInterface(&handle, &guid, EFI_NATIVE_INTERFACE, interface),
            EFI_SUCCESS);
  return handle;
}

std::vector<UINT8> MakeDevicePath(std::initializer_list<std::vector<UINT8>> nodes) {
  std::vector<UINT8> path;
  for (const std::vector<UINT8>& node : nodes) {
    // A node needs at least its type and subtype. The stored length also counts its own two bytes,
    // so a node with two data bytes has size 4 and length 6, written low byte first.
    UINTN length = 2 + node.size();  // type and subtype lead the node's data
    path.insert(path.end(), {node[0], node[1], UINT8(length), UINT8(length >> 8)});
    path.insert(path.end(), node.begin() + 2, node.end());
  }
  path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  return path;
}

EFI_HANDLE InstallFakeDriver(FAKE_DRIVER* driver, const EFI_GUID& consumes, UINT32 version) {
  driver->binding = {FakeSupported, FakeStart, FakeStop, version, nullptr, nullptr};
  driver->consumes = consumes;
  EFI_HANDLE handle = nullptr;
  EXPECT_EQ(BootServices.InstallProtocolInterface(&handle, &EFI_DRIVER_BINDING_PROTOCOL_GUID,
                                                  EFI_NATIVE_INTERFACE, &driver->binding),
            EFI_SUCCESS);
  // The handle is known only after the install. The callbacks pass it as the agent of their opens,
  // so it must be filled in before the driver is connected.
  driver->binding.ImageHandle = handle;
  driver->binding.DriverBindingHandle = handle;
  return handle;
}

}  // namespace hostfw::testing_support

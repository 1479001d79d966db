// The driver model over the handle database: ConnectController and DisconnectController, driven
// by the driver binding protocols installed on driver handles.
#include <algorithm>

#include "hostfw/handles/handle_records.h"

namespace hostfw::handles {
namespace {

// A driver that keeps making children of its children must not recurse without end.
constexpr int MAX_CONNECT_DEPTH = 32;

EFI_DRIVER_BINDING_PROTOCOL* BindingOn(EFI_HANDLE handle) {
  PROTOCOL_ENTRY* entry = FindProtocol(handle, EFI_DRIVER_BINDING_PROTOCOL_GUID);
  return entry ? static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(entry->interface) : nullptr;
}

// Whether the driver binding on `binding_handle` belongs to `driver` (named by its binding
// handle or by its image handle).
bool IsDriver(EFI_HANDLE binding_handle, EFI_HANDLE driver) {
  if (binding_handle == driver) return true;
  EFI_DRIVER_BINDING_PROTOCOL* binding = BindingOn(binding_handle);
  return binding && binding->ImageHandle == driver;
}

void AddOnce(std::vector<EFI_HANDLE>* list, EFI_HANDLE handle) {
  if (std::find(list->begin(), list->end(), handle) == list->end()) list->push_back(handle);
}

// The driver binding handles to try, best first: the caller's override list in its order, then
// every other driver by Version, highest first (creation order among equals).
std::vector<EFI_HANDLE> DriverOrder(EFI_HANDLE* driver_images) {
  std::vector<EFI_HANDLE> bindings;
  for (EFI_HANDLE handle : hostfw::LiveHandles())
    if (BindingOn(handle)) bindings.push_back(handle);
  std::vector<EFI_HANDLE> order;
  for (size_t i = 0; driver_images && driver_images[i]; ++i)
    for (EFI_HANDLE binding : bindings)
      if (IsDriver(binding, driver_images[i])) AddOnce(&order, binding);
  std::stable_sort(bindings.begin(), bindings.end(), [](EFI_HANDLE a, EFI_HANDLE b) {
    return BindingOn(a)->Version > BindingOn(b)->Version;
  });
  for (EFI_HANDLE binding : bindings) AddOnce(&order, binding);
  return order;
}

// Tries the drivers in order; after each start the search begins again from the best driver,
// since a started driver can make the controller acceptable to another. Each driver starts at
// most once per call.
EFI_STATUS ConnectOne(EFI_HANDLE controller, EFI_HANDLE* driver_images,
                      const EFI_DEVICE_PATH_PROTOCOL* remaining) {
  std::vector<EFI_HANDLE> order = DriverOrder(driver_images);
  std::vector<bool> used(order.size(), false);
  auto* path = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(remaining);
  bool started = false;
  for (bool again = true; again && FindHandle(controller);) {
    again = false;
    for (size_t i = 0; i < order.size() && !again; ++i) {
      EFI_DRIVER_BINDING_PROTOCOL* binding = used[i] ? nullptr : BindingOn(order[i]);
      if (!binding || EFI_ERROR(binding->Supported(binding, controller, path))) continue;
      used[i] = true;
      again = true;
      if (!EFI_ERROR(binding->Start(binding, controller, path))) started = true;
    }
  }
  if (started) return EFI_SUCCESS;
  // An end node asks for the controller alone, with no child: nothing to start is no failure.
  if (remaining && IsDevicePathEnd(remaining)) return EFI_SUCCESS;
  return EFI_NOT_FOUND;
}

// The child handles that `driver` (any driver when null) made from the controller.
std::vector<EFI_HANDLE> ChildrenOf(EFI_HANDLE controller, EFI_HANDLE driver) {
  std::vector<EFI_HANDLE> children;
  HANDLE_RECORD* record = FindHandle(controller);
  if (!record) return children;
  for (const auto& entry : record->protocols)
    for (const OPEN_RECORD& open : entry->opens)
      if ((open.attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) &&
          (!driver || open.agent == driver) && FindHandle(open.controller))
        AddOnce(&children, open.controller);
  return children;
}

// The drivers (agents of BY_DRIVER records) managing the controller.
std::vector<EFI_HANDLE> DriversOf(EFI_HANDLE controller) {
  std::vector<EFI_HANDLE> drivers;
  HANDLE_RECORD* record = FindHandle(controller);
  if (!record) return drivers;
  for (const auto& entry : record->protocols)
    for (const OPEN_RECORD& open : entry->opens)
      if (open.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) AddOnce(&drivers, open.agent);
  return drivers;
}

EFI_STATUS ConnectWithDepth(EFI_HANDLE controller, EFI_HANDLE* driver_images,
                            const EFI_DEVICE_PATH_PROTOCOL* remaining, bool recursive, int depth) {
  if (!FindHandle(controller)) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = ConnectOne(controller, driver_images, remaining);
  // Children made earlier are connected too, even when no driver started this time.
  if (recursive && depth < MAX_CONNECT_DEPTH)
    for (EFI_HANDLE child : ChildrenOf(controller, nullptr))
      ConnectWithDepth(child, nullptr, nullptr, true, depth + 1);
  return status;
}

EFI_STATUS EFIAPI ConnectControllerService(EFI_HANDLE ControllerHandle,
                                           EFI_HANDLE* DriverImageHandle,
                                           const EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath,
                                           BOOLEAN Recursive) {
  return ConnectControllerOf(ControllerHandle, DriverImageHandle, RemainingDevicePath,
                             Recursive != FALSE);
}

EFI_STATUS EFIAPI DisconnectControllerService(EFI_HANDLE ControllerHandle,
                                              EFI_HANDLE DriverImageHandle,
                                              EFI_HANDLE ChildHandle) {
  return DisconnectControllerOf(ControllerHandle, DriverImageHandle, ChildHandle);
}

}  // namespace

EFI_STATUS ConnectControllerOf(EFI_HANDLE controller, EFI_HANDLE* driver_images,
                               const EFI_DEVICE_PATH_PROTOCOL* remaining, bool recursive) {
  return ConnectWithDepth(controller, driver_images, remaining, recursive, 0);
}

// Stops the chosen children of each driver managing the controller, then (when none of its
// children is left running) the driver itself. Success when nothing manages the controller.
EFI_STATUS DisconnectControllerOf(EFI_HANDLE controller, EFI_HANDLE driver_image,
                                  EFI_HANDLE child) {
  if (!FindHandle(controller) || (driver_image && !FindHandle(driver_image)) ||
      (child && !FindHandle(child)))
    return EFI_INVALID_PARAMETER;
  bool failed = false;
  for (EFI_HANDLE driver : DriversOf(controller)) {
    if (driver_image && !IsDriver(driver, driver_image)) continue;
    if (!FindHandle(controller)) break;
    EFI_DRIVER_BINDING_PROTOCOL* binding = BindingOn(driver);
    if (!binding) {
      failed = true;
      continue;
    }
    std::vector<EFI_HANDLE> children = ChildrenOf(controller, driver);
    std::vector<EFI_HANDLE> to_stop = children;
    if (child) {
      if (std::find(children.begin(), children.end(), child) == children.end()) continue;
      to_stop = {child};
    }
    EFI_STATUS status = EFI_SUCCESS;
    if (!to_stop.empty())
      status = binding->Stop(binding, controller, to_stop.size(), to_stop.data());
    if (!EFI_ERROR(status) && to_stop.size() == children.size()) {
      binding = BindingOn(driver);  // the stop may have changed the driver's handle
      status = binding ? binding->Stop(binding, controller, 0, nullptr) : EFI_DEVICE_ERROR;
    }
    failed |= EFI_ERROR(status);
  }
  return failed ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

void InstallConnectServices() {
  BootServices.ConnectController = ConnectControllerService;
  BootServices.DisconnectController = DisconnectControllerService;
}

}  // namespace hostfw::handles

// Test controllers: simulated devices that no built-in driver serves, for the driver images of
// the tests to bind to. The machine's "devices" section says how many there are with its
// "test_controllers" setting (none by default); controller N is a handle with the device path
//   PciRoot(0x0)/Pci(0x4,N)/VenHw(5EED0C00-4846-4F53-9C4A-484F53544657)
// and nothing else, so a driver knows one by the vendor node at the end of its path.
#include <string>

#include "hostfw/device_path/device_path_nodes.h"
#include "hostfw/machine.h"
#include "hostfw/memory/memory.h"

namespace hostfw {
namespace {

// Eight fit the functions of one PCI device.
constexpr int MAX_TEST_CONTROLLERS = 8;

constexpr EFI_GUID TEST_CONTROLLER_GUID = {
    0x5eed0c00, 0x4846, 0x4f53, {0x9c, 0x4a, 0x48, 0x4f, 0x53, 0x54, 0x46, 0x57}};

int ReadControllerCount(const Machine& machine) {
  if (!machine.is_object() || !machine.contains("devices")) return 0;
  const Machine& devices = machine["devices"];
  if (!devices.is_object()) FailSetup("machine: devices must be an object");
  int count = 0;
  for (const auto& [key, value] : devices.items()) {
    if (key != "test_controllers") FailSetup("machine: unknown devices setting " + Quote(key));
    if (!value.is_number_integer() || value.get<long long>() < 0 ||
        value.get<long long>() > MAX_TEST_CONTROLLERS)
      FailSetup("machine: devices.test_controllers must be a whole number from 0 to " +
                std::to_string(MAX_TEST_CONTROLLERS));
    count = int(value.get<long long>());
  }
  return count;
}

}  // namespace

void InstallTestControllers(const Machine& machine) {
  const int count = ReadControllerCount(machine);
  for (int index = 0; index < count; ++index) {
    const std::vector<uint8_t> path =
        Concat({PciRootNode(0), PciNode(0x4, UINT8(index)),
                VendorNode(HARDWARE_DEVICE_PATH, TEST_CONTROLLER_GUID), EndNode()});
    auto* copy = static_cast<uint8_t*>(ArenaAllocate(path.size()));
    if (copy == nullptr) FailSetup("out of firmware memory for the test controllers");
    std::copy(path.begin(), path.end(), copy);
    EFI_HANDLE handle = nullptr;
    if (EFI_ERROR(BootServices.InstallProtocolInterface(&handle, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                        EFI_NATIVE_INTERFACE, copy)))
      FailSetup("cannot install a test controller");
  }
}

}  // namespace hostfw

// The device-path utilities protocol, and the installation of the three device-path protocols.
//
// Paths handed in are walked with PathSize, so a malformed path (a node shorter than its header,
// no end node within DEVICE_PATH_SIZE_LIMIT) gives 0, FALSE or NULL instead of a wild read.
#include <cstring>

#include "hostfw/device_path/device_path_nodes.h"
#include "hostfw/device_path/device_path_text.h"
#include "hostfw/firmware.h"

namespace hostfw {
namespace {

const uint8_t* BytesOf(const EFI_DEVICE_PATH_PROTOCOL* path) {
  return reinterpret_cast<const uint8_t*>(path);
}

// The path's bytes without its final end node; false when malformed. A NULL path is empty.
bool BodyOf(const EFI_DEVICE_PATH_PROTOCOL* path, std::vector<uint8_t>* body) {
  body->clear();
  if (path == nullptr) return true;
  size_t size = PathSize(path);
  if (size == 0) return false;
  body->assign(BytesOf(path), BytesOf(path) + size - DEVICE_PATH_HEADER_SIZE);
  return true;
}

EFI_DEVICE_PATH_PROTOCOL* PoolPath(std::vector<uint8_t> body, UINT8 end_subtype) {
  std::vector<uint8_t> end = EndNode();
  end[1] = end_subtype;
  body.insert(body.end(), end.begin(), end.end());
  return CopyToPool(body);
}

UINTN EFIAPI GetDevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  return DevicePath == nullptr ? 0 : PathSize(DevicePath);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI DuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  std::vector<uint8_t> body;
  if (DevicePath == nullptr || !BodyOf(DevicePath, &body)) return nullptr;
  return PoolPath(std::move(body), END_ENTIRE_DEVICE_PATH_SUBTYPE);
}

// Src1's end node is dropped and Src2's kept; NULL for either counts as an empty path, so two
// NULLs give a lone end node.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI AppendDevicePath(const EFI_DEVICE_PATH_PROTOCOL* Src1,
                                                  const EFI_DEVICE_PATH_PROTOCOL* Src2) {
  std::vector<uint8_t> first, second;
  if (!BodyOf(Src1, &first) || !BodyOf(Src2, &second)) return nullptr;
  first.insert(first.end(), second.begin(), second.end());
  return PoolPath(std::move(first), END_ENTIRE_DEVICE_PATH_SUBTYPE);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI AppendDeviceNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                                  const EFI_DEVICE_PATH_PROTOCOL* DeviceNode) {
  std::vector<uint8_t> body;
  if (!BodyOf(DevicePath, &body)) return nullptr;
  if (DeviceNode != nullptr) {
    size_t length = NodeLength(DeviceNode);
    if (length < DEVICE_PATH_HEADER_SIZE) return nullptr;
    body.insert(body.end(), BytesOf(DeviceNode), BytesOf(DeviceNode) + length);
  }
  return PoolPath(std::move(body), END_ENTIRE_DEVICE_PATH_SUBTYPE);
}

// The instance follows the path after an end-of-instance node; a NULL path gives a copy of the
// instance alone, a NULL instance gives NULL.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI
AppendDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                         const EFI_DEVICE_PATH_PROTOCOL* DevicePathInstance) {
  if (DevicePathInstance == nullptr) return nullptr;
  if (DevicePath == nullptr) return DuplicateDevicePath(DevicePathInstance);
  std::vector<uint8_t> body, instance;
  if (!BodyOf(DevicePath, &body) || !BodyOf(DevicePathInstance, &instance)) return nullptr;
  std::vector<uint8_t> separator = EndInstanceNode();
  body.insert(body.end(), separator.begin(), separator.end());
  body.insert(body.end(), instance.begin(), instance.end());
  return PoolPath(std::move(body), END_ENTIRE_DEVICE_PATH_SUBTYPE);
}

// Copies the instance *DevicePathInstance points at (ended by an end node) and moves the pointer
// to the next instance, or to NULL after the last. A malformed path gives NULL and also sets the
// pointer to NULL, so a caller's loop ends.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI GetNextDevicePathInstance(
    EFI_DEVICE_PATH_PROTOCOL** DevicePathInstance, UINTN* DevicePathInstanceSize) {
  if (DevicePathInstanceSize != nullptr) *DevicePathInstanceSize = 0;
  if (DevicePathInstance == nullptr || *DevicePathInstance == nullptr) return nullptr;
  std::vector<const EFI_DEVICE_PATH_PROTOCOL*> nodes;
  if (!SplitNodes(*DevicePathInstance, DEVICE_PATH_SIZE_LIMIT, &nodes)) {
    *DevicePathInstance = nullptr;
    return nullptr;
  }
  const uint8_t* start = BytesOf(*DevicePathInstance);
  size_t instance_size = PathSize(*DevicePathInstance) - DEVICE_PATH_HEADER_SIZE;
  EFI_DEVICE_PATH_PROTOCOL* next = nullptr;
  for (const EFI_DEVICE_PATH_PROTOCOL* node : nodes) {
    if (IsEndInstanceNode(node)) {
      instance_size = size_t(BytesOf(node) - start);
      next = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(
          reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(BytesOf(node) + NodeLength(node)));
      break;
    }
  }
  EFI_DEVICE_PATH_PROTOCOL* copy =
      PoolPath(std::vector<uint8_t>(start, start + instance_size), END_ENTIRE_DEVICE_PATH_SUBTYPE);
  *DevicePathInstance = next;
  if (copy != nullptr && DevicePathInstanceSize != nullptr)
    *DevicePathInstanceSize = instance_size + DEVICE_PATH_HEADER_SIZE;
  return copy;
}

BOOLEAN EFIAPI IsDevicePathMultiInstance(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  std::vector<const EFI_DEVICE_PATH_PROTOCOL*> nodes;
  if (!SplitNodes(DevicePath, DEVICE_PATH_SIZE_LIMIT, &nodes)) return FALSE;
  for (const EFI_DEVICE_PATH_PROTOCOL* node : nodes)
    if (IsEndInstanceNode(node)) return TRUE;
  return FALSE;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI CreateDeviceNode(UINT8 NodeType, UINT8 NodeSubType,
                                                  UINT16 NodeLength) {
  if (NodeLength < DEVICE_PATH_HEADER_SIZE) return nullptr;
  std::vector<uint8_t> node(NodeLength, 0);
  node[0] = NodeType;
  node[1] = NodeSubType;
  WriteLe(&node[2], NodeLength, 2);
  return CopyToPool(node);
}

}  // namespace

EFI_DEVICE_PATH_UTILITIES_PROTOCOL DevicePathUtilitiesProtocol = {
    GetDevicePathSize,         DuplicateDevicePath,      AppendDevicePath,
    AppendDeviceNode,          AppendDevicePathInstance, GetNextDevicePathInstance,
    IsDevicePathMultiInstance, CreateDeviceNode,
};

void InstallDevicePathProtocols() {
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = BootServices.InstallMultipleProtocolInterfaces(
      &handle, &EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, &DevicePathToTextProtocol,
      &EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, &DevicePathFromTextProtocol,
      &EFI_DEVICE_PATH_UTILITIES_PROTOCOL_GUID, &DevicePathUtilitiesProtocol, nullptr);
  if (EFI_ERROR(status)) FailSetup("cannot install the device-path protocols");
}

}  // namespace hostfw

// The handle database's searches: LocateHandle, LocateHandleBuffer, LocateProtocol,
// LocateDevicePath and ProtocolsPerHandle.
#include <cstring>

#include "hostfw/handles/handle_records.h"

namespace hostfw::handles {
namespace {

// Bounds of a device-path walk: a path from an image may lack its end node.
constexpr size_t MAX_PATH_NODES = 4096;
constexpr size_t MAX_PATH_BYTES = 64 * 1024;

// The length is little-endian in bytes 2 and 3 of the node header and counts that header too.
// Bytes 0x2C and 0x01 give 0x2C | 0x100 = 300. It is read bytewise, so a node may start at an odd
// address.
UINTN NodeLength(const UINT8* node) { return node[2] | (UINTN)node[3] << 8; }

// The handles a search finds, in creation order. A notify registration yields one handle at a
// time, and only when `consume` moves past it.
EFI_STATUS FindHandles(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, VOID* key,
                       bool consume, std::vector<EFI_HANDLE>* found) {
  found->clear();
  switch (type) {
    case AllHandles:
      *found = hostfw::LiveHandles();
      break;
    case ByProtocol:
      if (!protocol) return EFI_INVALID_PARAMETER;
      for (EFI_HANDLE handle : hostfw::LiveHandles())
        if (FindProtocol(handle, *protocol)) found->push_back(handle);
      break;
    case ByRegisterNotify: {
      if (!key) return EFI_INVALID_PARAMETER;
      EFI_HANDLE handle = nullptr;
      VOID* interface = nullptr;
      // Yields at most one handle, even if several installs are pending, so a caller drains a
      // registration by calling until EFI_NOT_FOUND.
      if (NextNotified(key, consume, &handle, &interface)) found->push_back(handle);
      break;
    }
    default:
      return EFI_INVALID_PARAMETER;
  }
  return found->empty() ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateHandleService(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol,
                                      VOID* SearchKey, UINTN* BufferSize, EFI_HANDLE* Buffer) {
  if (!BufferSize) return EFI_INVALID_PARAMETER;
  std::vector<EFI_HANDLE> found;
  // Peeks with `consume` false. When the buffer then proves too small, the registration stays
  // where it is and the caller's retry sees the same handle.
  EFI_STATUS status = FindHandles(SearchType, Protocol, SearchKey, false, &found);
  if (EFI_ERROR(status)) return status;
  UINTN needed = found.size() * sizeof(EFI_HANDLE);
  // With 8-byte handles, three matches need 24 bytes; a caller passing 16 gets
  // EFI_BUFFER_TOO_SMALL and 24 in *BufferSize. This comes before the Buffer check, so a size
  // query may pass a null Buffer with size 0.
  if (*BufferSize < needed) {
    *BufferSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (!Buffer) return EFI_INVALID_PARAMETER;
  // Nothing can fail from here on, so the registration now moves past the handle being reported.
  if (SearchType == ByRegisterNotify) FindHandles(SearchType, Protocol, SearchKey, true, &found);
  std::memcpy(Buffer, found.data(), needed);
  *BufferSize = needed;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateHandleBufferService(EFI_LOCATE_SEARCH_TYPE SearchType,
                                            const EFI_GUID* Protocol, VOID* SearchKey,
                                            UINTN* NoHandles, EFI_HANDLE** Buffer) {
  if (!NoHandles || !Buffer) return EFI_INVALID_PARAMETER;
  *NoHandles = 0;
  *Buffer = nullptr;
  std::vector<EFI_HANDLE> found;
  EFI_STATUS status = FindHandles(SearchType, Protocol, SearchKey, false, &found);
  if (EFI_ERROR(status)) return status;
  VOID* copy = nullptr;
  if (BootServices.AllocatePool(EfiBootServicesData, found.size() * sizeof(EFI_HANDLE), &copy) !=
      EFI_SUCCESS)
    return EFI_OUT_OF_RESOURCES;
  // Consumed only once the allocation has succeeded; running out of memory must not lose the
  // notification.
  if (SearchType == ByRegisterNotify) FindHandles(SearchType, Protocol, SearchKey, true, &found);
  std::memcpy(copy, found.data(), found.size() * sizeof(EFI_HANDLE));
  *Buffer = static_cast<EFI_HANDLE*>(copy);
  *NoHandles = found.size();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateProtocolService(const EFI_GUID* Protocol, VOID* Registration,
                                        VOID** Interface) {
  if (!Protocol || !Interface) return EFI_INVALID_PARAMETER;
  *Interface = nullptr;
  // With a registration, the search ignores Protocol apart from the null check above, and each
  // successful call moves the registration on.
  if (Registration) {
    EFI_HANDLE handle = nullptr;
    return NextNotified(Registration, true, &handle, Interface) ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  // Handles come oldest first, so when several carry the protocol the oldest one supplies the
  // interface.
  for (EFI_HANDLE handle : hostfw::LiveHandles()) {
    if (PROTOCOL_ENTRY* entry = FindProtocol(handle, *Protocol)) {
      *Interface = entry->interface;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI LocateDevicePathService(const EFI_GUID* Protocol,
                                          EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                                          EFI_HANDLE* Device) {
  if (!Protocol) return EFI_INVALID_PARAMETER;
  return LocateDevicePathOf(*Protocol, DevicePath, Device);
}

EFI_STATUS EFIAPI ProtocolsPerHandleService(EFI_HANDLE Handle, EFI_GUID*** ProtocolBuffer,
                                            UINTN* ProtocolBufferCount) {
  HANDLE_RECORD* record = FindHandle(Handle);
  if (!record || !ProtocolBuffer || !ProtocolBufferCount) return EFI_INVALID_PARAMETER;
  std::vector<EFI_GUID*> guids;
  // Copies pointers to the interned GUIDs, not the GUIDs themselves. The caller frees only the
  // array, and the pointers stay good after the protocol is uninstalled.
  for (const auto& entry : record->protocols) guids.push_back(const_cast<EFI_GUID*>(entry->guid));
  VOID* copy = nullptr;
  if (BootServices.AllocatePool(EfiBootServicesData, guids.size() * sizeof(EFI_GUID*), &copy) !=
      EFI_SUCCESS)
    return EFI_OUT_OF_RESOURCES;
  std::memcpy(copy, guids.data(), guids.size() * sizeof(EFI_GUID*));
  *ProtocolBuffer = static_cast<EFI_GUID**>(copy);
  *ProtocolBufferCount = guids.size();
  return EFI_SUCCESS;
}

}  // namespace

// True only for the end of the whole path. The end of one instance in a multi-instance path has
// the same type but another subtype, and gives false here.
bool IsDevicePathEnd(const EFI_DEVICE_PATH_PROTOCOL* path) {
  return path->Type == END_DEVICE_PATH_TYPE && path->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

bool DevicePathInstanceSize(const EFI_DEVICE_PATH_PROTOCOL* path, size_t* size) {
  const auto* bytes = reinterpret_cast<const UINT8*>(path);
  size_t offset = 0;
  // Both limits matter: 4096 minimal nodes of 4 bytes cover only 16 KiB, while a few large nodes
  // reach the byte limit first. The end node must be among the nodes counted.
  for (size_t nodes = 0; nodes < MAX_PATH_NODES; ++nodes) {
    const UINT8* node = bytes + offset;
    if (node[0] == END_DEVICE_PATH_TYPE) {  // either end: of the path or of this instance
      *size = offset;
      return true;
    }
    UINTN length = NodeLength(node);
    // A length below the 4-byte header cannot be a real node, and zero would keep the walk on the
    // same node.
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || offset + length > MAX_PATH_BYTES) return false;
    offset += length;
  }
  return false;
}

// The handle with `protocol` whose device path is the longest prefix of *path (first instance);
// *path is moved past the matched part.
EFI_STATUS LocateDevicePathOf(const EFI_GUID& protocol, EFI_DEVICE_PATH_PROTOCOL** path,
                              EFI_HANDLE* device) {
  if (!path || !*path) return EFI_INVALID_PARAMETER;
  size_t source_size = 0;
  if (!DevicePathInstanceSize(*path, &source_size)) return EFI_INVALID_PARAMETER;
  EFI_HANDLE best = nullptr;
  size_t best_size = 0;
  // Only handles carrying both `protocol` and a well-formed device path compete; a malformed path
  // on one handle skips that handle and does not fail the search.
  for (EFI_HANDLE handle : hostfw::LiveHandles()) {
    if (!FindProtocol(handle, protocol)) continue;
    PROTOCOL_ENTRY* entry = FindProtocol(handle, EFI_DEVICE_PATH_PROTOCOL_GUID);
    size_t size = 0;
    if (!entry || !entry->interface ||
        !DevicePathInstanceSize(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(entry->interface), &size))
      continue;
    // A candidate longer than the source cannot be a prefix, and rejecting it keeps memcmp inside
    // the source. Equal sizes lose to the earlier match, so the oldest handle wins a tie. Testing
    // `best` lets a path holding just an end node, size 0, match when nothing longer does.
    if (size > source_size || (best && size <= best_size)) continue;
    // Comparing bytes is enough to compare whole nodes: the node lengths are part of the bytes, so
    // equal prefixes have equal node boundaries.
    if (std::memcmp(entry->interface, *path, size) != 0) continue;
    best = handle;
    best_size = size;
  }
  if (!best) return EFI_NOT_FOUND;
  // Checked after the search, so a null `device` still gets EFI_NOT_FOUND when nothing matches. On
  // either failure *path is unmoved. On success, a 30-byte source matched by 12-byte and 22-byte
  // paths advances by 22, leaving 8 bytes and the end node.
  if (!device) return EFI_INVALID_PARAMETER;
  *device = best;
  *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<UINT8*>(*path) + best_size);
  return EFI_SUCCESS;
}

void InstallLocateServices() {
  BootServices.LocateHandle = LocateHandleService;
  BootServices.LocateHandleBuffer = LocateHandleBufferService;
  BootServices.LocateProtocol = LocateProtocolService;
  BootServices.LocateDevicePath = LocateDevicePathService;
  BootServices.ProtocolsPerHandle = ProtocolsPerHandleService;
}

}  // namespace hostfw::handles

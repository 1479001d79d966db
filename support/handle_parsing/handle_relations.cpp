#include "support/handle_parsing/handle_relations.h"

#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "support/handle_parsing/protocol_guids.h"
#include "uefi/boot_services.h"
#include "uefi/protocol/component_name.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/driver_binding.h"
#include "uefi/protocol/loaded_image.h"

namespace {

struct PROTOCOL_ROLE {
  const EFI_GUID* Protocol;
  HANDLE_ROLE Role;
};

// The roles a handle has merely by carrying a protocol.
constexpr PROTOCOL_ROLE ProtocolRoles[] = {
    {&EFI_LOADED_IMAGE_PROTOCOL_GUID, HANDLE_ROLE_IMAGE},
    {&EFI_DRIVER_BINDING_PROTOCOL_GUID, HANDLE_ROLE_DRIVER_BINDING},
    {&known_protocol_guids::EFI_DRIVER_CONFIGURATION_PROTOCOL_GUID, HANDLE_ROLE_CONFIGURATION},
    {&known_protocol_guids::EFI_DRIVER_CONFIGURATION2_PROTOCOL_GUID, HANDLE_ROLE_CONFIGURATION},
    {&known_protocol_guids::EFI_DRIVER_DIAGNOSTICS_PROTOCOL_GUID, HANDLE_ROLE_DIAGNOSTICS},
    {&known_protocol_guids::EFI_DRIVER_DIAGNOSTICS2_PROTOCOL_GUID, HANDLE_ROLE_DIAGNOSTICS},
    {&EFI_COMPONENT_NAME_PROTOCOL_GUID, HANDLE_ROLE_COMPONENT_NAME},
    {&EFI_COMPONENT_NAME2_PROTOCOL_GUID, HANDLE_ROLE_COMPONENT_NAME},
    {&EFI_DEVICE_PATH_PROTOCOL_GUID, HANDLE_ROLE_DEVICE},
};

HANDLE_ROLE RoleOfProtocol(const EFI_GUID& Protocol) {
  HANDLE_ROLE role = 0;
  for (const PROTOCOL_ROLE& row : ProtocolRoles)
    if (*row.Protocol == Protocol) role |= row.Role;
  return role;
}

// One classification walk: all handles, the roles found so far, and who is asked about.
struct CLASSIFICATION {
  EFI_HANDLE Driver;
  EFI_HANDLE Controller;
  UINTN Count;
  EFI_HANDLE* Handles;
  HANDLE_ROLE* Roles;

  // Every listed handle equal to Handle gets Role (a handle value may stand in the list once
  // only, but the walk does not rely on it).
  void MarkHandle(EFI_HANDLE Handle, HANDLE_ROLE Role) {
    for (UINTN j = 0; j < Count; ++j)
      if (Handles[j] == Handle) Roles[j] |= Role;
  }

  // What one open of a protocol of handle `Index` says about the handles involved.
  void ReadOpen(UINTN Index, const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY& Open) {
    const BOOLEAN byDriver = (Open.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
    const BOOLEAN byChild = (Open.Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) != 0;
    if (Driver != nullptr) {
      if (Open.AgentHandle == Driver && byDriver)
        Roles[Index] |= HANDLE_ROLE_MANAGED_CONTROLLER | HANDLE_ROLE_DEVICE;
      // The child is the open's controller handle: the driver opened its parent for it.
      if (Controller != nullptr && Handles[Index] == Controller && Open.AgentHandle == Driver &&
          byChild)
        MarkHandle(Open.ControllerHandle, HANDLE_ROLE_CHILD | HANDLE_ROLE_DEVICE);
      return;
    }
    if (Open.ControllerHandle != Controller) return;
    if (byDriver) MarkHandle(Open.AgentHandle, HANDLE_ROLE_MANAGING_DRIVER);
    if (byChild) {
      Roles[Index] |= HANDLE_ROLE_PARENT;
      MarkHandle(Open.AgentHandle, HANDLE_ROLE_CREATING_DRIVER);
    }
  }

  // A handle or protocol whose query fails is passed over; the rest still count.
  void ReadHandle(UINTN Index) {
    EFI_GUID** protocols = nullptr;
    UINTN protocolCount = 0;
    if (EFI_ERROR(gBS->ProtocolsPerHandle(Handles[Index], &protocols, &protocolCount))) return;
    for (UINTN p = 0; p < protocolCount; ++p) {
      Roles[Index] |= RoleOfProtocol(*protocols[p]);
      EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* opens = nullptr;
      UINTN openCount = 0;
      if (EFI_ERROR(gBS->OpenProtocolInformation(Handles[Index], protocols[p], &opens, &openCount)))
        continue;
      for (UINTN o = 0; o < openCount; ++o) ReadOpen(Index, opens[o]);
      PoolFree(opens);
    }
    PoolFree(protocols);
  }
};

// The handles whose role holds every bit of Mask, in a new NULL-terminated array.
EFI_HANDLE* SelectHandles(const CLASSIFICATION& All, UINT64 Mask, UINTN Count) {
  auto* array = static_cast<EFI_HANDLE*>(PoolAllocateZeroed((Count + 1) * sizeof(EFI_HANDLE)));
  if (array == nullptr) return nullptr;
  UINTN next = 0;
  for (UINTN i = 0; i < All.Count; ++i)
    if ((All.Roles[i] & Mask) == Mask) array[next++] = All.Handles[i];
  return array;
}

// The size LocateHandle asks for when offered no room, or 0 when it has nothing to give.
UINTN ProbeHandleBytes(EFI_LOCATE_SEARCH_TYPE Search, const EFI_GUID* Protocol) {
  UINTN size = 0;
  if (gBS->LocateHandle(Search, Protocol, nullptr, &size, nullptr) != EFI_BUFFER_TOO_SMALL)
    return 0;
  return size;
}

// Removes every later repetition of a handle from the first Count entries, keeping the first
// place of each; returns the new count. The entries after it are cleared.
UINTN DropRepeatedHandles(EFI_HANDLE* Handles, UINTN Count) {
  UINTN kept = 0;
  for (UINTN i = 0; i < Count; ++i) {
    BOOLEAN seen = FALSE;
    for (UINTN j = 0; j < kept && !seen; ++j) seen = Handles[j] == Handles[i];
    if (!seen) Handles[kept++] = Handles[i];
  }
  for (UINTN i = kept; i < Count; ++i) Handles[i] = nullptr;
  return kept;
}

// Appends the first Count handles of Array to the growing block Output of *Bytes bytes; FALSE
// when memory runs out (Output then holds what it held).
BOOLEAN AppendHandles(PoolHolder<EFI_HANDLE>& Output, UINTN* Bytes, const EFI_HANDLE* Array,
                      UINTN Count) {
  if (Count == 0) return TRUE;
  VOID* block = Output.Release();
  VOID* copied = AppendGrowingBytes(&block, Bytes, Array, Count * sizeof(EFI_HANDLE));
  Output.Reset(static_cast<EFI_HANDLE*>(block));
  return copied != nullptr;
}

}  // namespace

EFI_STATUS ClassifyAllHandles(EFI_HANDLE DriverHandle, EFI_HANDLE ControllerHandle, UINTN* Count,
                              EFI_HANDLE** Handles, HANDLE_ROLE** Roles) {
  if (Count == nullptr || Handles == nullptr || Roles == nullptr) return EFI_INVALID_PARAMETER;
  *Count = 0;
  *Handles = nullptr;
  *Roles = nullptr;
  CLASSIFICATION walk = {DriverHandle, ControllerHandle, 0, nullptr, nullptr};
  EFI_STATUS status =
      gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &walk.Count, &walk.Handles);
  if (EFI_ERROR(status)) return status;
  walk.Roles = static_cast<HANDLE_ROLE*>(PoolAllocateZeroed(walk.Count * sizeof(HANDLE_ROLE)));
  if (walk.Roles == nullptr) {
    PoolFree(walk.Handles);
    return EFI_OUT_OF_RESOURCES;
  }
  // A failing query on one handle, even the last one, only leaves that handle's roles short.
  for (UINTN i = 0; i < walk.Count; ++i) walk.ReadHandle(i);
  *Count = walk.Count;
  *Handles = walk.Handles;
  *Roles = walk.Roles;
  return EFI_SUCCESS;
}

EFI_STATUS HandlesWithRoles(EFI_HANDLE DriverHandle, EFI_HANDLE ControllerHandle, UINT64 Mask,
                            UINTN* Count, EFI_HANDLE** Array) {
  if (Count == nullptr) return EFI_INVALID_PARAMETER;
  *Count = 0;
  if (Array != nullptr) *Array = nullptr;
  if ((Mask & ~HANDLE_ROLE_VALID_MASK) != 0) return EFI_INVALID_PARAMETER;
  // Children are only known relative to a driver.
  if ((Mask & HANDLE_ROLE_CHILD) != 0 && DriverHandle == nullptr) return EFI_INVALID_PARAMETER;

  CLASSIFICATION all = {DriverHandle, ControllerHandle, 0, nullptr, nullptr};
  EFI_STATUS status =
      ClassifyAllHandles(DriverHandle, ControllerHandle, &all.Count, &all.Handles, &all.Roles);
  if (EFI_ERROR(status)) return status;
  PoolHolder<EFI_HANDLE> handles(all.Handles);
  PoolHolder<VOID> roles(all.Roles);

  UINTN matches = 0;
  for (UINTN i = 0; i < all.Count; ++i)
    if ((all.Roles[i] & Mask) == Mask) ++matches;
  if (matches == 0) return EFI_NOT_FOUND;
  if (Array != nullptr) {
    *Array = SelectHandles(all, Mask, matches);
    if (*Array == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  *Count = matches;
  return EFI_SUCCESS;
}

EFI_STATUS ChildHandlesOfController(EFI_HANDLE Controller, UINTN* Count, EFI_HANDLE** Array) {
  if (Count == nullptr) return EFI_INVALID_PARAMETER;
  *Count = 0;
  if (Array != nullptr) *Array = nullptr;
  UINTN driverCount = 0;
  EFI_HANDLE* driverArray = nullptr;
  EFI_STATUS status = HandlesWithRoles(nullptr, Controller,
                                       HANDLE_ROLE_DRIVER_BINDING | HANDLE_ROLE_MANAGING_DRIVER,
                                       &driverCount, &driverArray);
  if (EFI_ERROR(status)) return status;
  PoolHolder<EFI_HANDLE> drivers(driverArray);
  PoolHolder<EFI_HANDLE> devices(HandlesWithProtocol(&EFI_DEVICE_PATH_PROTOCOL_GUID));
  if (!devices) return EFI_NOT_FOUND;

  PoolHolder<EFI_HANDLE> output;
  UINTN outputBytes = 0;
  for (UINTN d = 0; d < driverCount; ++d) {
    UINTN childCount = 0;
    EFI_HANDLE* childArray = nullptr;
    if (EFI_ERROR(HandlesWithRoles(driverArray[d], Controller,
                                   HANDLE_ROLE_CHILD | HANDLE_ROLE_DEVICE, &childCount,
                                   &childArray)))
      continue;
    PoolHolder<EFI_HANDLE> children(childArray);
    if (!AppendHandles(output, &outputBytes, childArray, childCount)) return EFI_OUT_OF_RESOURCES;
  }
  *Count = outputBytes / sizeof(EFI_HANDLE);
  if (Array != nullptr) *Array = output.Release();
  return EFI_SUCCESS;
}

EFI_STATUS ChildCountOfDriver(EFI_HANDLE Driver, UINTN* Count, EFI_HANDLE** Array) {
  if (Count == nullptr) return EFI_INVALID_PARAMETER;
  *Count = 0;
  if (Array != nullptr) *Array = nullptr;
  UINTN controllerCount = 0;
  EFI_HANDLE* controllerArray = nullptr;
  EFI_STATUS status =
      HandlesWithRoles(Driver, nullptr, HANDLE_ROLE_MANAGED_CONTROLLER | HANDLE_ROLE_DEVICE,
                       &controllerCount, &controllerArray);
  if (EFI_ERROR(status)) return status;
  PoolHolder<EFI_HANDLE> controllers(controllerArray);

  PoolHolder<EFI_HANDLE> output;
  UINTN outputBytes = 0;
  UINTN total = 0;
  for (UINTN c = 0; c < controllerCount; ++c) {
    UINTN childCount = 0;
    EFI_HANDLE* childArray = nullptr;
    if (EFI_ERROR(HandlesWithRoles(Driver, controllerArray[c],
                                   HANDLE_ROLE_CHILD | HANDLE_ROLE_DEVICE, &childCount,
                                   Array != nullptr ? &childArray : nullptr)))
      continue;
    PoolHolder<EFI_HANDLE> children(childArray);
    total += childCount;
    if (Array == nullptr) continue;
    if (!AppendHandles(output, &outputBytes, childArray, childCount)) return EFI_OUT_OF_RESOURCES;
  }
  *Count = total;
  if (Array != nullptr) *Array = output.Release();
  return status;
}

EFI_HANDLE* HandlesWithProtocol(const EFI_GUID* Protocol) {
  const EFI_LOCATE_SEARCH_TYPE search = Protocol != nullptr ? ByProtocol : AllHandles;
  UINTN size = ProbeHandleBytes(search, Protocol);
  if (size == 0) return nullptr;
  // One more entry for the terminator; the zero fill also covers a second answer that is shorter.
  auto* array = static_cast<EFI_HANDLE*>(PoolAllocateZeroed(size + sizeof(EFI_HANDLE)));
  if (array == nullptr) return nullptr;
  if (EFI_ERROR(gBS->LocateHandle(search, Protocol, nullptr, &size, array))) {
    PoolFree(array);
    return nullptr;
  }
  array[size / sizeof(EFI_HANDLE)] = nullptr;
  return array;
}

EFI_HANDLE* HandlesWithAnyProtocol(const EFI_GUID* const* Protocols) {
  if (Protocols == nullptr) return nullptr;
  UINTN total = 0;
  for (const EFI_GUID* const* guid = Protocols; *guid != nullptr; ++guid)
    total += ProbeHandleBytes(ByProtocol, *guid);
  if (total == 0) return nullptr;
  const UINTN room = total + sizeof(EFI_HANDLE);
  auto* array = static_cast<EFI_HANDLE*>(PoolAllocateZeroed(room));
  if (array == nullptr) return nullptr;
  UINTN used = 0;
  for (const EFI_GUID* const* guid = Protocols; *guid != nullptr; ++guid) {
    // Never into the terminator's entry: a GUID whose handles grew since the probe is skipped.
    UINTN size = room - sizeof(EFI_HANDLE) - used;
    if (size == 0) break;
    if (!EFI_ERROR(gBS->LocateHandle(ByProtocol, *guid, nullptr, &size,
                                     array + used / sizeof(EFI_HANDLE))))
      used += size;
  }
  UINTN count = DropRepeatedHandles(array, used / sizeof(EFI_HANDLE));
  if (count == 0) {
    PoolFree(array);
    return nullptr;
  }
  array[count] = nullptr;
  return array;
}

VOID* AppendGrowingBytes(VOID** Buffer, UINTN* Size, const VOID* Data, UINTN Bytes) {
  if (Buffer == nullptr || Size == nullptr) return nullptr;
  if (Bytes == 0 || Data == nullptr) return *Buffer;
  const UINTN oldSize = *Size;
  VOID* grown =
      oldSize == 0 ? PoolAllocateZeroed(Bytes) : PoolResize(*Buffer, oldSize, oldSize + Bytes);
  // The old block stays as it was when memory runs out.
  if (grown == nullptr) return nullptr;
  UINT8* target = static_cast<UINT8*>(grown) + oldSize;
  CopyBytes(target, Data, Bytes);
  *Buffer = grown;
  *Size = oldSize + Bytes;
  return target;
}

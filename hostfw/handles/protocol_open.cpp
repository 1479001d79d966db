// The handle database's open records: OpenProtocol with its exclusivity rules, CloseProtocol,
// OpenProtocolInformation, and the release of an interface before it is removed or replaced.
#include <algorithm>
#include <cstring>

#include "hostfw/handles/handle_records.h"

namespace hostfw::handles {
namespace {

// Serves both as one exact attribute value, in the rule table and AdmitOpen, and as a mask for
// either bit, in AddRecord.
constexpr UINT32 BY_DRIVER_EXCLUSIVE = EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE;
// Records that only note a look-up: nobody has to close them, so removal may drop them.
constexpr UINT32 LOOK_UP_ATTRIBUTES = EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL |
                                      EFI_OPEN_PROTOCOL_GET_PROTOCOL |
                                      EFI_OPEN_PROTOCOL_TEST_PROTOCOL;

// True if any of `bits` is set, not all of them. A record opened BY_DRIVER and EXCLUSIVE together
// therefore counts as a driver's and as an exclusive one.
bool Holds(const OPEN_RECORD& record, UINT32 bits) { return (record.attributes & bits) != 0; }

// Which handles each attribute value requires, as one table.
struct ATTRIBUTE_RULE {
  UINT32 attributes;
  bool needs_agent;
  bool needs_controller;
};
// EXCLUSIVE needs an agent but no controller, so an application can take a protocol without
// managing a device. For the first three values the handles are stored as given, unchecked.
constexpr ATTRIBUTE_RULE ATTRIBUTE_RULES[] = {
    {EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL, false, false},
    {EFI_OPEN_PROTOCOL_GET_PROTOCOL, false, false},
    {EFI_OPEN_PROTOCOL_TEST_PROTOCOL, false, false},
    {EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, true, true},
    {EFI_OPEN_PROTOCOL_BY_DRIVER, true, true},
    {BY_DRIVER_EXCLUSIVE, true, true},
    {EFI_OPEN_PROTOCOL_EXCLUSIVE, true, false},
};

bool AttributesAreValid(EFI_HANDLE handle, EFI_HANDLE agent, EFI_HANDLE controller,
                        UINT32 attributes) {
  for (const ATTRIBUTE_RULE& rule : ATTRIBUTE_RULES) {
    // The whole value must match, not single bits, so a combination without a row, such as
    // GET_PROTOCOL with EXCLUSIVE, falls out of the loop and is refused.
    if (rule.attributes != attributes) continue;
    if (rule.needs_agent && !FindHandle(agent)) return false;
    if (rule.needs_controller && !FindHandle(controller)) return false;
    // A child controller is never its own parent.
    return attributes != EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER || controller != handle;
  }
  return false;
}

// Looks the entry up afresh, so it can be asked again after drivers have run; a protocol that has
// gone counts as not held.
bool HeldByDriver(EFI_HANDLE handle, const EFI_GUID& guid) {
  PROTOCOL_ENTRY* entry = FindProtocol(handle, guid);
  return entry && std::any_of(entry->opens.begin(), entry->opens.end(), [](const OPEN_RECORD& r) {
           return Holds(r, EFI_OPEN_PROTOCOL_BY_DRIVER);
         });
}

// Asks every driver holding the protocol BY_DRIVER to stop managing the handle; true if any did.
bool StopDriversHolding(EFI_HANDLE handle, const EFI_GUID& guid) {
  PROTOCOL_ENTRY* entry = FindProtocol(handle, guid);
  if (!entry) return false;
  // The agents are copied out first because each disconnect may change `opens` or delete the
  // entry. After this loop neither is touched again.
  std::vector<EFI_HANDLE> drivers;
  for (const OPEN_RECORD& record : entry->opens)
    if (Holds(record, EFI_OPEN_PROTOCOL_BY_DRIVER) &&
        std::find(drivers.begin(), drivers.end(), record.agent) == drivers.end())
      drivers.push_back(record.agent);
  // One driver agreeing is enough for true, even if another refused, so callers must look at the
  // remaining records before treating the interface as free.
  bool any = false;
  for (EFI_HANDLE driver : drivers)
    any |= !EFI_ERROR(DisconnectControllerOf(handle, driver, nullptr));
  return any;
}

// The exclusivity rules between a new open and the records already there.
EFI_STATUS AdmitOpen(EFI_HANDLE handle, const EFI_GUID& guid, EFI_HANDLE agent, UINT32 attributes) {
  // The caller must already have found the protocol on the handle; the entry is used without a
  // null check.
  PROTOCOL_ENTRY* entry = FindProtocol(handle, guid);
  bool by_driver = false;
  bool exclusive = false;
  // A driver opening again what it already holds gets EFI_ALREADY_STARTED, even for another
  // controller. Returning from inside the loop puts this ahead of the EFI_ACCESS_DENIED that its
  // own record would otherwise cause below.
  for (const OPEN_RECORD& record : entry->opens) {
    if (Holds(record, EFI_OPEN_PROTOCOL_BY_DRIVER) && (attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) &&
        record.agent == agent)
      return EFI_ALREADY_STARTED;
    by_driver |= Holds(record, EFI_OPEN_PROTOCOL_BY_DRIVER);
    exclusive |= Holds(record, EFI_OPEN_PROTOCOL_EXCLUSIVE);
  }
  // If driver A holds the protocol BY_DRIVER, a plain BY_DRIVER open by B is denied at once, but B
  // adding EXCLUSIVE has A asked to stop and gets in if A lets go.
  switch (attributes) {
    case EFI_OPEN_PROTOCOL_BY_DRIVER:
      return exclusive || by_driver ? EFI_ACCESS_DENIED : EFI_SUCCESS;
    case BY_DRIVER_EXCLUSIVE:
    case EFI_OPEN_PROTOCOL_EXCLUSIVE:
      // An existing exclusive holder is never asked to stop, even if it is a driver.
      if (exclusive) return EFI_ACCESS_DENIED;
      // An exclusive opener takes the protocol from drivers that agree to stop.
      if (by_driver) StopDriversHolding(handle, guid);
      // `entry` may be dangling once drivers have run, so both checks search again. The outcome
      // rests on the records left behind, not on what the disconnect returned.
      if (!FindProtocol(handle, guid)) return EFI_UNSUPPORTED;
      return HeldByDriver(handle, guid) ? EFI_ACCESS_DENIED : EFI_SUCCESS;
    // Look-ups and child-controller opens are admitted even while someone holds the protocol
    // exclusively.
    default:
      return EFI_SUCCESS;
  }
}

void AddRecord(PROTOCOL_ENTRY* entry, EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes) {
  // Repeated look-ups and child opens by the same agent and controller share a record: two
  // identical GET_PROTOCOL opens leave one with count 2. Opens with the BY_DRIVER or EXCLUSIVE bit
  // get a record of their own.
  if (!(attributes & BY_DRIVER_EXCLUSIVE)) {
    for (OPEN_RECORD& record : entry->opens) {
      if (record.agent == agent && record.controller == controller &&
          record.attributes == attributes) {
        ++record.count;
        return;
      }
    }
  }
  entry->opens.push_back(OPEN_RECORD{agent, controller, attributes, 1});
}

EFI_STATUS EFIAPI OpenProtocolService(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface,
                                      EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle,
                                      UINT32 Attributes) {
  // A test open may pass a null Interface, and a non-null one is left untouched. For other
  // attributes the output is cleared first, so a failed open leaves null there, except for
  // EFI_ALREADY_STARTED.
  if (Attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    if (!Interface) return EFI_INVALID_PARAMETER;
    *Interface = nullptr;
  }
  if (!Protocol) return EFI_INVALID_PARAMETER;
  if (!FindHandle(Handle) || !AttributesAreValid(Handle, AgentHandle, ControllerHandle, Attributes))
    return EFI_INVALID_PARAMETER;
  if (!FindProtocol(Handle, *Protocol)) return EFI_UNSUPPORTED;

  EFI_STATUS status = AdmitOpen(Handle, *Protocol, AgentHandle, Attributes);
  PROTOCOL_ENTRY* entry = FindProtocol(Handle, *Protocol);  // drivers may have been stopped
  if (!entry) return EFI_UNSUPPORTED;
  // The driver already has the protocol open, so it still receives the interface, but no second
  // record is added.
  if (status == EFI_ALREADY_STARTED && Interface) *Interface = entry->interface;
  if (EFI_ERROR(status)) return status;
  if (Attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL) return EFI_SUCCESS;  // leaves no record
  *Interface = entry->interface;
  AddRecord(entry, AgentHandle, ControllerHandle, Attributes);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CloseProtocolService(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                       EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle) {
  // A null controller is accepted because an open may have been made without one; it then matches
  // only records whose controller is null.
  if (!Protocol || !FindHandle(Handle) || !FindHandle(AgentHandle) ||
      (ControllerHandle && !FindHandle(ControllerHandle)))
    return EFI_INVALID_PARAMETER;
  PROTOCOL_ENTRY* entry = FindProtocol(Handle, *Protocol);
  if (!entry) return EFI_NOT_FOUND;
  auto& opens = entry->opens;
  // Attributes and count play no part: one close removes every record of this agent and controller
  // pair, so a GET_PROTOCOL record with count 3 and a BY_DRIVER record go together.
  auto kept = std::remove_if(opens.begin(), opens.end(), [&](const OPEN_RECORD& record) {
    return record.agent == AgentHandle && record.controller == ControllerHandle;
  });
  if (kept == opens.end()) return EFI_NOT_FOUND;
  opens.erase(kept, opens.end());
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OpenProtocolInformationService(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                 EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** EntryBuffer,
                                                 UINTN* EntryCount) {
  if (!Protocol || !EntryBuffer || !EntryCount || !FindHandle(Handle)) return EFI_INVALID_PARAMETER;
  PROTOCOL_ENTRY* entry = FindProtocol(Handle, *Protocol);
  if (!entry) return EFI_NOT_FOUND;
  const UINTN count = entry->opens.size();
  // An empty list still comes as a buffer, so the caller's FreePool has something to free.
  VOID* buffer = nullptr;
  if (BootServices.AllocatePool(
          EfiBootServicesData,
          std::max<UINTN>(count, 1) * sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY),
          &buffer) != EFI_SUCCESS)
    return EFI_OUT_OF_RESOURCES;
  auto* out = static_cast<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY*>(buffer);
  // The caller gets a snapshot to free; later opens and closes do not show in it.
  for (UINTN i = 0; i < count; ++i) {
    const OPEN_RECORD& record = entry->opens[i];
    out[i] = {record.agent, record.controller, record.attributes, record.count};
  }
  *EntryBuffer = out;
  *EntryCount = count;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ReleaseInterface(EFI_HANDLE handle, const EFI_GUID& guid, VOID* interface,
                            bool reconnect, bool* stopped_drivers) {
  // *stopped_drivers is only ever set to true, never cleared, so the caller must initialise it and
  // can gather the result over several calls.
  const bool stopped_here = HeldByDriver(handle, guid) && StopDriversHolding(handle, guid);
  if (stopped_here) *stopped_drivers = true;
  PROTOCOL_ENTRY* entry = FindProtocol(handle, guid);
  // A stopping driver may have uninstalled the protocol or put another interface in its place.
  // Comparing the pointer keeps the caller from removing something it did not ask about.
  if (!entry || entry->interface != interface) return EFI_NOT_FOUND;
  auto& opens = entry->opens;
  // Look-up records are dropped even when the release is then denied. What remains, such as a
  // child, exclusive or unstopped driver open, blocks the removal.
  opens.erase(std::remove_if(opens.begin(), opens.end(),
                             [](const OPEN_RECORD& r) { return Holds(r, LOOK_UP_ATTRIBUTES); }),
              opens.end());
  if (opens.empty()) return EFI_SUCCESS;
  // Drivers stopped here lost the device for nothing, so they get a chance to bind again. This
  // runs drivers, so `entry` and `opens` must not be used after it.
  if (reconnect && stopped_here) ConnectControllerOf(handle, nullptr, nullptr, true);
  return EFI_ACCESS_DENIED;
}

void InstallOpenProtocolServices() {
  BootServices.OpenProtocol = OpenProtocolService;
  BootServices.CloseProtocol = CloseProtocolService;
  BootServices.OpenProtocolInformation = OpenProtocolInformationService;
}

}  // namespace hostfw::handles

namespace hostfw {

void CloseProtocolsOpenedBy(EFI_HANDLE agent) {
  // No driver is called in this loop, so each listed handle stays live and `record` needs no null
  // check.
  for (EFI_HANDLE handle : LiveHandles()) {
    handles::HANDLE_RECORD* record = handles::FindHandle(handle);
    for (auto& entry : record->protocols) {
      auto& opens = entry->opens;
      // Records naming the handle as controller go as well as those it made as agent, whatever
      // their count. Drivers are not asked to stop; the records just disappear.
      opens.erase(std::remove_if(opens.begin(), opens.end(),
                                 [agent](const handles::OPEN_RECORD& r) {
                                   return r.agent == agent || r.controller == agent;
                                 }),
                  opens.end());
    }
  }
}

}  // namespace hostfw

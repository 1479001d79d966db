// The handle database: handles, protocol install, reinstall and uninstall (single and multiple),
// HandleProtocol, protocol notify registrations and the configuration table.
//
// A handle is a small firmware-owned block in the arena that is never freed, so a deleted handle's
// value is never issued again and every call can tell a stale handle from a live one by looking
// it up, without touching the memory it points to.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "hostfw/handles/handle_records.h"
#include "hostfw/memory/memory.h"

#if defined(__x86_64__)
// The variable arguments of an EFIAPI (Microsoft convention) function.
#define EFI_VA_LIST __builtin_ms_va_list
#define EFI_VA_START(list, last) __builtin_ms_va_start(list, last)
#define EFI_VA_END(list) __builtin_ms_va_end(list)
#else
#include <cstdarg>
#define EFI_VA_LIST va_list
#define EFI_VA_START(list, last) va_start(list, last)
#define EFI_VA_END(list) va_end(list)
#endif
// One form serves both branches, because the compiler takes the calling convention from the
// declared type of the list.
#define EFI_VA_ARG(list, type) __builtin_va_arg(list, type)

namespace hostfw {
namespace handles {
namespace {

constexpr UINT32 HANDLE_SIGNATURE = 0x6c646e68;  // "hndl"
// A list with no closing null GUID would otherwise be read without end.
constexpr size_t MAX_PROTOCOL_PAIRS = 64;
// Capacity starts here and doubles each time the table fills: 16, 32, 64 and so on.
constexpr size_t FIRST_TABLE_CAPACITY = 16;
constexpr int MAX_DELETE_STEPS = 4096;

// The address of this block is the handle value. Lookups compare that address and never read the
// fields.
struct HANDLE_TOKEN {
  UINT32 Signature;
  UINT32 Reserved;
  UINT64 Serial;
};

// One RegisterProtocolNotify call. The token is a small arena block whose address names the
// registration. It is not freed with the registration, so an old token finds nothing instead of
// matching a newer one.
struct NOTIFY_REGISTRATION {
  VOID* token;
  const EFI_GUID* guid;
  EFI_EVENT event;
  // Pairs go stale when the protocol is uninstalled or reinstalled. They are not searched out
  // then; NextNotified drops them when they reach the front.
  std::deque<std::pair<EFI_HANDLE, uint64_t>> pending;  // (handle, protocol entry serial)
};

// `handles` and `order` hold the same set of handles, so CreateHandle and DeleteHandle must change
// both together.
struct DATABASE {
  std::unordered_map<EFI_HANDLE, std::unique_ptr<HANDLE_RECORD>> handles;
  std::vector<EFI_HANDLE> order;  // creation order
  // Arena copies of each distinct GUID seen, never removed, so entries and registrations can keep
  // a pointer after the caller's own GUID is gone.
  std::vector<const EFI_GUID*> interned;
  std::vector<std::unique_ptr<NOTIFY_REGISTRATION>> registrations;
  uint64_t next_handle_serial = 1;
  // Taken by installs and reinstalls alike, so a serial stands for one interface put in place at
  // one moment, not just for a protocol on a handle.
  uint64_t next_entry_serial = 1;
  // Null until the first entry is added, which is how a table that came from elsewhere is told
  // from one that may be grown and freed here.
  EFI_CONFIGURATION_TABLE* table = nullptr;  // our copy in the arena, once grown
  UINTN table_capacity = 0;
};
DATABASE Database;

struct PROTOCOL_PAIR {
  const EFI_GUID* guid;
  VOID* interface;
};

// ---- Records --------------------------------------------------------------------------------

const EFI_GUID* Intern(const EFI_GUID& guid) {
  for (const EFI_GUID* known : Database.interned)
    if (*known == guid) return known;
  auto* copy = static_cast<EFI_GUID*>(ArenaAllocate(sizeof(EFI_GUID)));
  if (!copy) return nullptr;
  *copy = guid;
  Database.interned.push_back(copy);
  return copy;
}

// The new handle carries no protocol yet. The caller must add one or delete it, since a handle is
// meant to live only as long as it has a protocol.
EFI_HANDLE CreateHandle() {
  auto* token = static_cast<HANDLE_TOKEN*>(ArenaAllocate(sizeof(HANDLE_TOKEN)));
  if (!token) return nullptr;
  *token = HANDLE_TOKEN{HANDLE_SIGNATURE, 0, Database.next_handle_serial++};
  auto record = std::make_unique<HANDLE_RECORD>();
  record->handle = token;
  Database.handles.emplace(token, std::move(record));
  Database.order.push_back(token);
  return token;
}

// Destroys the record and any entries still in it, so pointers from FindHandle or FindProtocol for
// this handle are dead afterwards. Pending notifies that name it are left to NextNotified to
// discard.
void DeleteHandle(EFI_HANDLE handle) {
  Database.handles.erase(handle);
  Database.order.erase(std::remove(Database.order.begin(), Database.order.end(), handle),
                       Database.order.end());
  // The token stays allocated: the value must never be issued again.
}

// The handle is looked up afresh because driver code run during a release may already have deleted
// it.
void DeleteIfEmpty(EFI_HANDLE handle) {
  HANDLE_RECORD* record = FindHandle(handle);
  if (record && record->protocols.empty()) DeleteHandle(handle);
}

// Records the new entry with every registration for its protocol; returns their events.
void QueueNotifies(EFI_HANDLE handle, const PROTOCOL_ENTRY& entry, std::vector<EFI_EVENT>* events) {
  for (auto& registration : Database.registrations) {
    if (*registration->guid != *entry.guid) continue;
    registration->pending.emplace_back(handle, entry.serial);
    events->push_back(registration->event);
  }
}

// SignalEvent runs waiting notify functions before it returns whenever the TPL allows, and these
// may install, uninstall or close anything. Callers therefore finish their changes first and use
// no record pointer afterwards.
void SignalAll(const std::vector<EFI_EVENT>& events) {
  // The event services are installed after this area, so the member may still be null; notifies
  // then stay queued without a signal.
  if (!BootServices.SignalEvent) return;
  for (EFI_EVENT event : events) BootServices.SignalEvent(event);
}

// Adds one protocol, creating the handle when `*handle` is null. Events are only collected here,
// so a caller adding several protocols can still take them back before any notify function has
// run.
EFI_STATUS AddProtocol(EFI_HANDLE* handle, const EFI_GUID& guid, VOID* interface,
                       std::vector<EFI_EVENT>* events) {
  if (*handle) {
    if (!FindHandle(*handle)) return EFI_INVALID_PARAMETER;
    if (FindProtocol(*handle, guid)) return EFI_INVALID_PARAMETER;
  }
  // Interning comes before handle creation, so running out of memory here cannot leave an empty
  // handle behind.
  const EFI_GUID* interned = Intern(guid);
  if (!interned) return EFI_OUT_OF_RESOURCES;
  if (!*handle && !(*handle = CreateHandle())) return EFI_OUT_OF_RESOURCES;
  auto entry = std::make_unique<PROTOCOL_ENTRY>();
  entry->guid = interned;
  entry->interface = interface;
  entry->serial = Database.next_entry_serial++;
  QueueNotifies(*handle, *entry, events);
  FindHandle(*handle)->protocols.push_back(std::move(entry));
  return EFI_SUCCESS;
}

// Takes the entry off its handle; the caller decides about an emptied handle.
std::unique_ptr<PROTOCOL_ENTRY> DetachProtocol(EFI_HANDLE handle, const EFI_GUID& guid,
                                               size_t* position) {
  HANDLE_RECORD* record = FindHandle(handle);
  if (!record) return nullptr;
  auto& list = record->protocols;
  for (size_t i = 0; i < list.size(); ++i) {
    if (*list[i]->guid != guid) continue;
    // The entry is moved out before the erase, which would otherwise destroy it. The caller now
    // owns it and can put the same entry back, serial included.
    std::unique_ptr<PROTOCOL_ENTRY> entry = std::move(list[i]);
    list.erase(list.begin() + i);
    if (position) *position = i;
    return entry;
  }
  return nullptr;
}

// Uninstall without deleting an emptied handle: the multiple form restores on failure.
EFI_STATUS RemoveInterface(EFI_HANDLE handle, const EFI_GUID& guid, VOID* interface,
                           std::unique_ptr<PROTOCOL_ENTRY>* removed, size_t* position,
                           bool* stopped_drivers) {
  // The interface pointer must match as well as the GUID, and this is checked before any driver is
  // disturbed.
  PROTOCOL_ENTRY* entry = FindProtocol(handle, guid);
  if (!entry || entry->interface != interface) return EFI_NOT_FOUND;
  // Releasing can stop drivers, whose code may change this handle. `entry` is not used after this
  // call, and the detach below searches again by GUID.
  EFI_STATUS status = ReleaseInterface(handle, guid, interface, true, stopped_drivers);
  if (EFI_ERROR(status)) return status;
  *removed = DetachProtocol(handle, guid, position);
  return *removed ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// Reads (GUID, interface) pairs up to the closing null GUID; `next` yields the next argument.
// (The argument list itself cannot be handed on: a Microsoft-convention list loses its type.)
template <typename NEXT>
bool ReadPairs(NEXT next, std::vector<PROTOCOL_PAIR>* pairs, const char* service) {
  for (;;) {
    auto* guid = static_cast<const EFI_GUID*>(next());
    if (!guid) return true;
    // The limit is tested only after a further GUID was read, so 64 pairs with a closing null pass
    // and a 65th GUID fails.
    if (pairs->size() == MAX_PROTOCOL_PAIRS) {
      std::fprintf(stderr, "uefi-host: %s: more than %zu protocols; is the closing NULL missing?\n",
                   service, MAX_PROTOCOL_PAIRS);
      return false;
    }
    // Only a null GUID ends the list; a null interface is an ordinary value and is kept.
    pairs->push_back({guid, next()});
  }
}

// ---- Services -------------------------------------------------------------------------------

EFI_STATUS EFIAPI InstallProtocolInterfaceService(EFI_HANDLE* Handle, const EFI_GUID* Protocol,
                                                  EFI_INTERFACE_TYPE InterfaceType,
                                                  VOID* Interface) {
  if (!Handle || !Protocol || InterfaceType != EFI_NATIVE_INTERFACE) return EFI_INVALID_PARAMETER;
  std::vector<EFI_EVENT> events;
  EFI_STATUS status = AddProtocol(Handle, *Protocol, Interface, &events);
  // Signalled only once the entry is on its handle, so a notify function that looks for the
  // protocol finds it.
  if (!EFI_ERROR(status)) SignalAll(events);
  return status;
}

EFI_STATUS EFIAPI UninstallProtocolInterfaceService(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                    VOID* Interface) {
  if (!Protocol || !FindHandle(Handle)) return EFI_INVALID_PARAMETER;
  std::unique_ptr<PROTOCOL_ENTRY> removed;
  bool stopped = false;
  EFI_STATUS status = RemoveInterface(Handle, *Protocol, Interface, &removed, nullptr, &stopped);
  if (!EFI_ERROR(status)) DeleteIfEmpty(Handle);
  return status;
}

EFI_STATUS EFIAPI ReinstallProtocolInterfaceService(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                    VOID* OldInterface, VOID* NewInterface) {
  if (!Protocol || !FindHandle(Handle)) return EFI_INVALID_PARAMETER;
  PROTOCOL_ENTRY* entry = FindProtocol(Handle, *Protocol);
  if (!entry || entry->interface != OldInterface) return EFI_NOT_FOUND;
  bool stopped = false;
  EFI_STATUS status = ReleaseInterface(Handle, *Protocol, OldInterface, true, &stopped);
  if (EFI_ERROR(status)) return status;
  // Drivers stopped by the release may have removed or replaced the entry, so the earlier pointer
  // cannot be relied on.
  entry = FindProtocol(Handle, *Protocol);
  if (!entry || entry->interface != OldInterface) return EFI_NOT_FOUND;
  entry->interface = NewInterface;
  // The new serial makes older pending pairs stale. If serial 7 was waiting and the reinstall
  // takes 8, NextNotified drops the pair with 7 and yields the one with 8, so the handle is
  // reported once.
  entry->serial = Database.next_entry_serial++;
  std::vector<EFI_EVENT> events;
  QueueNotifies(Handle, *entry, &events);
  SignalAll(events);
  // Drivers that were stopped, and any that can use the new interface, get their chance.
  ConnectControllerOf(Handle, nullptr, nullptr, true);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HandleProtocolService(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                        VOID** Interface) {
  // OpenProtocol is read from the table at each call, so this follows whatever the member holds at
  // that time.
  return BootServices.OpenProtocol(Handle, Protocol, Interface, nullptr, nullptr,
                                   EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
}

EFI_STATUS EFIAPI RegisterProtocolNotifyService(const EFI_GUID* Protocol, EFI_EVENT Event,
                                                VOID** Registration) {
  if (!Protocol || !Event || !Registration) return EFI_INVALID_PARAMETER;
  const EFI_GUID* guid = Intern(*Protocol);
  VOID* token = ArenaAllocate(sizeof(UINT64));
  if (!guid || !token) return EFI_OUT_OF_RESOURCES;
  auto registration = std::make_unique<NOTIFY_REGISTRATION>();
  registration->token = token;
  registration->guid = guid;
  registration->event = Event;
  // The pending list starts empty: protocols already installed are not reported, only those
  // installed or reinstalled from now on.
  Database.registrations.push_back(std::move(registration));
  *Registration = token;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InstallMultipleProtocolInterfacesService(EFI_HANDLE* Handle, ...) {
  if (!Handle) return EFI_INVALID_PARAMETER;
  std::vector<PROTOCOL_PAIR> pairs;
  EFI_VA_LIST list;
  EFI_VA_START(list, Handle);
  // The whole list is read before anything changes, so an unclosed list is refused with nothing to
  // undo.
  bool complete = ReadPairs([&list] { return EFI_VA_ARG(list, VOID*); }, &pairs,
                            "InstallMultipleProtocolInterfaces");
  EFI_VA_END(list);
  if (!complete) return EFI_INVALID_PARAMETER;

  // A device path already on some handle would make two handles one device.
  for (const PROTOCOL_PAIR& pair : pairs) {
    if (*pair.guid != EFI_DEVICE_PATH_PROTOCOL_GUID || !pair.interface) continue;
    auto* path = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(pair.interface);
    EFI_HANDLE owner = nullptr;
    // The path is moved past the part that matched. Only when the end node is left does a handle
    // own this exact device; a longer remainder means that just a parent was found, which is
    // allowed.
    if (LocateDevicePathOf(EFI_DEVICE_PATH_PROTOCOL_GUID, &path, &owner) == EFI_SUCCESS &&
        IsDevicePathEnd(path))
      return EFI_ALREADY_STARTED;
  }

  const EFI_HANDLE original = *Handle;
  // Events from all pairs are held back until the last one is in, so a notify function sees the
  // complete set of protocols.
  std::vector<EFI_EVENT> events;
  for (size_t i = 0; i < pairs.size(); ++i) {
    // With a null handle the first pair creates it and the later ones join it. A GUID given twice
    // fails on its second turn and undoes the whole call.
    EFI_STATUS status = AddProtocol(Handle, *pairs[i].guid, pairs[i].interface, &events);
    if (EFI_ERROR(status)) {
      // Nothing was called out yet, so taking back what went in leaves no trace.
      for (size_t j = i; j-- > 0;) DetachProtocol(*Handle, *pairs[j].guid, nullptr);
      // Only a handle created by this call is deleted. Pending pairs queued for the undone entries
      // are dropped later by NextNotified, as their serials no longer match.
      if (!original && *Handle) DeleteIfEmpty(*Handle);
      *Handle = original;
      return status;
    }
  }
  SignalAll(events);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UninstallMultipleProtocolInterfacesService(EFI_HANDLE Handle, ...) {
  if (!FindHandle(Handle)) return EFI_INVALID_PARAMETER;
  std::vector<PROTOCOL_PAIR> pairs;
  EFI_VA_LIST list;
  EFI_VA_START(list, Handle);
  bool complete = ReadPairs([&list] { return EFI_VA_ARG(list, VOID*); }, &pairs,
                            "UninstallMultipleProtocolInterfaces");
  EFI_VA_END(list);
  if (!complete) return EFI_INVALID_PARAMETER;

  // Each position is the one at the moment of removal, so entries must go back in reverse. From A,
  // B, C, taking A and then B records 0 and 0; putting back B at 0 and then A at 0 gives A, B, C
  // again.
  struct REMOVED {
    std::unique_ptr<PROTOCOL_ENTRY> entry;
    size_t position;
  };
  std::vector<REMOVED> removed;
  bool stopped = false;
  for (const PROTOCOL_PAIR& pair : pairs) {
    REMOVED taken{nullptr, 0};
    EFI_STATUS status = RemoveInterface(Handle, *pair.guid, pair.interface, &taken.entry,
                                        &taken.position, &stopped);
    if (!EFI_ERROR(status)) {
      removed.push_back(std::move(taken));
      continue;
    }
    // All or nothing: put back what was taken, where it was, with the same serial so that
    // notify registrations see no change.
    HANDLE_RECORD* record = FindHandle(Handle);
    // A null record means the handle itself went away while drivers were being stopped, so there
    // is nothing to restore onto.
    for (size_t j = removed.size(); record && j-- > 0;) {
      if (FindProtocol(Handle, *removed[j].entry->guid)) continue;  // a Stop put one back
      auto& list = record->protocols;
      // Driver code may have shortened the list meanwhile, so the position is held to its end.
      size_t at = std::min(removed[j].position, list.size());
      list.insert(list.begin() + at, std::move(removed[j].entry));
    }
    if (record && stopped) ConnectControllerOf(Handle, nullptr, nullptr, true);
    return EFI_INVALID_PARAMETER;
  }
  // The emptied handle is deleted only after every pair has succeeded; earlier, a failure would
  // have no handle to restore.
  DeleteIfEmpty(Handle);
  return EFI_SUCCESS;
}

// ---- Configuration table --------------------------------------------------------------------

VOID EFIAPI IgnoreNotify(EFI_EVENT, VOID*) {}

// Signalling one event of a group signals the whole group: the only way through the table.
void SignalEventGroup(const EFI_GUID& group) {
  if (!BootServices.CreateEventEx || !BootServices.SignalEvent || !BootServices.CloseEvent) return;
  EFI_EVENT event = nullptr;
  if (BootServices.CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, IgnoreNotify, nullptr, &group,
                                 &event) != EFI_SUCCESS)
    return;
  BootServices.SignalEvent(event);
  // Closing also takes the event out of the queue if the TPL kept its notify function waiting. The
  // other members of the group stay queued.
  BootServices.CloseEvent(event);
}

bool GrowTable() {
  UINTN capacity = std::max<UINTN>(FIRST_TABLE_CAPACITY, Database.table_capacity * 2);
  // Runtime services data, because the operating system goes on reading the configuration table
  // after boot services end.
  auto* grown = static_cast<EFI_CONFIGURATION_TABLE*>(
      ArenaAllocateZeroed(capacity * sizeof(EFI_CONFIGURATION_TABLE), EfiRuntimeServicesData));
  if (!grown) return false;
  if (SystemTable.NumberOfTableEntries)
    std::memcpy(grown, SystemTable.ConfigurationTable,
                SystemTable.NumberOfTableEntries * sizeof(EFI_CONFIGURATION_TABLE));
  // Freed only after the copy, since the system table normally points at this very block. A table
  // that came from elsewhere is not freed.
  ArenaFree(Database.table);
  Database.table = grown;
  Database.table_capacity = capacity;
  SystemTable.ConfigurationTable = grown;
  return true;
}

EFI_STATUS EFIAPI InstallConfigurationTableService(const EFI_GUID* Guid, VOID* Table) {
  if (!Guid) return EFI_INVALID_PARAMETER;
  UINTN count = SystemTable.NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE* entries = SystemTable.ConfigurationTable;
  UINTN index = 0;
  while (index < count && entries[index].VendorGuid != *Guid) ++index;
  if (index < count) {
    if (Table) {
      entries[index].VendorTable = Table;
    } else {
      // Closes the gap over overlapping memory: with 5 entries and index 1, entries 2 to 4 move
      // down by one. Removing the last entry moves nothing.
      std::memmove(entries + index, entries + index + 1,
                   (count - index - 1) * sizeof(EFI_CONFIGURATION_TABLE));
      SystemTable.NumberOfTableEntries = count - 1;
    }
  } else {
    if (!Table) return EFI_NOT_FOUND;
    // Growth is needed for a full table and for one not allocated here. With no table at all both
    // pointers are null, but count and capacity are both 0, so the second test catches it.
    if ((entries != Database.table || count == Database.table_capacity) && !GrowTable())
      return EFI_OUT_OF_RESOURCES;
    // Written through the system table because `entries` still points at the old block after a
    // growth.
    SystemTable.ConfigurationTable[count] = EFI_CONFIGURATION_TABLE{*Guid, Table};
    SystemTable.NumberOfTableEntries = count + 1;
  }
  // The header checksum is brought up to date before the group is signalled, so notify functions
  // see a consistent table. Replacing and removing an entry signal the group too.
  UpdateTableChecksums();
  SignalEventGroup(*Guid);
  return EFI_SUCCESS;
}

}  // namespace

// ---- Shared with the companion files --------------------------------------------------------

HANDLE_RECORD* FindHandle(EFI_HANDLE handle) {
  // A null handle is never in the map, so it comes back as not found like a stale one.
  auto found = Database.handles.find(handle);
  return found == Database.handles.end() ? nullptr : found->second.get();
}

PROTOCOL_ENTRY* FindProtocol(EFI_HANDLE handle, const EFI_GUID& guid) {
  HANDLE_RECORD* record = FindHandle(handle);
  if (!record) return nullptr;
  for (auto& entry : record->protocols)
    if (*entry->guid == guid) return entry.get();
  return nullptr;
}

// Finds the oldest notify that still holds for a registration. Without `consume` it stays at the
// front and the next call yields it again, though stale pairs before it are dropped either way. An
// unknown token and an empty list both give false.
bool NextNotified(VOID* registration, bool consume, EFI_HANDLE* handle, VOID** interface) {
  for (auto& known : Database.registrations) {
    if (known->token != registration) continue;
    auto& pending = known->pending;
    while (!pending.empty()) {
      auto [candidate, serial] = pending.front();
      PROTOCOL_ENTRY* entry = FindProtocol(candidate, *known->guid);
      if (!entry || entry->serial != serial) {  // uninstalled or reinstalled since
        pending.pop_front();
        continue;
      }
      *handle = candidate;
      *interface = entry->interface;
      if (consume) pending.pop_front();
      return true;
    }
    return false;
  }
  return false;
}

}  // namespace handles

// ---- Host-side ------------------------------------------------------------------------------

bool IsValidHandle(EFI_HANDLE handle) { return handles::FindHandle(handle) != nullptr; }

// Returns a copy, so a caller can loop over it while handles come and go, but must check each one
// again before use.
std::vector<EFI_HANDLE> LiveHandles() { return handles::Database.order; }

void DeleteHandleAndProtocols(EFI_HANDLE handle) {
  using namespace handles;
  if (!FindHandle(handle)) return;
  CloseProtocolsOpenedBy(handle);
  // Bounded: a driver's Stop could put a protocol back each time one is taken.
  for (int step = 0; step < MAX_DELETE_STEPS; ++step) {
    HANDLE_RECORD* record = FindHandle(handle);
    if (!record || record->protocols.empty()) break;
    const EFI_GUID guid = *record->protocols.front()->guid;
    VOID* interface = record->protocols.front()->interface;
    bool stopped = false;
    // The result is ignored because the handle is going away regardless; the detach that follows
    // removes the entry even when the release failed.
    ReleaseInterface(handle, guid, interface, false, &stopped);
    DetachProtocol(handle, guid, nullptr);  // whether or not every holder let go
  }
  // The handle may already be gone through driver code. If the step limit was reached, protocols
  // still on it are destroyed with the record.
  if (FindHandle(handle)) DeleteHandle(handle);
}

// CloseEvent calls this. Event values can be reused in the end, and a registration left behind
// would then signal an unrelated event.
void ForgetProtocolNotifies(EFI_EVENT event) {
  auto& list = handles::Database.registrations;
  list.erase(
      std::remove_if(list.begin(), list.end(),
                     [event](const auto& registration) { return registration->event == event; }),
      list.end());
}

void InstallHandleDatabase() {
  using namespace handles;
  Database = DATABASE{};
  BootServices.InstallProtocolInterface = InstallProtocolInterfaceService;
  BootServices.ReinstallProtocolInterface = ReinstallProtocolInterfaceService;
  BootServices.UninstallProtocolInterface = UninstallProtocolInterfaceService;
  BootServices.HandleProtocol = HandleProtocolService;
  BootServices.RegisterProtocolNotify = RegisterProtocolNotifyService;
  BootServices.InstallConfigurationTable = InstallConfigurationTableService;
  BootServices.InstallMultipleProtocolInterfaces = InstallMultipleProtocolInterfacesService;
  BootServices.UninstallMultipleProtocolInterfaces = UninstallMultipleProtocolInterfacesService;
  InstallLocateServices();
  InstallOpenProtocolServices();
  InstallConnectServices();
  // Runs after the three companion installers, since they fill further boot services members that
  // the checksum covers.
  UpdateTableChecksums();
}

}  // namespace hostfw

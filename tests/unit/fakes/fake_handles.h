// A handle database, events and the console's extended text input for FakeFirmware: the boot
// services that install, reinstall, uninstall, open and locate protocols, and those that create,
// signal, check and close events. Handles are listed in the order they were made, which is the
// order LocateHandle reports. A test can make a protocol open or a reinstallation fail on one
// handle, and CreateEvent fail.
//
// The console-input handle carries an EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL whose UnregisterKeyNotify
// records the handles it is given (and refuses NULL, as firmware may).
//
// New tests of handles, protocols and events use the platform fixture (tests/platform/) over
// the host firmware's handle database; this fake stays for what that firmware does not show: a
// failure chosen on one handle, and the console hooks of the shell-core fixture.
//
// Header-only, as the unit-test build compiles only *_test.cpp files.
#pragma once
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "fakes/fake_boot_services.h"
#include "uefi/boot_services.h"
#include "uefi/protocol/simple_text_input_ex.h"

class FakeHandleDatabase {
 public:
  explicit FakeHandleDatabase(FakeFirmware& firmware) {
    current = this;
    EFI_BOOT_SERVICES& bs = firmware.boot_services;
    bs.InstallProtocolInterface = InstallProtocolInterface;
    bs.ReinstallProtocolInterface = ReinstallProtocolInterface;
    bs.UninstallProtocolInterface = UninstallProtocolInterface;
    bs.HandleProtocol = HandleProtocol;
    bs.OpenProtocol = OpenProtocol;
    bs.LocateHandle = LocateHandle;
    bs.CreateEvent = CreateEvent;
    bs.SignalEvent = SignalEvent;
    bs.CheckEvent = CheckEvent;
    bs.CloseEvent = CloseEvent;
    // The image handle exists before anything is installed on it.
    AddHandle(reinterpret_cast<EFI_HANDLE>(&firmware));
    text_input_ex.UnregisterKeyNotify = UnregisterKeyNotify;
    console_in_handle = NewHandle();
    Install(console_in_handle, EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &text_input_ex);
    firmware.system_table.ConsoleInHandle = console_in_handle;
  }
  ~FakeHandleDatabase() {
    if (current == this) current = nullptr;
  }
  FakeHandleDatabase(const FakeHandleDatabase&) = delete;
  FakeHandleDatabase& operator=(const FakeHandleDatabase&) = delete;

  // A new handle with nothing on it.
  EFI_HANDLE NewHandle() {
    tokens.push_back(std::make_unique<char>());
    EFI_HANDLE handle = tokens.back().get();
    AddHandle(handle);
    return handle;
  }
  void Install(EFI_HANDLE handle, const EFI_GUID& guid, VOID* interface) {
    Find(handle)->protocols.push_back({guid, interface});
  }
  void Remove(EFI_HANDLE handle, const EFI_GUID& guid) {
    auto& protocols = Find(handle)->protocols;
    protocols.erase(std::remove_if(protocols.begin(), protocols.end(),
                                   [&](const PROTOCOL_ENTRY& e) { return e.guid == guid; }),
                    protocols.end());
  }
  // The interface the handle carries for guid; nullptr when it carries none (or nullptr).
  VOID* InterfaceOn(EFI_HANDLE handle, const EFI_GUID& guid) {
    PROTOCOL_ENTRY* entry = FindProtocol(handle, guid);
    return entry != nullptr ? entry->interface : nullptr;
  }
  bool Carries(EFI_HANDLE handle, const EFI_GUID& guid) {
    return FindProtocol(handle, guid) != nullptr;
  }
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID& guid) {
    std::vector<EFI_HANDLE> found;
    for (HANDLE_ENTRY& entry : handles)
      if (FindProtocol(entry.handle, guid) != nullptr) found.push_back(entry.handle);
    return found;
  }

  // ---- Failure injection ----
  std::set<EFI_HANDLE> fail_open_on;       // OpenProtocol answers EFI_UNSUPPORTED there
  std::set<EFI_HANDLE> fail_reinstall_on;  // ReinstallProtocolInterface answers EFI_ACCESS_DENIED
  EFI_STATUS create_event_status = EFI_SUCCESS;

  // ---- Records ----
  struct REINSTALL_CALL {
    EFI_HANDLE handle;
    VOID* old_interface;
    VOID* new_interface;
  };
  std::vector<REINSTALL_CALL> reinstall_calls;
  struct EVENT_RECORD {
    UINT32 type;
    EFI_TPL notify_tpl;
    EFI_EVENT_NOTIFY notify_function;
    VOID* notify_context;
    bool signalled;
  };
  std::vector<std::unique_ptr<EVENT_RECORD>> created_events;  // the event is the record's address
  std::set<EFI_EVENT> live_events;
  std::vector<EFI_EVENT> closed_events;
  std::vector<VOID*> unregistered_notifications;

  EFI_HANDLE console_in_handle = nullptr;
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL text_input_ex{};

 private:
  struct PROTOCOL_ENTRY {
    EFI_GUID guid;
    VOID* interface;
  };
  struct HANDLE_ENTRY {
    EFI_HANDLE handle;
    std::vector<PROTOCOL_ENTRY> protocols;
  };

  void AddHandle(EFI_HANDLE handle) { handles.push_back({handle, {}}); }
  HANDLE_ENTRY* Find(EFI_HANDLE handle) {
    for (HANDLE_ENTRY& entry : handles)
      if (entry.handle == handle) return &entry;
    return nullptr;
  }
  PROTOCOL_ENTRY* FindProtocol(EFI_HANDLE handle, const EFI_GUID& guid) {
    HANDLE_ENTRY* entry = Find(handle);
    if (entry == nullptr) return nullptr;
    for (PROTOCOL_ENTRY& protocol : entry->protocols)
      if (protocol.guid == guid) return &protocol;
    return nullptr;
  }

  static EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* guid,
                                                    EFI_INTERFACE_TYPE type, VOID* interface) {
    FakeHandleDatabase* self = current;
    if (handle == nullptr || guid == nullptr || type != EFI_NATIVE_INTERFACE)
      return EFI_INVALID_PARAMETER;
    if (*handle == nullptr) *handle = self->NewHandle();
    if (self->Find(*handle) == nullptr) return EFI_INVALID_PARAMETER;
    if (self->FindProtocol(*handle, *guid) != nullptr) return EFI_INVALID_PARAMETER;
    self->Install(*handle, *guid, interface);
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI ReinstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* guid,
                                                      VOID* old_interface, VOID* new_interface) {
    FakeHandleDatabase* self = current;
    self->reinstall_calls.push_back({handle, old_interface, new_interface});
    if (self->fail_reinstall_on.count(handle) != 0) return EFI_ACCESS_DENIED;
    PROTOCOL_ENTRY* entry = self->FindProtocol(handle, *guid);
    if (entry == nullptr || entry->interface != old_interface) return EFI_NOT_FOUND;
    entry->interface = new_interface;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* guid,
                                                      VOID* interface) {
    FakeHandleDatabase* self = current;
    PROTOCOL_ENTRY* entry = self->FindProtocol(handle, *guid);
    if (entry == nullptr || entry->interface != interface) return EFI_NOT_FOUND;
    self->Remove(handle, *guid);
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE handle, const EFI_GUID* guid,
                                          VOID** interface) {
    return OpenProtocol(handle, guid, interface, nullptr, nullptr,
                        EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
  }
  static EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE handle, const EFI_GUID* guid,
                                        VOID** interface, EFI_HANDLE, EFI_HANDLE, UINT32) {
    FakeHandleDatabase* self = current;
    if (guid == nullptr) return EFI_INVALID_PARAMETER;
    PROTOCOL_ENTRY* entry = self->FindProtocol(handle, *guid);
    if (entry == nullptr || self->fail_open_on.count(handle) != 0) {
      if (interface != nullptr) *interface = nullptr;
      return EFI_UNSUPPORTED;
    }
    if (interface != nullptr) *interface = entry->interface;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* guid,
                                        VOID*, UINTN* size, EFI_HANDLE* buffer) {
    FakeHandleDatabase* self = current;
    if (type != ByProtocol || guid == nullptr || size == nullptr) return EFI_INVALID_PARAMETER;
    const std::vector<EFI_HANDLE> found = self->HandlesWith(*guid);
    if (found.empty()) return EFI_NOT_FOUND;
    const UINTN needed = found.size() * sizeof(EFI_HANDLE);
    if (*size < needed) {
      *size = needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    if (buffer == nullptr) return EFI_INVALID_PARAMETER;
    std::copy(found.begin(), found.end(), buffer);
    *size = needed;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI CreateEvent(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY function,
                                       VOID* context, EFI_EVENT* event) {
    FakeHandleDatabase* self = current;
    if (event == nullptr) return EFI_INVALID_PARAMETER;
    if (EFI_ERROR(self->create_event_status)) return self->create_event_status;
    self->created_events.push_back(
        std::make_unique<EVENT_RECORD>(EVENT_RECORD{type, tpl, function, context, false}));
    *event = self->created_events.back().get();
    self->live_events.insert(*event);
    return EFI_SUCCESS;
  }
  static EVENT_RECORD* LiveEvent(EFI_EVENT event) {
    if (current->live_events.count(event) == 0) return nullptr;
    return static_cast<EVENT_RECORD*>(event);
  }
  static EFI_STATUS EFIAPI SignalEvent(EFI_EVENT event) {
    EVENT_RECORD* record = LiveEvent(event);
    if (record == nullptr) return EFI_INVALID_PARAMETER;
    record->signalled = true;
    return EFI_SUCCESS;
  }
  // As for a type-0 event in UEFI: answers whether it was signalled and clears that.
  static EFI_STATUS EFIAPI CheckEvent(EFI_EVENT event) {
    EVENT_RECORD* record = LiveEvent(event);
    if (record == nullptr) return EFI_INVALID_PARAMETER;
    const bool was = record->signalled;
    record->signalled = false;
    return was ? EFI_SUCCESS : EFI_NOT_READY;
  }
  static EFI_STATUS EFIAPI CloseEvent(EFI_EVENT event) {
    FakeHandleDatabase* self = current;
    if (LiveEvent(event) == nullptr) return EFI_INVALID_PARAMETER;
    self->live_events.erase(event);
    self->closed_events.push_back(event);
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI UnregisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*, VOID* handle) {
    if (handle == nullptr) return EFI_INVALID_PARAMETER;
    current->unregistered_notifications.push_back(handle);
    return EFI_SUCCESS;
  }

  static inline FakeHandleDatabase* current = nullptr;
  std::vector<std::unique_ptr<char>> tokens;
  std::vector<HANDLE_ENTRY> handles;
};

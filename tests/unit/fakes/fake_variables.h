// An in-memory UEFI variable store for native unit tests, plugged into a FakeFirmware's runtime
// services: GetVariable, SetVariable, GetNextVariableName and QueryVariableInfo.
//
// It keeps the strictest rules that real firmware applies, so that code passing here passes on
// any of them:
// - a write to an existing variable with other attributes is refused (EFI_INVALID_PARAMETER),
//   and so is a delete (size 0) whose attributes are neither 0 nor the stored ones;
// - a size probe answers EFI_BUFFER_TOO_SMALL with the size needed;
// - names are enumerated in creation order (an overwrite keeps the place), across all GUIDs.
// A store size limit, failures of QueryVariableInfo and of the enumeration, and the runtime
// services' revision can be set. Every SetVariable is logged.
//
// New tests of the variable store's ordinary behaviour use the platform fixture
// (tests/platform/) over the host firmware's store; this fake stays for what that firmware does
// not show: the failures it can be set to, and its log of SetVariable calls.
//
// Header-only, as the unit-test build compiles only *_test.cpp files.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "fakes/fake_boot_services.h"
#include "uefi/runtime_services.h"

class FakeVariableStore {
 public:
  struct VARIABLE {
    std::u16string name;
    EFI_GUID guid;
    UINT32 attributes;
    std::vector<UINT8> data;
  };
  struct SET_CALL {
    std::u16string name;
    EFI_GUID guid;
    UINT32 attributes;
    UINTN size;
    EFI_STATUS status;
  };

  explicit FakeVariableStore(FakeFirmware& firmware) : runtime(firmware.runtime_services) {
    current = this;
    saved = runtime;
    runtime.Hdr.Revision = EFI_RUNTIME_SERVICES_REVISION;
    runtime.GetVariable = GetVariable;
    runtime.SetVariable = SetVariable;
    runtime.GetNextVariableName = GetNextVariableName;
    runtime.QueryVariableInfo = QueryVariableInfo;
  }
  ~FakeVariableStore() {
    runtime = saved;
    if (current == this) current = nullptr;
  }
  FakeVariableStore(const FakeVariableStore&) = delete;
  FakeVariableStore& operator=(const FakeVariableStore&) = delete;

  // A text variable with its terminator, or raw bytes.
  void SeedText(const std::u16string& name, const EFI_GUID& guid, UINT32 attributes,
                const std::u16string& text) {
    std::vector<UINT8> data((text.size() + 1) * sizeof(char16_t));
    std::memcpy(data.data(), text.c_str(), data.size());
    SeedBytes(name, guid, attributes, data);
  }
  void SeedBytes(const std::u16string& name, const EFI_GUID& guid, UINT32 attributes,
                 const std::vector<UINT8>& data) {
    VARIABLE* existing = Find(name, guid);
    if (existing != nullptr) {
      existing->attributes = attributes;
      existing->data = data;
    } else {
      variables.push_back({name, guid, attributes, data});
    }
  }

  VARIABLE* Find(const std::u16string& name, const EFI_GUID& guid) {
    for (VARIABLE& variable : variables)
      if (variable.name == name && variable.guid == guid) return &variable;
    return nullptr;
  }
  // The stored text without its terminator; "<absent>" when there is no such variable.
  std::u16string TextOf(const std::u16string& name, const EFI_GUID& guid) {
    VARIABLE* variable = Find(name, guid);
    if (variable == nullptr) return u"<absent>";
    std::u16string text(reinterpret_cast<const char16_t*>(variable->data.data()),
                        variable->data.size() / sizeof(char16_t));
    if (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
  }
  // The names under guid, in enumeration order.
  std::vector<std::u16string> NamesUnder(const EFI_GUID& guid) const {
    std::vector<std::u16string> names;
    for (const VARIABLE& variable : variables)
      if (variable.guid == guid) names.push_back(variable.name);
    return names;
  }

  std::vector<VARIABLE> variables;  // in enumeration order
  std::vector<SET_CALL> set_calls;

  // Names and data together may not exceed this many bytes; a create past it fails with
  // EFI_OUT_OF_RESOURCES.
  UINTN capacity_bytes = 64 * 1024;
  UINT64 max_variable_size = 1024;
  EFI_STATUS query_failure = EFI_SUCCESS;
  // GetNextVariableName answers next_name_failure after this many names (-1: never).
  int next_name_failure_after = -1;
  EFI_STATUS next_name_failure = EFI_DEVICE_ERROR;
  // Every create (not a delete) answers this when not EFI_SUCCESS.
  EFI_STATUS create_failure = EFI_SUCCESS;
  // The smallest name buffer size GetNextVariableName was given, in bytes.
  UINTN smallest_name_buffer = ~static_cast<UINTN>(0);

 private:
  static UINTN NameBytes(const std::u16string& name) {
    return (name.size() + 1) * sizeof(char16_t);
  }
  UINTN UsedBytes() const {
    UINTN used = 0;
    for (const VARIABLE& variable : variables)
      used += NameBytes(variable.name) + variable.data.size();
    return used;
  }

  static EFI_STATUS EFIAPI GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                                       UINTN* size, VOID* data) {
    FakeVariableStore* self = current;
    if (name == nullptr || guid == nullptr || size == nullptr) return EFI_INVALID_PARAMETER;
    VARIABLE* variable = self->Find(name, *guid);
    if (variable == nullptr) return EFI_NOT_FOUND;
    if (*size < variable->data.size()) {
      *size = variable->data.size();
      return EFI_BUFFER_TOO_SMALL;
    }
    if (data == nullptr) return EFI_INVALID_PARAMETER;
    std::memcpy(data, variable->data.data(), variable->data.size());
    *size = variable->data.size();
    if (attributes != nullptr) *attributes = variable->attributes;
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI SetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes,
                                       UINTN size, const VOID* data) {
    FakeVariableStore* self = current;
    EFI_STATUS status = self->Store(name, guid, attributes, size, data);
    self->set_calls.push_back({name != nullptr ? name : u"<null>",
                               guid != nullptr ? *guid : EFI_GUID{}, attributes, size, status});
    return status;
  }

  EFI_STATUS Store(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes, UINTN size,
                   const VOID* data) {
    if (name == nullptr || name[0] == 0 || guid == nullptr) return EFI_INVALID_PARAMETER;
    VARIABLE* existing = Find(name, *guid);
    constexpr UINT32 ACCESS = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
    if (size == 0 || (attributes & ACCESS) == 0) {
      if (existing == nullptr) return EFI_NOT_FOUND;
      if (attributes != 0 && attributes != existing->attributes) return EFI_INVALID_PARAMETER;
      variables.erase(variables.begin() + (existing - variables.data()));
      return EFI_SUCCESS;
    }
    if (data == nullptr || (attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0)
      return EFI_INVALID_PARAMETER;
    if (existing != nullptr && existing->attributes != attributes) return EFI_INVALID_PARAMETER;
    if (create_failure != EFI_SUCCESS) return create_failure;
    const UINTN old_bytes =
        existing != nullptr ? NameBytes(existing->name) + existing->data.size() : 0;
    if (UsedBytes() - old_bytes + NameBytes(name) + size > capacity_bytes)
      return EFI_OUT_OF_RESOURCES;
    const auto* bytes = static_cast<const UINT8*>(data);
    SeedBytes(name, *guid, attributes, std::vector<UINT8>(bytes, bytes + size));
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI GetNextVariableName(UINTN* size, CHAR16* name, EFI_GUID* guid) {
    FakeVariableStore* self = current;
    if (size == nullptr || name == nullptr || guid == nullptr) return EFI_INVALID_PARAMETER;
    if (*size < self->smallest_name_buffer) self->smallest_name_buffer = *size;
    // The input name must be terminated within the size given.
    const UINTN units = *size / sizeof(CHAR16);
    UINTN length = 0;
    while (length < units && name[length] != 0) ++length;
    if (length == units) return EFI_INVALID_PARAMETER;
    UINTN next = 0;
    if (length != 0) {
      const VARIABLE* previous = self->Find(std::u16string(name, length), *guid);
      if (previous == nullptr) return EFI_INVALID_PARAMETER;
      next = static_cast<UINTN>(previous - self->variables.data()) + 1;
    }
    if (self->next_name_failure_after >= 0 &&
        next >= static_cast<UINTN>(self->next_name_failure_after))
      return self->next_name_failure;
    if (next >= self->variables.size()) return EFI_NOT_FOUND;
    const VARIABLE& variable = self->variables[next];
    const UINTN needed = NameBytes(variable.name);
    if (*size < needed) {
      *size = needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(name, variable.name.c_str(), needed);
    *guid = variable.guid;
    *size = needed;
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI QueryVariableInfo(UINT32 attributes, UINT64* storage, UINT64* remaining,
                                             UINT64* largest) {
    FakeVariableStore* self = current;
    if (self->query_failure != EFI_SUCCESS) return self->query_failure;
    if (storage == nullptr || remaining == nullptr || largest == nullptr || attributes == 0)
      return EFI_INVALID_PARAMETER;
    *storage = self->capacity_bytes;
    *remaining = self->capacity_bytes - self->UsedBytes();
    *largest = self->max_variable_size;
    return EFI_SUCCESS;
  }

  static inline FakeVariableStore* current = nullptr;
  EFI_RUNTIME_SERVICES& runtime;
  EFI_RUNTIME_SERVICES saved;
};

#include "Application/Shell/environment/shell_variable_store.h"

#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"

namespace {

constexpr UINT32 FIRST_REVISION_WITH_QUERY = 0x00020000;
constexpr UINTN LEGACY_NAME_BUFFER_BYTES = 16384;
// A variable may grow between the size probe and the read; a few rounds settle it.
constexpr int READ_ROUNDS = 3;
// Names are short and stores small; a firmware that keeps answering past these is broken, and
// the walk stops instead of looping or allocating without end.
constexpr UINTN MAX_NAME_BUFFER_BYTES = 0x100000;
constexpr UINTN MAX_VARIABLE_NAMES = 0x10000;

constexpr UINTN TERMINATOR_BYTES = sizeof(CHAR16);

constexpr UINTN EvenBytes(UINTN Size) { return Size + (Size & 1); }

// Values up to this size are compared with what is stored before they are written.
constexpr UINTN COMPARED_VALUE_BYTES = 64;

// Whether the variable holds Data (Size bytes) with Attributes already. The shell stores the
// status of every line it runs; writing an unchanged value again costs a delete and a write,
// which firmware does slowly.
BOOLEAN StoredAsIs(const CHAR16* Name, const EFI_GUID& Guid, UINT32 Attributes, UINTN Size,
                   const VOID* Data) {
  if (Size == 0 || Size > COMPARED_VALUE_BYTES || Data == nullptr) return FALSE;
  UINT8 stored[COMPARED_VALUE_BYTES];
  UINTN stored_size = sizeof(stored);
  UINT32 stored_attributes = 0;
  if (EFI_ERROR(gRT->GetVariable(Name, &Guid, &stored_attributes, &stored_size, stored)))
    return FALSE;
  return stored_attributes == Attributes && stored_size == Size &&
         CompareBytes(stored, Data, Size) == 0;
}

BOOLEAN ShellMayUse(UINT32 Attributes) { return (Attributes & EFI_VARIABLE_RUNTIME_ACCESS) == 0; }

// Firmware without a working QueryVariableInfo still has variables: it gets the buffer that
// older firmware gets, which grows on demand anyway.
UINTN NameBufferBytes() {
  if (gRT->Hdr.Revision < FIRST_REVISION_WITH_QUERY) return LEGACY_NAME_BUFFER_BYTES;
  UINT64 storage = 0;
  UINT64 remaining = 0;
  UINT64 largest = 0;
  EFI_STATUS status =
      gRT->QueryVariableInfo(SHELL_NON_VOLATILE_ATTRIBUTES, &storage, &remaining, &largest);
  if (EFI_ERROR(status) || largest < TERMINATOR_BYTES || largest > MAX_NAME_BUFFER_BYTES)
    return LEGACY_NAME_BUFFER_BYTES;
  return EvenBytes(static_cast<UINTN>(largest));
}

}  // namespace

EFI_STATUS ReadStoredVariable(const CHAR16* Name, const EFI_GUID& Guid, VOID** Data, UINTN* Size,
                              UINT32* Attributes) {
  if (Data == nullptr) return EFI_INVALID_PARAMETER;
  *Data = nullptr;
  if (Name == nullptr) return EFI_INVALID_PARAMETER;
  UINTN size = 0;
  UINT32 attributes = 0;
  EFI_STATUS status = gRT->GetVariable(Name, &Guid, &attributes, &size, nullptr);
  for (int round = 0; round < READ_ROUNDS; ++round) {
    // Only a variable that holds data answers the probe with EFI_BUFFER_TOO_SMALL.
    if (status != EFI_BUFFER_TOO_SMALL) return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
    if (size > ~static_cast<UINTN>(0) - 2 * TERMINATOR_BYTES) return EFI_OUT_OF_RESOURCES;
    PoolHolder<VOID> data(PoolAllocateZeroed(EvenBytes(size) + TERMINATOR_BYTES));
    if (!data) return EFI_OUT_OF_RESOURCES;
    UINTN read_size = size;
    status = gRT->GetVariable(Name, &Guid, &attributes, &read_size, data.Get());
    if (!EFI_ERROR(status)) {
      if (!ShellMayUse(attributes)) return EFI_NOT_FOUND;
      if (Size != nullptr) *Size = read_size < size ? read_size : size;
      if (Attributes != nullptr) *Attributes = attributes;
      *Data = data.Release();
      return EFI_SUCCESS;
    }
    size = read_size;
  }
  return status;
}

EFI_STATUS DeleteStoredVariable(const CHAR16* Name, const EFI_GUID& Guid) {
  if (Name == nullptr) return EFI_INVALID_PARAMETER;
  // Attributes 0 deletes on every firmware; some refuse a delete whose attributes differ from
  // the stored ones.
  return gRT->SetVariable(Name, &Guid, 0, 0, nullptr);
}

EFI_STATUS ReplaceStoredVariable(const CHAR16* Name, const EFI_GUID& Guid, UINT32 Attributes,
                                 UINTN Size, const VOID* Data) {
  if (Name == nullptr) return EFI_INVALID_PARAMETER;
  if (StoredAsIs(Name, Guid, Attributes, Size, Data)) return EFI_SUCCESS;
  DeleteStoredVariable(Name, Guid);
  return gRT->SetVariable(Name, &Guid, Attributes, Size, Data);
}

EFI_STATUS ForEachVariableName(const EFI_GUID& Guid, VARIABLE_NAME_VISITOR Visitor, VOID* Context) {
  UINTN capacity = NameBufferBytes();
  // One character beyond what the firmware is told of stays zero, so even a name the firmware
  // left unterminated ends inside the buffer.
  PoolHolder<CHAR16> name(static_cast<CHAR16*>(PoolAllocateZeroed(capacity + TERMINATOR_BYTES)));
  if (!name) return EFI_OUT_OF_RESOURCES;
  EFI_GUID guid{};
  for (UINTN names = 0; names < MAX_VARIABLE_NAMES;) {
    UINTN size = capacity;
    EFI_STATUS status = gRT->GetNextVariableName(&size, name.Get(), &guid);
    if (status == EFI_NOT_FOUND) return EFI_SUCCESS;
    if (status == EFI_BUFFER_TOO_SMALL && size > capacity && size <= MAX_NAME_BUFFER_BYTES) {
      // The buffer keeps the previous name, which the next call continues from.
      const UINTN grown_capacity = EvenBytes(size);
      auto* grown = static_cast<CHAR16*>(
          PoolResize(name.Get(), capacity + TERMINATOR_BYTES, grown_capacity + TERMINATOR_BYTES));
      if (grown == nullptr) return EFI_OUT_OF_RESOURCES;
      name.Release();
      name.Reset(grown);
      capacity = grown_capacity;
      continue;
    }
    if (EFI_ERROR(status)) return status;
    ++names;
    if (guid != Guid) continue;
    status = Visitor(name.Get(), Context);
    if (EFI_ERROR(status)) return status;
  }
  return EFI_DEVICE_ERROR;
}

#include "kit/variables/variables.h"

#include "kit/memory/pool.h"
#include "kit/platform_globals.h"

namespace {
// The variable may grow between the size probe and the read; a few rounds settle it.
constexpr int READ_ROUNDS = 3;
// Zero bytes after the data, so a text value always ends in a whole CHAR16 0 (an odd size gets
// one more).
constexpr UINTN TERMINATOR_BYTES = 2;
}  // namespace

VOID* ReadVariableAllocated(const CHAR16* Name, const EFI_GUID& Guid, UINTN* Size,
                            UINT32* Attributes) {
  if (Name == nullptr || gRT == nullptr) return nullptr;
  UINTN size = 0;
  UINT32 attributes = 0;
  EFI_STATUS status = gRT->GetVariable(Name, &Guid, &attributes, &size, nullptr);
  for (int round = 0; round < READ_ROUNDS && status == EFI_BUFFER_TOO_SMALL; ++round) {
    VOID* data = PoolAllocateZeroed(size + TERMINATOR_BYTES + (size & 1));
    if (data == nullptr) return nullptr;
    status = gRT->GetVariable(Name, &Guid, &attributes, &size, data);
    if (!EFI_ERROR(status)) {
      if (Size != nullptr) *Size = size;
      if (Attributes != nullptr) *Attributes = attributes;
      return data;
    }
    PoolFree(data);
  }
  return nullptr;
}

VOID* ReadGlobalVariable(const CHAR16* Name, UINTN* Size) {
  return ReadVariableAllocated(Name, EFI_GLOBAL_VARIABLE, Size, nullptr);
}

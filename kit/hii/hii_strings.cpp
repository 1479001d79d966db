#include "kit/hii/hii_strings.h"

#include "kit/hii/best_language.h"
#include "kit/hii/hii_protocols.h"
#include "kit/memory/pool_holder.h"
#include "kit/variables/variables.h"

namespace {

// Both reads follow the same size-probe pattern; the buffer may have to grow if the data
// changes between the calls, which a few rounds settle. Two zero bytes beyond the reported size
// keep the text terminated even from firmware that counts no terminator.
constexpr int READ_ROUNDS = 3;
constexpr UINTN TERMINATOR_BYTES = 2;

template <typename READ>
VOID* ReadGrowing(READ read) {
  // A real (if empty) buffer for the probe, so firmware that checks the pointer before the size
  // still answers with the size.
  UINT64 probe = 0;
  UINTN size = 0;
  EFI_STATUS status = read(&probe, &size);
  for (int round = 0; round < READ_ROUNDS && status == EFI_BUFFER_TOO_SMALL; ++round) {
    VOID* buffer = PoolAllocateZeroed(size + TERMINATOR_BYTES);
    if (buffer == nullptr) return nullptr;
    status = read(buffer, &size);
    if (!EFI_ERROR(status)) return buffer;
    PoolFree(buffer);
  }
  return nullptr;
}

}  // namespace

CHAR8* FetchHiiLanguages(EFI_HII_HANDLE HiiHandle) {
  EFI_HII_STRING_PROTOCOL* strings = LocateHiiString();
  if (strings == nullptr || HiiHandle == nullptr) return nullptr;
  return static_cast<CHAR8*>(ReadGrowing([&](VOID* buffer, UINTN* size) {
    return strings->GetLanguages(strings, HiiHandle, static_cast<CHAR8*>(buffer), size);
  }));
}

EFI_STRING FetchHiiString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR8* Language) {
  EFI_HII_STRING_PROTOCOL* strings = LocateHiiString();
  if (strings == nullptr || HiiHandle == nullptr || StringId == 0) return nullptr;

  PoolHolder<CHAR8> supported(FetchHiiLanguages(HiiHandle));
  if (!supported) return nullptr;
  PoolHolder<CHAR8> platform(static_cast<CHAR8*>(ReadGlobalVariable(u"PlatformLang")));
  const CHAR8* wanted[] = {Language, platform.Get(), supported.Get()};
  PoolHolder<CHAR8> best(ChooseBestLanguageFromList(supported.Get(), FALSE, wanted, 3));
  if (!best) return nullptr;

  return static_cast<EFI_STRING>(ReadGrowing([&](VOID* buffer, UINTN* size) {
    return strings->GetString(strings, best.Get(), HiiHandle, StringId,
                              static_cast<EFI_STRING>(buffer), size, nullptr);
  }));
}

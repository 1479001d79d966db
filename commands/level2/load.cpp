#include "commands/level2/load.h"

#include "commands/level2/level2_set.h"
#include "kit/list/list.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "support/command_registry/shared_protocols.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/parameter_parser.h"
#include "uefi/protocol/loaded_image.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

constexpr PARAMETER_TABLE_ROW LoadCommandOptionTable[] = {
    {u"-nc", PARAM_FLAG},
    {nullptr, PARAM_END},
};

BOOLEAN IsDriverCode(EFI_MEMORY_TYPE CodeType) {
  return CodeType == EfiBootServicesCode || CodeType == EfiRuntimeServicesCode;
}

// Ends an image that was loaded but must not run. Firmware that cannot end an image it never
// started is asked to unload it instead, so that nothing of it stays behind.
VOID EndUnstartedImage(EFI_HANDLE Image) {
  if (EFI_ERROR(gBS->Exit(Image, EFI_INVALID_PARAMETER, 0, nullptr))) gBS->UnloadImage(Image);
}

// Loads every file the word matches. EFI_SUCCESS when each of them loaded (and the list closed),
// else the first failure; a failure does not stop the files after it.
EFI_STATUS LoadMatchingFiles(EFI_SHELL_FILE_INFO* Files, BOOLEAN Connect) {
  EFI_STATUS result = EFI_SUCCESS;
  for (EFI_LIST_ENTRY* link = GetFirstNode(&Files->Link); !IsListHead(&Files->Link, link);
       link = GetNextNode(&Files->Link, link)) {
    auto* entry = RecordFromLink<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>(link);
    const EFI_STATUS status = LoadDriverImage(entry->FullName, Connect);
    if (!EFI_ERROR(result)) result = status;
  }
  return result;
}

}  // namespace

EFI_STATUS ConnectEveryController() {
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  const EFI_STATUS status = gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles);
  if (EFI_ERROR(status)) return status;
  for (UINTN index = 0; index < count; ++index)
    gBS->ConnectController(handles[index], nullptr, nullptr, TRUE);
  PoolFree(handles);
  return EFI_SUCCESS;
}

EFI_STATUS LoadDriverImage(const CHAR16* FullName, BOOLEAN Connect) {
  PrepareCommandServices();
  if (FullName == nullptr || BoundShell == nullptr) return EFI_INVALID_PARAMETER;
  PoolHolder<EFI_DEVICE_PATH_PROTOCOL> path(BoundShell->GetDevicePathFromFilePath(FullName));
  if (path.Get() == nullptr) return EFI_INVALID_PARAMETER;

  EFI_HANDLE image = nullptr;
  EFI_STATUS status = gBS->LoadImage(FALSE, gImageHandle, path.Get(), nullptr, 0, &image);
  if (EFI_ERROR(status)) {
    PrintHiiMessage(-1, -1, nullptr, STR_LOAD_NOT_AN_IMAGE, BasicHiiHandle, FullName);
    // A load the platform's verification refused still hands out a handle, which nothing else
    // would ever unload.
    if (image != nullptr) gBS->UnloadImage(image);
    return status;
  }

  VOID* opened = nullptr;
  status = gBS->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &opened);
  auto* loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(opened);
  if (EFI_ERROR(status) || loaded == nullptr || !IsDriverCode(loaded->ImageCodeType)) {
    PrintHiiMessage(-1, -1, nullptr, STR_LOAD_NOT_A_DRIVER, BasicHiiHandle, FullName);
    EndUnstartedImage(image);
    return EFI_INVALID_PARAMETER;
  }

  // Taken before the start: a driver that fails is unloaded with its loaded image.
  const UINT32 base = static_cast<UINT32>(reinterpret_cast<UINTN>(loaded->ImageBase));
  status = gBS->StartImage(image, nullptr, nullptr);
  if (EFI_ERROR(status)) {
    PrintHiiMessage(-1, -1, nullptr, STR_LOAD_START_ERROR, BasicHiiHandle, FullName, status);
    return status;
  }
  PrintHiiMessage(-1, -1, nullptr, STR_LOAD_LOADED, BasicHiiHandle, FullName, base, status);
  if (Connect) status = ConnectEveryController();
  return status;
}

SHELL_STATUS LoadCommandHandler(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  PARAMETER_LIST* list = nullptr;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ParseBasicCommandLine(LoadCommandOptionTable, FALSE, &list, &result))
    return result == SHELL_SUCCESS ? SHELL_DEVICE_ERROR : result;
  const UINT64 count = CountPositionalParameters(list);
  if (count <= 1) {
    PrintHiiMessage(-1, -1, nullptr, STR_BASIC_TOO_FEW_ARGUMENTS, BasicHiiHandle);
    FreeParameterList(list);
    return SHELL_INVALID_PARAMETER;
  }
  const BOOLEAN connect = !HasParameterFlag(list, u"-nc");
  BOOLEAN some_word_missing = FALSE;
  BOOLEAN some_load_failed = FALSE;
  for (UINT64 position = 1; position < count; ++position) {
    const CHAR16* word = GetPositionalParameter(list, position);
    EFI_SHELL_FILE_INFO* files = nullptr;
    if (EFI_ERROR(OpenMatchingFiles(word, EFI_FILE_MODE_READ, &files)) || files == nullptr) {
      PrintHiiMessage(-1, -1, nullptr, STR_BASIC_FILE_NOT_FOUND, BasicHiiHandle, word);
      if (files != nullptr) CloseMatchingFiles(&files);
      some_word_missing = TRUE;
      continue;
    }
    EFI_STATUS status = LoadMatchingFiles(files, connect);
    const EFI_STATUS closed = CloseMatchingFiles(&files);
    if (!EFI_ERROR(status)) status = closed;
    // Every word counts: a driver refused early is not made good by one that loads after it.
    if (EFI_ERROR(status)) some_load_failed = TRUE;
  }
  FreeParameterList(list);
  if (some_word_missing) return SHELL_NOT_FOUND;
  return some_load_failed ? SHELL_DEVICE_ERROR : SHELL_SUCCESS;
}

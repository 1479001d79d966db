/*
 * Finds the help text of a command, either in the page built into the shell or in a manual file.
 * ReadHelpText chooses the source by whether the command is registered. Both sources then work in
 * the same order: the title of the command is found first, which also yields the brief
 * description, and the wanted sections are taken from that point on. Manual files are looked for
 * on the search path and then on the volume the shell was loaded from.
 */
#include "Application/Shell/help/help_text_reader.h"

#include "Application/Shell/files/file_lists.h"
#include "Application/Shell/help/manual_pages.h"
#include "kit/device_path/handle_paths.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "support/command_registry/command_registry.h"
#include "support/shell_layer/path_services.h"
#include "uefi/protocol/loaded_image.h"

namespace {

EFI_STATUS ReadBuiltInPage(const CHAR16* Command, const CHAR16* Sections, CHAR16** BriefDesc,
                           CHAR16** HelpText) {
  PoolHolder<CHAR16> page(CommandHelpText(Command));
  if (!page) return EFI_NOT_FOUND;
  // Points into page and is moved on by FindTitleInText, so the sections are read from behind the
  // title; it is valid only while page lives.
  const CHAR16* position = page.Get();
  EFI_STATUS status = FindTitleInText(&position, Command, BriefDesc);
  if (EFI_ERROR(status)) return status;
  UINTN size = 0;
  return TakeSectionsFromText(position, Sections, HelpText, &size);
}

// The file Name in the root of the volume the shell was loaded from.
EFI_STATUS OpenOnShellVolume(const CHAR16* Name, SHELL_FILE_HANDLE* Handle) {
  VOID* found = nullptr;
  // Opened with GET_PROTOCOL, which needs no matching CloseProtocol.
  EFI_STATUS status = gBS->OpenProtocol(gImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &found,
                                        gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) return status;
  if (found == nullptr) return EFI_NOT_FOUND;
  PoolHolder<EFI_DEVICE_PATH_PROTOCOL> path(
      PathForFile(static_cast<const EFI_LOADED_IMAGE_PROTOCOL*>(found)->DeviceHandle, Name));
  if (!path) return EFI_OUT_OF_RESOURCES;
  return OpenByDevicePath(path.Get(), Handle, EFI_FILE_MODE_READ, 0);
}

EFI_STATUS ReadManualFile(const CHAR16* ManualFileName, const CHAR16* Command,
                          const CHAR16* Sections, CHAR16** BriefDesc, CHAR16** HelpText) {
  PoolHolder<CHAR16> file_name(AddManExtension(ManualFileName));
  if (!file_name) return EFI_INVALID_PARAMETER;
  SHELL_FILE_HANDLE file = nullptr;
  EFI_STATUS status = LocateManualFile(file_name.Get(), &file);
  // Any failure of the path search leads here, not only a missing file; the status returned is
  // then that of this second attempt.
  if (EFI_ERROR(status)) status = OpenOnShellVolume(file_name.Get(), &file);
  if (EFI_ERROR(status)) return status;
  LINE_ENCODING encoding = LINE_ASCII;
  // The handle's position and encoding carry over to TakeSectionsFromFile, so the title search has
  // to run first.
  status = FindTitleInFile(file, Command, BriefDesc, &encoding);
  if (!EFI_ERROR(status)) {
    UINTN size = 0;
    status = TakeSectionsFromFile(file, Sections, HelpText, &size, &encoding);
  }
  // Reached after success and failure alike, so an opened file is closed exactly once.
  CloseFile(file);
  return status;
}

}  // namespace

EFI_STATUS ReadHelpText(const CHAR16* ManualFileName, const CHAR16* Command, const CHAR16* Sections,
                        CHAR16** BriefDesc, CHAR16** HelpText) {
  if (HelpText == nullptr) return EFI_INVALID_PARAMETER;
  *HelpText = nullptr;
  if (BriefDesc != nullptr) *BriefDesc = nullptr;
  if (ManualFileName == nullptr || Command == nullptr) return EFI_INVALID_PARAMETER;
  // Gathered apart from *HelpText, which stays NULL on failure while any partial text is freed.
  CHAR16* text = nullptr;
  // There is no fallback between the sources: a registered command without a page gives
  // EFI_NOT_FOUND even if a manual file exists.
  const EFI_STATUS status =
      IsRegisteredCommand(Command)
          ? ReadBuiltInPage(Command, Sections, BriefDesc, &text)
          : ReadManualFile(ManualFileName, Command, Sections, BriefDesc, &text);
  if (EFI_ERROR(status)) {
    PoolFree(text);
    return status;
  }
  *HelpText = text;
  return status;
}

EFI_STATUS LocateManualFile(const CHAR16* FileName, SHELL_FILE_HANDLE* Handle) {
  if (FileName == nullptr || FileName[0] == 0 || Handle == nullptr) return EFI_INVALID_PARAMETER;
  // Only the path is released on return; the handle opened from it belongs to the caller, who
  // closes it with CloseFile.
  PoolHolder<CHAR16> path(SearchFileOnPath(FileName));
  if (!path) return EFI_NOT_FOUND;
  return OpenFileByName(path.Get(), Handle, EFI_FILE_MODE_READ);
}

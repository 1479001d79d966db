#include "Application/Shell/session/startup_file.h"

#include "Application/Shell/runner/command_runner.h"
#include "Application/Shell/files/file_lists.h"
#include "Application/Shell/scripts/script_interpreter.h"
#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/protocol/shell_protocol.h"
#include "Application/Shell/session/shell_strings.h"
#include "kit/device_path/path_build.h"
#include "kit/device_path/path_nodes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/build_settings.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/path_services.h"
#include "uefi/protocol/simple_file_system.h"
#include "uefi/protocol/simple_text_input.h"
#include "uefi/protocol/simple_text_output.h"

namespace {

constexpr const CHAR16* STARTUP_SCRIPT = u"startup.nsh";
constexpr UINT64 TICKS_PER_SECOND = 10;
constexpr UINTN TICK_MICROSECONDS = 100000;

EFI_STATUS RunNamedFile() {
  const CHAR16* name = ShellAppState.StartupFileName;
  const CHAR16* args = ShellAppState.StartupFileArgs;
  const UINTN length = WideLength(name) + 1 + WideLength(args);
  PoolHolder<CHAR16> line(static_cast<CHAR16*>(PoolAllocate((length + 1) * sizeof(CHAR16))));
  if (!line) return EFI_OUT_OF_RESOURCES;
  WideCopy(line.Get(), name);
  WideAppend(line.Get(), u" ");
  if (args != nullptr) WideAppend(line.Get(), args);
  return RunOneLine(line.Get());
}

// Prints the seconds left on the same row, tick by tick; TRUE unless ESC ended it. A key read
// that fails otherwise than finding no key (a console input over a file at its end) stops the
// reading: no key can come any more, and the count runs out as it would untouched.
BOOLEAN CountDown() {
  const UINT64 seconds = ShellAppState.StartupDelaySeconds;
  // A delay too long to count in ticks is as good as endless.
  UINT64 ticks = seconds > ~0ULL / TICKS_PER_SECOND ? ~0ULL : seconds * TICKS_PER_SECOND;
  EFI_INPUT_KEY key{};
  EFI_STATUS key_status = EFI_NOT_READY;
  BOOLEAN reads_keys = !HasStartOption(StartOptNoConsoleIn);
  while (ticks > 0 && EFI_ERROR(key_status)) {
    const UINT64 left = ticks / TICKS_PER_SECOND;
    PrintHiiMessage(0, gST->ConOut->Mode->CursorRow, nullptr, STR_SHELL_COUNTDOWN,
                    ShellAppState.StringPackage,
                    static_cast<UINT32>(left > 0xFFFFFFFFu ? 0xFFFFFFFFu : left));
    gBS->Stall(TICK_MICROSECONDS);
    if (reads_keys) key_status = gST->ConIn->ReadKeyStroke(gST->ConIn, &key);
    if (key_status != EFI_NOT_READY && EFI_ERROR(key_status)) reads_keys = FALSE;
    --ticks;
  }
  PrintHiiMessage(-1, -1, nullptr, STR_SHELL_COUNTDOWN_END, ShellAppState.StringPackage);
  return EFI_ERROR(key_status) || key.UnicodeChar != CHAR_NULL || key.ScanCode != SCAN_ESC;
}

// The image's own directory on its volume: the text of the file path's first node when that is
// a file-path node, cut after its last backslash. NULL otherwise.
CHAR16* ImageDirectory(const EFI_DEVICE_PATH_PROTOCOL* FilePath) {
  if (FilePath == nullptr || PathByteSize(FilePath) == 0) return nullptr;
  if (PathNodeType(FilePath) != MEDIA_DEVICE_PATH ||
      PathNodeSubType(FilePath) != MEDIA_FILEPATH_DP ||
      PathNodeLength(FilePath) <= SIZE_OF_FILEPATH_DEVICE_PATH)
    return nullptr;
  const auto* node = reinterpret_cast<const FILEPATH_DEVICE_PATH*>(FilePath);
  const UINTN characters =
      (PathNodeLength(FilePath) - SIZE_OF_FILEPATH_DEVICE_PATH) / sizeof(CHAR16);
  CHAR16* directory = WideDuplicateN(node->PathName, characters);
  if (directory != nullptr) DropLastPathElement(directory);
  return directory;
}

// The script beside the image, through the shell's mapping of its device: "FS0:\EFI\BOOT\" and
// the script's name.
SHELL_FILE_HANDLE OpenBesideImage(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                  const EFI_DEVICE_PATH_PROTOCOL* FilePath) {
  // The member moves the pointer it is given.
  auto* walker = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(DevicePath);
  const CHAR16* mappings = ShellProtocolInstance.GetMapFromDevicePath(&walker);
  if (mappings == nullptr) return nullptr;
  PoolHolder<CHAR16> directory(ImageDirectory(FilePath));
  if (!directory) return nullptr;
  UINTN mapping_length = 0;
  while (mappings[mapping_length] != 0 && mappings[mapping_length] != u';') ++mapping_length;
  const UINTN length = mapping_length + WideLength(directory.Get()) + WideLength(STARTUP_SCRIPT);
  PoolHolder<CHAR16> path(static_cast<CHAR16*>(PoolAllocate((length + 1) * sizeof(CHAR16))));
  if (!path) return nullptr;
  WideCopyN(path.Get(), mappings, mapping_length);
  WideAppend(path.Get(), directory.Get());
  WideAppend(path.Get(), STARTUP_SCRIPT);
  SHELL_FILE_HANDLE file = nullptr;
  if (EFI_ERROR(ShellProtocolInstance.OpenFileByName(path.Get(), &file, EFI_FILE_MODE_READ)))
    return nullptr;
  return file;
}

// The script at the root of the shell's device.
SHELL_FILE_HANDLE OpenAtVolumeRoot(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  if (DevicePath == nullptr) return nullptr;
  PoolHolder<EFI_DEVICE_PATH_PROTOCOL> node(MakeFilePathNode(STARTUP_SCRIPT));
  if (!node) return nullptr;
  PoolHolder<EFI_DEVICE_PATH_PROTOCOL> path(PathAddNode(DevicePath, node.Get()));
  if (!path) return nullptr;
  SHELL_FILE_HANDLE file = nullptr;
  if (EFI_ERROR(OpenByDevicePath(path.Get(), &file, EFI_FILE_MODE_READ, 0))) return nullptr;
  return file;
}

EFI_STATUS RunStartupScript(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                            const EFI_DEVICE_PATH_PROTOCOL* FilePath) {
  SHELL_FILE_HANDLE file = OpenBesideImage(DevicePath, FilePath);
  if (file == nullptr) file = OpenAtVolumeRoot(DevicePath);
  if (file != nullptr) {
    EFI_STATUS status = InterpretScript(file, STARTUP_SCRIPT);
    ShellProtocolInstance.CloseFile(file);
    return status;
  }
  if (!SHELL_BUILD_SETTINGS::STARTUP_SCRIPT_FROM_SEARCH_PATH) return EFI_SUCCESS;
  PoolHolder<CHAR16> found(SearchFileOnPath(STARTUP_SCRIPT));
  if (!found) return EFI_SUCCESS;
  return InterpretScriptAtPath(found.Get());
}

}  // namespace

EFI_STATUS RunStartupFile(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                          const EFI_DEVICE_PATH_PROTOCOL* FilePath) {
  const BOOLEAN startup = HasStartOption(StartOptStartup);
  if (!startup && ShellAppState.StartupFileName != nullptr) return RunNamedFile();
  if (SHELL_BUILD_SETTINGS::BUILD_SUPPORT_LEVEL == 0) return EFI_SUCCESS;
  if (HasStartOption(StartOptNoStartup) && !startup) return EFI_SUCCESS;
  if (!CountDown()) return EFI_SUCCESS;
  return RunStartupScript(DevicePath, FilePath);
}

#include "Application/Shell/session/shell_session.h"

#include "Application/Shell/console/break_keys.h"
#include "Application/Shell/console/command_history.h"
#include "Application/Shell/runner/command_runner.h"
#include "Application/Shell/runner/redirection.h"
#include "Application/Shell/session/deferred_frees.h"
#include "Application/Shell/streams/file_backed_console.h"
#include "Application/Shell/console/scrollback_console.h"
#include "Application/Shell/environment/shell_aliases.h"
#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/runner/shell_parameters.h"
#include "Application/Shell/protocol/shell_protocol.h"
#include "Application/Shell/session/shell_strings.h"
#include "Application/Shell/environment/shell_variables.h"
#include "Application/Shell/session/startup_file.h"
#include "Application/Shell/session/startup_options.h"
#include "Application/Shell/streams/stream_files.h"
#include "kit/device_path/path_build.h"
#include "kit/hii/hii_registration.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/builtin_aliases.h"
#include "support/command_registry/command_registry.h"
#include "support/command_registry/default_mappings.h"
#include "support/command_registry/shared_protocols.h"
#include "support/command_registry/shell_state.h"
#include "support/shell_layer/build_settings.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/message_printing.h"
#include "uefi/protocol/loaded_image.h"
#include "uefi/protocol/simple_text_output.h"

const CHAR16* const LevelNameTable[4] = {u"Minimal", u"Scripting", u"Basic", u"Interactive"};

namespace {

using SETTINGS = SHELL_BUILD_SETTINGS;
static_assert(SETTINGS::BUILD_SUPPORT_LEVEL <= 3, "the support levels are 0 to 3");

constexpr UINTN FIXED_VARIABLE_TEXT_BYTES = 100;

// A typed line may fill the screen. Every console has mode 0's 80 x 25 cells, so a screen that
// reports fewer (a 1 x 1 mode, a failed query) still takes lines that long: a buffer too small
// for the line editor would be refused at once, and the prompt would come back for ever without
// a key being read. The upper bound keeps a made-up size from overflowing or failing the buffer.
constexpr UINTN MIN_PROMPT_LINE_CHARACTERS = 80 * 25;
constexpr UINTN MAX_PROMPT_LINE_CHARACTERS = 1024 * 1024;

// What start-up put in place that teardown must take away again, beyond ShellAppState.
struct SESSION {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* SavedConIn;
  EFI_HANDLE SavedConsoleInHandle;
  FILE_KEY_INPUT* NulKeyInput;
};

BOOLEAN StartRefusedBySettings() {
  return SETTINGS::START_REFUSED_IF_SET_A != 0 || SETTINGS::START_REQUIRES_SET_B == 0 ||
         SETTINGS::START_REFUSED_IF_SET_C != 0;
}

// Whether a shell parameters instance is already on the image: a shell started this one.
BOOLEAN StartedByAShell() {
  VOID* found = nullptr;
  return !EFI_ERROR(gBS->OpenProtocol(gImageHandle, &EFI_SHELL_PARAMETERS_PROTOCOL_GUID, &found,
                                      gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) &&
         found != nullptr;
}

VOID InitializeState() {
  ShellAppState.ShellDevicePath = nullptr;
  ShellAppState.ShellFilePath = nullptr;
  ShellAppState.PageBreakOn = SETTINGS::INITIAL_PAGE_BREAK;
  ShellAppState.InsertOn = SETTINGS::INITIAL_INSERT_MODE;
  ShellAppState.ScrollbackScreens = SETTINGS::SCROLLBACK_SCREEN_COUNT;
  ShellAppState.LastShellStatus = SHELL_SUCCESS;
  FreeDeferredBuffers();  // leaves the list empty
  InitializeListHead(&ShellAppState.History);
  InitializeListHead(&ShellAppState.PipeStack);
}

UINT32 UpperRevision(UINT32 Revision) { return Revision >> 16; }
UINT32 LowerRevision(UINT32 Revision) { return Revision & 0xFFFF; }

VOID PrintBanner() {
  PrintHiiMessage(0, gST->ConOut->Mode->CursorRow, nullptr, STR_SHELL_BANNER,
                  ShellAppState.StringPackage, LevelNameTable[SETTINGS::BUILD_SUPPORT_LEVEL],
                  ShellProtocolInstance.MajorVersion, ShellProtocolInstance.MinorVersion,
                  UpperRevision(gST->Hdr.Revision), LowerRevision(gST->Hdr.Revision),
                  static_cast<const CHAR16*>(gST->FirmwareVendor), gST->FirmwareRevision);
}

// Runs `map` once its command set has registered it. Until then there is nothing to show, and
// the line would only say that `map` is not recognized.
VOID ShowInitialMappings() {
  if (IsRegisteredCommand(u"map")) RunOneLine(u"map");
}

// "profiles", "uefishellsupport", "uefishellversion" and "uefiversion"; the status of the last.
EFI_STATUS StoreFixedVariables() {
  const CHAR16* profiles = GetProfileList();
  if (profiles != nullptr) StoreEnvVariable(u"profiles", profiles, TRUE);
  CHAR16 text[FIXED_VARIABLE_TEXT_BYTES / sizeof(CHAR16)];
  FormatWide(text, sizeof(text), u"%d", static_cast<UINT32>(SETTINGS::BUILD_SUPPORT_LEVEL));
  StoreEnvVariable(u"uefishellsupport", text, TRUE);
  FormatWide(text, sizeof(text), u"%d.%d", ShellProtocolInstance.MajorVersion,
             ShellProtocolInstance.MinorVersion);
  StoreEnvVariable(u"uefishellversion", text, TRUE);
  FormatWide(text, sizeof(text), u"%d.%d", UpperRevision(gST->Hdr.Revision),
             LowerRevision(gST->Hdr.Revision));
  return StoreEnvVariable(u"uefiversion", text, TRUE);
}

// Under "-noconsolein" the console input reads from "NUL" for the whole run.
VOID ReplaceConsoleInput(SESSION* Session) {
  Session->SavedConIn = gST->ConIn;
  Session->SavedConsoleInHandle = gST->ConsoleInHandle;
  Session->NulKeyInput = NewFileKeyInput(&NulFileObject, &gST->ConsoleInHandle);
  if (Session->NulKeyInput == nullptr) return;
  gST->ConIn = KeyInputProtocol(Session->NulKeyInput);
  RefreshSystemTableCrc(gST);
}

VOID RestoreConsoleInput(SESSION* Session) {
  if (Session->NulKeyInput == nullptr) return;
  FreeFileKeyInput(Session->NulKeyInput);
  Session->NulKeyInput = nullptr;
  gST->ConIn = Session->SavedConIn;
  gST->ConsoleInHandle = Session->SavedConsoleInHandle;
  RefreshSystemTableCrc(gST);
}

BOOLEAN PromptLoopOffered() {
  return SETTINGS::BUILD_SUPPORT_LEVEL > 2 || SETTINGS::ALWAYS_OFFER_PROMPT != 0;
}

VOID RunPromptLoop() {
  while (!ExitRequested()) {
    FreeDeferredBuffers();
    ShellAppState.PageBreakOn = SETTINGS::INITIAL_PAGE_BREAK;
    ResumeScrollbackConsole(ShellAppState.Scrollback);
    // Clears a Ctrl+C left over from the last line.
    if (ShellProtocolInstance.ExecutionBreak != nullptr)
      gBS->CheckEvent(ShellProtocolInstance.ExecutionBreak);
    ShellAppState.BreakPressed = FALSE;
    PromptAndRunLine();
  }
}

VOID FreeOwned(CHAR16*& Text) {
  PoolFree(Text);
  Text = nullptr;
}

VOID Teardown(SESSION* Session) {
  RestoreConsoleInput(Session);
  PoolFree(ShellAppState.ShellDevicePath);
  PoolFree(ShellAppState.ShellFilePath);
  ShellAppState.ShellDevicePath = nullptr;
  ShellAppState.ShellFilePath = nullptr;
  if (ShellAppState.Parameters != nullptr) {
    RemoveShellParameters(ShellAppState.Parameters);
    ShellAppState.Parameters = nullptr;
  }
  if (ShellAppState.ShellProtocol != nullptr) {
    // The cwd variable is the root shell's; a nested shell leaves its parent's alone.
    if (ShellAppState.ShellProtocol->IsRootShell()) StoreEnvVariable(u"cwd", u"", TRUE);
    RemoveShellProtocolInstance(ShellAppState.ShellProtocol);
    ShellAppState.ShellProtocol = nullptr;
  } else {
    // A notification left registered would call into an image that is gone.
    UnregisterControlKeys();
  }
  FreeDeferredBuffers();
  FreeOwned(ShellAppState.StartupFileName);
  FreeOwned(ShellAppState.StartupFileArgs);
  if (ShellAppState.StringPackage != nullptr) {
    UnregisterHiiPackageList(ShellAppState.StringPackage);
    ShellAppState.StringPackage = nullptr;
  }
  FreeHistory();
  if (ShellAppState.Scrollback != nullptr) {
    RemoveScrollbackConsole(ShellAppState.Scrollback);
    PoolFree(ShellAppState.Scrollback);
    ShellAppState.Scrollback = nullptr;
  }
}

// Ends the prompt loop as `exit` would, with Status as the shell's result, for a prompt that
// could never read a line: coming back to it would only print it again, for ever.
EFI_STATUS EndPromptLoop(EFI_STATUS Status) {
  if (!ExitRequested()) ToggleExitRequest(FALSE, Status);
  return Status;
}

// Start-up from the installation of the protocols to the start-up file. FALSE when the shell
// must end without a prompt loop; *Status is then the status to end with.
BOOLEAN StartShell(SESSION* Session, BOOLEAN ScreenCleared, EFI_STATUS* Status) {
  InstallShellParameters(&ShellAppState.Parameters, &ShellAppState.IsRoot);
  InstallShellProtocolInstance(&ShellAppState.ShellProtocol);
  EnsureShellProtocols();
  PrepareCommandServices();
  ParseStartupOptions();
  if (SETTINGS::BUILD_SUPPORT_LEVEL != 0) BuildDefaultMappings();
  DuplicateImagePaths(&ShellAppState.ShellDevicePath, &ShellAppState.ShellFilePath);

  const BOOLEAN runs_file_for_caller = !ShellAppState.IsRoot &&
                                       ShellAppState.StartupFileName != nullptr &&
                                       !HasStartOption(StartOptStartup);
  if (!runs_file_for_caller) {
    if (!ScreenCleared) gST->ConOut->ClearScreen(gST->ConOut);
    if (!HasStartOption(StartOptNoVersion)) PrintBanner();
    if (SETTINGS::BUILD_SUPPORT_LEVEL > 1 && !HasStartOption(StartOptNoMap)) ShowInitialMappings();
  }
  LoadBuiltInAliases();

  EFI_STATUS status = StoreFixedVariables();
  if (EFI_ERROR(status)) {
    *Status = status;
    return FALSE;
  }
  if (!HasStartOption(StartOptNoInterrupt)) status = WatchBreakKeys();
  if (!EFI_ERROR(status) && !HasStartOption(StartOptNoConsoleIn)) status = WatchPauseKeys();
  if (!EFI_ERROR(status) && HasStartOption(StartOptNoConsoleIn)) ReplaceConsoleInput(Session);
  if (!EFI_ERROR(status) && SETTINGS::BUILD_SUPPORT_LEVEL != 0)
    status = RunStartupFile(ShellAppState.ShellDevicePath, ShellAppState.ShellFilePath);
  // The runner reports a command's failure only in "Lasterror"; the caller of a nested shell
  // (Execute) must get it as the shell's own result, and shell statuses are the low bits of the
  // matching firmware statuses.
  if (runs_file_for_caller && !EFI_ERROR(status) && ShellAppState.LastShellStatus != SHELL_SUCCESS)
    status = EfiErrorCode(ShellAppState.LastShellStatus);
  *Status = status;
  return !runs_file_for_caller && !EFI_ERROR(status) && !HasStartOption(StartOptNoConsoleIn) &&
         PromptLoopOffered();
}

}  // namespace

EFI_STATUS RunShellSession(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  // A nested shell may be running a command for its caller, whose screen must stay; whether it
  // is, its command line tells, so its screen is cleared only once that is known.
  const BOOLEAN nested = StartedByAShell();
  if (!nested) {
    EFI_STATUS status = gST->ConOut->ClearScreen(gST->ConOut);
    if (EFI_ERROR(status)) return status;
  }
  InitializeState();
  if (StartRefusedBySettings()) return EFI_UNSUPPORTED;
  gBS->SetWatchdogTimer(0, 0, 0, nullptr);

  SESSION session{};
  EFI_STATUS status =
      InstallScrollbackConsole(ShellAppState.ScrollbackScreens, &ShellAppState.Scrollback);
  if (!EFI_ERROR(status)) {
    gST->ConOut->EnableCursor(gST->ConOut, TRUE);
    ShellAppState.StringPackage =
        RegisterHiiPackageList(ShellStringPackageGuid, gImageHandle, ShellStrings);
    if (ShellAppState.StringPackage == nullptr) {
      status = EFI_NOT_STARTED;
    } else if (StartShell(&session, !nested, &status) && !ExitRequested()) {
      RunPromptLoop();
    }
  }
  Teardown(&session);
  return ExitRequested() ? static_cast<EFI_STATUS>(GetExitCode()) : status;
}

EFI_STATUS PromptAndRunLine() {
  // Start-up goes on when it has no memory for the parameters record, but then the shell has no
  // standard input to read lines from.
  EFI_SHELL_PARAMETERS_PROTOCOL* parameters = ShellAppState.Parameters;
  if (parameters == nullptr) return EndPromptLoop(EFI_NOT_READY);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
  UINTN columns = 0, rows = 0;
  EFI_STATUS status = out->QueryMode(out, static_cast<UINTN>(out->Mode->Mode), &columns, &rows);
  if (EFI_ERROR(status)) columns = rows = 0;
  UINTN characters = rows != 0 && columns > MAX_PROMPT_LINE_CHARACTERS / rows
                         ? MAX_PROMPT_LINE_CHARACTERS
                         : columns * rows;
  if (characters < MIN_PROMPT_LINE_CHARACTERS) characters = MIN_PROMPT_LINE_CHARACTERS;
  PoolHolder<CHAR16> line(
      static_cast<CHAR16*>(PoolAllocateZeroed((characters + 1) * sizeof(CHAR16))));
  if (!line) {
    // A large screen's line may not fit where a shorter one still does.
    characters = MIN_PROMPT_LINE_CHARACTERS;
    line.Reset(static_cast<CHAR16*>(PoolAllocateZeroed((characters + 1) * sizeof(CHAR16))));
    if (!line) return EndPromptLoop(EFI_OUT_OF_RESOURCES);
  }

  PoolHolder<CHAR16> cwd(CopyShellVariable(u"cwd"));
  out->SetCursorPosition(out, 0, static_cast<UINTN>(out->Mode->CursorRow));
  if (cwd && WideLength(cwd.Get()) > 1)
    PrintHiiMessage(-1, -1, nullptr, STR_SHELL_PROMPT_WITH_DIRECTORY, ShellAppState.StringPackage,
                    static_cast<const CHAR16*>(cwd.Get()));
  else
    PrintHiiMessage(-1, -1, nullptr, STR_SHELL_PROMPT, ShellAppState.StringPackage);

  UINTN size = characters * sizeof(CHAR16);
  status = ShellProtocolInstance.ReadFile(parameters->StdIn, &size, line.Get());
  // The end of input is a failed read, from the console too: its line editor fails only once no
  // key can come any more (a console input over a file at its end), and prompting again would
  // fail again at once, for ever. From the console 0 bytes are ENTER alone; from anything else
  // they are the end.
  const BOOLEAN from_console = parameters->StdIn == &ConsoleStdInFile;
  if (EFI_ERROR(status) || (!from_console && size == 0)) {
    if (!ExitRequested()) ToggleExitRequest(FALSE, 0);
    return status;
  }
  line.Get()[size / sizeof(CHAR16) < characters ? size / sizeof(CHAR16) : characters] = 0;
  return RunOneLine(line.Get());
}

EFI_STATUS DuplicateImagePaths(EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                               EFI_DEVICE_PATH_PROTOCOL** FilePath) {
  if (DevicePath == nullptr || FilePath == nullptr) return EFI_INVALID_PARAMETER;
  VOID* found = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(gImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &found,
                                        gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) return status;
  const auto* image = static_cast<const EFI_LOADED_IMAGE_PROTOCOL*>(found);
  VOID* device_path = nullptr;
  status = gBS->OpenProtocol(image->DeviceHandle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &device_path,
                             gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (!EFI_ERROR(status)) {
    *DevicePath = PathClone(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(device_path));
    *FilePath = PathClone(image->FilePath);
    gBS->CloseProtocol(image->DeviceHandle, &EFI_DEVICE_PATH_PROTOCOL_GUID, gImageHandle, nullptr);
  }
  gBS->CloseProtocol(gImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, gImageHandle, nullptr);
  return status;
}

EFI_STATUS LoadBuiltInAliases() {
  const LIST_ENTRY* aliases = GetBuiltInAliasList();
  for (const LIST_ENTRY* link = GetFirstNode(aliases); !IsListHead(aliases, link);
       link = GetNextNode(aliases, link)) {
    const auto* alias = RecordFromLink<BUILTIN_ALIAS_RECORD, &BUILTIN_ALIAS_RECORD::Link>(link);
    StoreAliasVariable(alias->CommandText, alias->AliasText, TRUE);
  }
  return EFI_SUCCESS;
}

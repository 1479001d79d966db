// The shell core running natively over FakeFirmware, for the tests of start-up, the prompt and
// the command-line runner: a loaded command library, a handle database, a variable store, the
// shell's string package, and commands of the tests' own registered with the registry the way a
// command set registers its commands. The product has no test commands; these live here only.
//
// The console output records what is printed (messages go there through the console's standard
// output file); console keys come from FakeFirmware's queue.
//
// Header-only, as the unit-test build compiles only *_test.cpp files.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application/Shell/deferred_frees.h"
#include "Application/Shell/shell_app_state.h"
#include "Application/Shell/shell_protocol.h"
#include "Application/Shell/shell_strings.h"
#include "Application/Shell/shell_variables.h"
#include "Application/Shell/stream_files.h"
#include "kit/hii/hii_registration.h"
#include "kit/platform_globals.h"
#include "shell/command_library_fixture.h"
#include "shell/fake_handles.h"
#include "shell/fake_variables.h"
#include "support/command_registry/command_registry.h"
#include "support/command_registry/shell_state.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/sorting.h"
#include "support/shell_layer/standard_output.h"
#include "uefi/protocol/simple_text_output.h"

// What the tests' commands saw and do, shared by their handlers (which get no context).
struct TEST_COMMANDS {
  struct CALL {
    std::vector<std::u16string> argv;
  };
  static inline std::vector<CALL> calls;
  // The status the next command of the "status" kind returns.
  static inline SHELL_STATUS next_status = SHELL_SUCCESS;
  static inline UINT64 exit_code = 0;

  static std::vector<std::u16string> CurrentArgv() {
    std::vector<std::u16string> argv;
    for (UINTN i = 0; BoundParameters != nullptr && i < BoundParameters->Argc; ++i)
      argv.push_back(BoundParameters->Argv[i]);
    return argv;
  }
  // Records its words.
  static SHELL_STATUS Record(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    EnsureShellProtocols();
    calls.push_back({CurrentArgv()});
    return SHELL_SUCCESS;
  }
  // Records its words and returns next_status.
  static SHELL_STATUS ReturnStatus(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    Record(nullptr, nullptr);
    return next_status;
  }
  // Prints its words after the command word, each followed by a blank.
  static SHELL_STATUS Say(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    Record(nullptr, nullptr);
    std::u16string text;
    for (UINTN i = 1; i < BoundParameters->Argc; ++i)
      text += std::u16string(BoundParameters->Argv[i]) + u" ";
    WriteToStandardOutput(text.c_str());
    return SHELL_SUCCESS;
  }
  // All bytes of its standard input, until a read delivers nothing.
  static std::string ReadInput() {
    std::string bytes;
    for (;;) {
      char buffer[64];
      UINTN size = sizeof(buffer);
      if (EFI_ERROR(BoundShell->ReadFile(BoundParameters->StdIn, &size, buffer)) || size == 0)
        return bytes;
      bytes.append(buffer, size);
    }
  }
  // Prints its standard input in upper case (as UCS-2).
  static SHELL_STATUS Upper(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    Record(nullptr, nullptr);
    const std::string bytes = ReadInput();
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      char16_t c = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8);
      text += c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
    }
    WriteToStandardOutput(text.c_str());
    return SHELL_SUCCESS;
  }
  // Prints the number of bytes on its standard input.
  static SHELL_STATUS CountBytes(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    Record(nullptr, nullptr);
    const std::string count = std::to_string(ReadInput().size());
    WriteToStandardOutput(std::u16string(count.begin(), count.end()).c_str());
    return SHELL_SUCCESS;
  }
  // Asks the shell to exit with exit_code and returns it as its status.
  static SHELL_STATUS Quit(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    Record(nullptr, nullptr);
    ToggleExitRequest(FALSE, exit_code);
    return static_cast<SHELL_STATUS>(exit_code);
  }
};

class ShellCoreTest : public CommandLibraryTest {
 protected:
  ShellCoreTest() : handles(firmware) {
    // The comparison keeps the collation it found; this case's is a new one.
    ForgetSortCollation();
    ShellAppState = {};
    ShellProtocolInstance.ExecutionBreak = nullptr;
    TEST_COMMANDS::calls.clear();
    TEST_COMMANDS::next_status = SHELL_SUCCESS;
    TEST_COMMANDS::exit_code = 0;
    firmware.system_table.Hdr.Revision = (2u << 16) | 70u;
    firmware.con_out.QueryMode = QueryMode;
    firmware.con_out.ClearScreen = ClearScreen;
    firmware.con_out.EnableCursor = EnableCursor;
    firmware.boot_services.Stall = Stall;
    firmware.boot_services.SetWatchdogTimer = SetWatchdogTimer;
    firmware.boot_services.CloseProtocol = CloseProtocol;
    handles.text_input_ex.RegisterKeyNotify = RegisterKeyNotify;
    registered_keys.clear();
    stalls = 0;
    clears = 0;
  }
  ~ShellCoreTest() override {
    ForgetSortCollation();
    ShellAppState = {};
    ShellProtocolInstance.ExecutionBreak = nullptr;
  }
  void TearDown() override {
    FreeDeferredBuffers();
    CommandLibraryTest::TearDown();
  }

  void RegisterTestCommands() {
    struct ROW {
      const CHAR16* name;
      COMMAND_HANDLER handler;
      BOOLEAN may_set_last_error;
    };
    const ROW rows[] = {
        {u"args", TEST_COMMANDS::Record, TRUE},
        {u"help", TEST_COMMANDS::Record, TRUE},
        {u"status", TEST_COMMANDS::ReturnStatus, TRUE},
        {u"quiet", TEST_COMMANDS::ReturnStatus, FALSE},
        {u"goto", TEST_COMMANDS::ReturnStatus, TRUE},
        {u"say", TEST_COMMANDS::Say, TRUE},
        {u"upper", TEST_COMMANDS::Upper, TRUE},
        {u"count", TEST_COMMANDS::CountBytes, TRUE},
        {u"quit", TEST_COMMANDS::Quit, TRUE},
    };
    for (const ROW& row : rows)
      ASSERT_EQ(RegisterCommand(row.name, row.handler, nullptr, 0, u"", row.may_set_last_error,
                                nullptr, 0),
                EFI_SUCCESS);
  }

  // The state start-up leaves for the runner: the string package, the shell protocol and a
  // parameters instance on the image handle whose streams are the console's, the library layer
  // bound to both. UndoRunnerSetUp takes it away again.
  void SetUpRunner() {
    RegisterTestCommands();
    InitializeListHead(&ShellAppState.PipeStack);
    ShellAppState.StringPackage =
        RegisterHiiPackageList(ShellStringPackageGuid, gImageHandle, ShellStrings);
    ASSERT_NE(ShellAppState.StringPackage, nullptr);
    ASSERT_EQ(InstallShellProtocolInstance(&ShellAppState.ShellProtocol), EFI_SUCCESS);
    parameters = {};
    parameters.StdIn = &ConsoleStdInFile;
    parameters.StdOut = &ConsoleStdOutFile;
    parameters.StdErr = &ConsoleStdErrFile;
    handles.Install(gImageHandle, EFI_SHELL_PARAMETERS_PROTOCOL_GUID, &parameters);
    ShellAppState.Parameters = &parameters;
    ASSERT_EQ(EnsureShellProtocols(), EFI_SUCCESS);
    runner_set_up = true;
  }
  void UndoRunnerSetUp() {
    if (!runner_set_up) return;
    RemoveShellProtocolInstance(ShellAppState.ShellProtocol);
    UnregisterHiiPackageList(ShellAppState.StringPackage);
    handles.Remove(gImageHandle, EFI_SHELL_PARAMETERS_PROTOCOL_GUID);
    runner_set_up = false;
  }

  std::u16string Variable(const std::u16string& name) {
    return store.TextOf(name, EnvironmentVariableGuid);
  }
  void SeedVariable(const std::u16string& name, const std::u16string& value) {
    store.SeedText(name, EnvironmentVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, value);
  }
  std::vector<std::vector<std::u16string>> CallArgvs() const {
    std::vector<std::vector<std::u16string>> out;
    for (const auto& call : TEST_COMMANDS::calls) out.push_back(call.argv);
    return out;
  }

  static EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN, UINTN* columns,
                                     UINTN* rows) {
    *columns = 80;
    *rows = 25;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*) {
    ++clears;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, BOOLEAN) {
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Stall(UINTN) {
    ++stalls;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI SetWatchdogTimer(UINTN, UINT64, UINTN, const CHAR16*) {
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE, const EFI_GUID*, EFI_HANDLE, EFI_HANDLE) {
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI RegisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*, EFI_KEY_DATA* key,
                                             EFI_KEY_NOTIFY_FUNCTION, VOID** handle) {
    registered_keys.push_back(*key);
    *handle = &registered_keys;  // any address that is not NULL
    return EFI_SUCCESS;
  }

  static inline std::vector<EFI_KEY_DATA> registered_keys;
  static inline int stalls = 0;
  static inline int clears = 0;

  FakeHandleDatabase handles;
  FakeVariableStore store{firmware};
  EFI_SHELL_PARAMETERS_PROTOCOL parameters{};
  bool runner_set_up = false;
};

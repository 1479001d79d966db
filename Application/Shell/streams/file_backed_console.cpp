// FILE_KEY_INPUT and FILE_TEXT_OUTPUT: console instances over a file reached through the shell
// protocol's file members.
#include "Application/Shell/streams/file_backed_console.h"

#include "Application/Shell/protocol/shell_protocol.h"
#include "kit/memory/pool.h"
#include "kit/memory/record.h"
#include "kit/platform_globals.h"
#include "uefi/boot_services.h"

namespace {

constexpr CHAR16 BYTE_ORDER_MARK = 0xFEFF;

// ---- The key input ---------------------------------------------------------------------------

FILE_KEY_INPUT* KeyInputOf(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This) {
  return RecordFromProtocol<FILE_KEY_INPUT>(This);
}

EFI_STATUS EFIAPI FileKeyInputReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL*, BOOLEAN) {
  return EFI_SUCCESS;
}

// One UCS-2 character from the file's current position into *Char. A read that delivers less
// than a whole character is the end of the input: EFI_DEVICE_ERROR, so that no reader takes a
// key the file did not hold.
EFI_STATUS ReadOneCharacter(SHELL_FILE_HANDLE File, CHAR16* Char) {
  UINTN size = sizeof(CHAR16);
  *Char = 0;
  const EFI_STATUS status = ShellProtocolInstance.ReadFile(File, &size, Char);
  if (EFI_ERROR(status)) return status;
  if (size < sizeof(CHAR16)) {
    *Char = 0;
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

// A file written by the shell's own Unicode output starts with a byte-order mark; it is no key,
// so a mark read at position 0 is passed over and the character after it delivered. Objects
// that tell no position (NUL) never have it skipped, as nothing says where they start.
EFI_STATUS EFIAPI FileKeyInputReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This,
                                            EFI_INPUT_KEY* Key) {
  FILE_KEY_INPUT* input = KeyInputOf(This);
  if (input == nullptr || Key == nullptr) return EFI_INVALID_PARAMETER;
  Key->ScanCode = SCAN_NULL;
  Key->UnicodeChar = 0;
  UINT64 position = 1;
  const BOOLEAN at_start =
      !EFI_ERROR(ShellProtocolInstance.GetFilePosition(input->FileHandle, &position)) &&
      position == 0;
  CHAR16 c = 0;
  EFI_STATUS status = ReadOneCharacter(input->FileHandle, &c);
  if (!EFI_ERROR(status) && at_start && c == BYTE_ORDER_MARK)
    status = ReadOneCharacter(input->FileHandle, &c);
  if (!EFI_ERROR(status)) Key->UnicodeChar = c;
  return status;
}

// Runs in the firmware's event dispatch whenever a caller waits for or checks WaitForKey. A
// file never makes a reader wait: while a character is left the key is there, and at the end,
// or when the file cannot tell where it stands (NUL, an object that refuses GetPosition), a
// waiter must return as well and learn from ReadKeyStroke that no key came. So the event is
// signalled whatever the file's position and size would answer, and the file is not asked. The
// event is made at TPL_CALLBACK all the same, the highest level at which a notify function may
// call file members.
VOID EFIAPI FileKeyInputWaitNotify(EFI_EVENT Event, VOID*) { gBS->SignalEvent(Event); }

// ---- The text output -------------------------------------------------------------------------

FILE_TEXT_OUTPUT* TextOutputOf(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  return RecordFromProtocol<FILE_TEXT_OUTPUT>(This);
}

EFI_STATUS EFIAPI FileTextOutputReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, BOOLEAN) {
  return EFI_SUCCESS;
}

// The characters go into the file exactly as given, without the terminator: the file's own
// object does whatever conversion the redirection asked for.
EFI_STATUS EFIAPI FileTextOutputOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                             const CHAR16* String) {
  FILE_TEXT_OUTPUT* output = TextOutputOf(This);
  if (output == nullptr || String == nullptr) return EFI_INVALID_PARAMETER;
  UINTN length = 0;
  while (String[length] != 0) ++length;
  UINTN size = length * sizeof(CHAR16);
  return ShellProtocolInstance.WriteFile(output->FileHandle, &size, String);
}

EFI_STATUS EFIAPI FileTextOutputTestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16*) {
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileTextOutputQueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN, UINTN*, UINTN*) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FileTextOutputSetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN) {
  return EFI_UNSUPPORTED;
}

// Colours and the cursor have no place in a file.
EFI_STATUS EFIAPI FileTextOutputSetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN) {
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileTextOutputClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*) {
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileTextOutputSetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN, UINTN) {
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileTextOutputEnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, BOOLEAN) {
  return EFI_SUCCESS;
}

}  // namespace

FILE_KEY_INPUT* NewFileKeyInput(SHELL_FILE_HANDLE File, EFI_HANDLE* Handle) {
  if (File == nullptr || Handle == nullptr) return nullptr;
  auto* input = static_cast<FILE_KEY_INPUT*>(PoolAllocateZeroed(sizeof(FILE_KEY_INPUT)));
  if (input == nullptr) return nullptr;
  input->FileHandle = File;
  input->Protocol.Reset = FileKeyInputReset;
  input->Protocol.ReadKeyStroke = FileKeyInputReadKeyStroke;
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_WAIT, TPL_CALLBACK, FileKeyInputWaitNotify, input,
                                 &input->Protocol.WaitForKey))) {
    PoolFree(input);
    return nullptr;
  }
  if (EFI_ERROR(gBS->InstallProtocolInterface(&input->Handle, &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID,
                                              EFI_NATIVE_INTERFACE, &input->Protocol))) {
    gBS->CloseEvent(input->Protocol.WaitForKey);
    PoolFree(input);
    return nullptr;
  }
  *Handle = input->Handle;
  return input;
}

EFI_STATUS FreeFileKeyInput(FILE_KEY_INPUT* Input) {
  if (Input == nullptr) return EFI_INVALID_PARAMETER;
  const EFI_STATUS closed = gBS->CloseEvent(Input->Protocol.WaitForKey);
  const EFI_STATUS uninstalled = gBS->UninstallProtocolInterface(
      Input->Handle, &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, &Input->Protocol);
  PoolFree(Input);
  return EFI_ERROR(closed) ? closed : uninstalled;
}

FILE_TEXT_OUTPUT* NewFileTextOutput(SHELL_FILE_HANDLE File, EFI_HANDLE* Handle) {
  if (File == nullptr || Handle == nullptr) return nullptr;
  auto* output = static_cast<FILE_TEXT_OUTPUT*>(PoolAllocateZeroed(sizeof(FILE_TEXT_OUTPUT)));
  if (output == nullptr) return nullptr;
  output->FileHandle = File;
  output->Protocol = {
      .Reset = FileTextOutputReset,
      .OutputString = FileTextOutputOutputString,
      .TestString = FileTextOutputTestString,
      .QueryMode = FileTextOutputQueryMode,
      .SetMode = FileTextOutputSetMode,
      .SetAttribute = FileTextOutputSetAttribute,
      .ClearScreen = FileTextOutputClearScreen,
      .SetCursorPosition = FileTextOutputSetCursorPosition,
      .EnableCursor = FileTextOutputEnableCursor,
      .Mode = static_cast<EFI_SIMPLE_TEXT_OUTPUT_MODE*>(
          PoolAllocateZeroed(sizeof(EFI_SIMPLE_TEXT_OUTPUT_MODE))),
  };
  if (output->Protocol.Mode == nullptr) {
    PoolFree(output);
    return nullptr;
  }
  if (EFI_ERROR(gBS->InstallProtocolInterface(&output->Handle,
                                              &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID,
                                              EFI_NATIVE_INTERFACE, &output->Protocol))) {
    PoolFree(output->Protocol.Mode);
    PoolFree(output);
    return nullptr;
  }
  *Handle = output->Handle;
  return output;
}

EFI_STATUS FreeFileTextOutput(FILE_TEXT_OUTPUT* Output) {
  if (Output == nullptr) return EFI_INVALID_PARAMETER;
  const EFI_STATUS uninstalled = gBS->UninstallProtocolInterface(
      Output->Handle, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, &Output->Protocol);
  PoolFree(Output->Protocol.Mode);
  PoolFree(Output);
  return uninstalled;
}

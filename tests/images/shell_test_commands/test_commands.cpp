// Commands for driving the shell's runner in scenarios:
//   say WORD...   prints its words, one blank between them, and a line end
//   words WORD... prints each word it was given (the command word too) as "[n] word"
//   upper         prints its standard input (UCS-2 text) in capitals
//   give N        returns SHELL_STATUS N (decimal), which the runner stores in "Lasterror"
//   execute WORD... runs its words as one line in a nested shell through the shell protocol's
//                 Execute and prints the call's status and the nested shell's result
//   key           waits for a key, takes it and prints it as "key X" (a control character as
//                 "key ^X"), so a scenario can let a script run one step per key typed
#include "tests/images/shell_test_commands/test_commands.h"

#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "kit/print/format.h"
#include "support/command_registry/command_registry.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/number_parsing.h"
#include "support/shell_layer/standard_output.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/shell_parameters.h"
#include "uefi/protocol/simple_text_input.h"

namespace {

constexpr UINTN LINE_CHARS = 512;

VOID PrintLine(const CHAR16* Text) {
  WriteToStandardOutput(Text);
  WriteToStandardOutput(u"\r\n");
}

SHELL_STATUS Say(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  for (UINTN i = 1; i < BoundParameters->Argc; ++i) {
    if (i > 1) WriteToStandardOutput(u" ");
    WriteToStandardOutput(BoundParameters->Argv[i]);
  }
  WriteToStandardOutput(u"\r\n");
  return SHELL_SUCCESS;
}

SHELL_STATUS Words(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  CHAR16 line[LINE_CHARS];
  for (UINTN i = 0; i < BoundParameters->Argc; ++i) {
    FormatWide(line, sizeof(line), u"[%d] %s", static_cast<UINT32>(i), BoundParameters->Argv[i]);
    PrintLine(line);
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS Upper(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  CHAR16 buffer[LINE_CHARS];
  for (;;) {
    UINTN size = sizeof(buffer) - sizeof(CHAR16);
    if (EFI_ERROR(BoundShell->ReadFile(BoundParameters->StdIn, &size, buffer)) || size == 0) break;
    const UINTN count = size / sizeof(CHAR16);
    buffer[count] = 0;
    for (UINTN i = 0; i < count; ++i)
      if (buffer[i] >= u'a' && buffer[i] <= u'z') buffer[i] = static_cast<CHAR16>(buffer[i] - 0x20);
    WriteToStandardOutput(buffer);
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS Give(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  UINT64 value = 0;
  if (BoundParameters->Argc != 2 || EFI_ERROR(TextToU64(BoundParameters->Argv[1], &value, FALSE, TRUE)))
    return SHELL_INVALID_PARAMETER;
  return static_cast<SHELL_STATUS>(value);
}

SHELL_STATUS ExecuteWords(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  CHAR16 line[LINE_CHARS] = {};
  UINTN size = sizeof(line);
  for (UINTN i = 1; i < BoundParameters->Argc; ++i) {
    const UINTN used = WideLength(line);
    if (i > 1)
      FormatWide(line + used, size - used * sizeof(CHAR16), u" %s", BoundParameters->Argv[i]);
    else
      FormatWide(line, size, u"%s", BoundParameters->Argv[i]);
  }
  EFI_HANDLE parent = gImageHandle;
  EFI_STATUS code = EFI_SUCCESS;
  const EFI_STATUS status = BoundShell->Execute(&parent, line, nullptr, &code);
  CHAR16 text[LINE_CHARS];
  FormatWide(text, sizeof(text), u"execute: %r, result: %r", status, code);
  PrintLine(text);
  return SHELL_SUCCESS;
}

SHELL_STATUS Key(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  UINTN index = 0;
  EFI_INPUT_KEY key{};
  if (EFI_ERROR(gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &index)) ||
      EFI_ERROR(gST->ConIn->ReadKeyStroke(gST->ConIn, &key)))
    return SHELL_DEVICE_ERROR;
  CHAR16 text[LINE_CHARS];
  if (key.UnicodeChar != 0 && key.UnicodeChar < 0x20)
    FormatWide(text, sizeof(text), u"key ^%c", static_cast<CHAR16>(key.UnicodeChar + 0x40));
  else
    FormatWide(text, sizeof(text), u"key %c", key.UnicodeChar);
  PrintLine(text);
  return SHELL_SUCCESS;
}

struct TEST_COMMAND {
  const CHAR16* Name;
  COMMAND_HANDLER Handler;
};
constexpr TEST_COMMAND TEST_COMMANDS[] = {
    {u"say", Say}, {u"words", Words}, {u"upper", Upper}, {u"give", Give},
    {u"execute", ExecuteWords}, {u"key", Key}};

}  // namespace

EFI_STATUS TestCommandsOnLoad(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  for (const TEST_COMMAND& command : TEST_COMMANDS) {
    EFI_STATUS status =
        RegisterCommand(command.Name, command.Handler, nullptr, 0, u"", TRUE, nullptr, 0);
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}

EFI_STATUS TestCommandsOnUnload(EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_SUCCESS; }

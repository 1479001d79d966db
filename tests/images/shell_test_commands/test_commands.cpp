// Commands for driving the shell's runner in scenarios:
//   say WORD...   prints its words, one blank between them, and a line end
//   words WORD... prints each word it was given (the command word too) as "[n] word"
//   upper         prints its standard input (UCS-2 text) in capitals
//   give N        returns SHELL_STATUS N (decimal), which the runner stores in "Lasterror"
//   execute WORD... runs its words as one line in a nested shell through the shell protocol's
//                 Execute and prints the call's status and the nested shell's result
//   key           waits for a key, takes it and prints it as "key X" (a control character as
//                 "key ^X"), so a scenario can let a script run one step per key typed
//   ask KIND [PROMPT...] asks a question of KIND (yes-no, yes-no-cancel, free-text,
//                 quit-continue, yes-no-all-cancel, enter, any-key, or a number) with the prompt
//                 words, and prints the status and the answer: its name, the typed text (a
//                 character below a blank as <XX>), or "none"
//   inscript WORD... runs its words as one line of a running script (a record on the script
//                 stack, as the interpreter keeps one) and, as the interpreter would, ends the
//                 script when the line asked for that, printing "script ended"; the line's
//                 "Lasterror" is printed first
//   fakemtc WHAT  makes the boot service GetNextMonotonicCount fail from now on with WHAT
//                 (device-error, security-violation, not-ready), or give the count WHAT (a
//                 number, hexadecimal with "0x") and one more at each call; "off" gives the
//                 firmware's own service back
//   brokenkeys WORD... runs its words as one line while every key read of the console input
//                 fails with EFI_DEVICE_ERROR (the key is taken and lost), as a failing keyboard
//                 or an input at its end would
//   complain [-c] WORD... writes its words and a line end to its standard error stream, or with
//                 -c to the system table's StdErr, as a tool that reports an error would
//   count N [-b]  prints "row 1" to "row N", a line each, with page breaks on when -b is given
//                 (as a command's -b turns them on); it stops at the first line that cannot be
//                 written and ends with SHELL_ABORTED, so a 'Q' at a page end ends it
//   helppages     checks what help prints for every registered command against its page
//                 (help_pages.h)
#include "tests/images/shell_test_commands/test_commands.h"

#include "Application/Shell/runner/command_runner.h"
#include "kit/memory/pool.h"
#include "kit/platform_globals.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/command_registry.h"
#include "support/command_registry/script_stack.h"
#include "support/command_registry/shell_state.h"
#include "support/shell_layer/bound_protocols.h"
#include "support/shell_layer/library_binding.h"
#include "support/shell_layer/number_parsing.h"
#include "support/shell_layer/prompts.h"
#include "support/shell_layer/shell_services.h"
#include "support/shell_layer/standard_output.h"
#include "tests/images/shell_test_commands/help_pages.h"
#include "uefi/protocol/shell.h"
#include "uefi/protocol/shell_parameters.h"
#include "uefi/protocol/simple_text_input.h"
#include "uefi/protocol/simple_text_output.h"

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
  if (BoundParameters->Argc != 2 ||
      EFI_ERROR(TextToU64(BoundParameters->Argv[1], &value, FALSE, TRUE)))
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

// The words from Argv[First] on, one blank between them, into Line.
VOID JoinWords(CHAR16* Line, UINTN Size, UINTN First) {
  Line[0] = 0;
  for (UINTN i = First; i < BoundParameters->Argc; ++i) {
    const UINTN used = WideLength(Line);
    if (i > First)
      FormatWide(Line + used, Size - used * sizeof(CHAR16), u" %s", BoundParameters->Argv[i]);
    else
      FormatWide(Line + used, Size - used * sizeof(CHAR16), u"%s", BoundParameters->Argv[i]);
  }
}

struct ASK_KIND_NAME {
  const CHAR16* Name;
  ASK_KIND Kind;
};
constexpr ASK_KIND_NAME ASK_KIND_NAMES[] = {
    {u"yes-no", ASK_YES_NO},
    {u"yes-no-cancel", ASK_YES_NO_CANCEL},
    {u"free-text", ASK_FREE_TEXT},
    {u"quit-continue", ASK_QUIT_CONTINUE},
    {u"yes-no-all-cancel", ASK_YES_NO_ALL_CANCEL},
    {u"enter", ASK_ENTER},
    {u"any-key", ASK_ANY_KEY},
};
constexpr const CHAR16* ANSWER_NAMES[] = {u"ANSWER_YES",    u"ANSWER_NO",       u"ANSWER_CANCEL",
                                          u"ANSWER_QUIT",   u"ANSWER_CONTINUE", u"ANSWER_ALL",
                                          u"ANSWER_PENDING"};

BOOLEAN KindFromWord(const CHAR16* Word, ASK_KIND* Kind) {
  for (const ASK_KIND_NAME& row : ASK_KIND_NAMES) {
    if (WideCompare(row.Name, Word) == 0) {
      *Kind = row.Kind;
      return TRUE;
    }
  }
  UINT64 value = 0;
  if (EFI_ERROR(TextToU64(Word, &value, FALSE, TRUE))) return FALSE;
  *Kind = static_cast<ASK_KIND>(value);
  return TRUE;
}

// The typed text with every character below a blank written as <XX>, so a backspace shows.
VOID PrintTypedText(const CHAR16* Text) {
  CHAR16 line[LINE_CHARS] = u"text: [";
  for (const CHAR16* at = Text; *at != 0; ++at) {
    const UINTN used = WideLength(line);
    if (*at < u' ')
      FormatWide(line + used, sizeof(line) - used * sizeof(CHAR16), u"<%02x>", *at);
    else
      FormatWide(line + used, sizeof(line) - used * sizeof(CHAR16), u"%c", *at);
  }
  const UINTN used = WideLength(line);
  FormatWide(line + used, sizeof(line) - used * sizeof(CHAR16), u"]");
  PrintLine(line);
}

SHELL_STATUS Ask(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  ASK_KIND kind = ASK_YES_NO;
  if (BoundParameters->Argc < 2 || !KindFromWord(BoundParameters->Argv[1], &kind))
    return SHELL_INVALID_PARAMETER;
  CHAR16 prompt[LINE_CHARS];
  JoinWords(prompt, sizeof(prompt), 2);
  VOID* answer = reinterpret_cast<VOID*>(1);  // the question must write the slot either way
  const EFI_STATUS status = AskUser(kind, BoundParameters->Argc > 2 ? prompt : nullptr, &answer);
  CHAR16 line[LINE_CHARS];
  FormatWide(line, sizeof(line), u"status: %r", status);
  PrintLine(line);
  if (answer == nullptr) {
    PrintLine(u"answer: none");
  } else if (kind == ASK_FREE_TEXT) {
    PrintTypedText(static_cast<const CHAR16*>(answer));
  } else {
    const UINT32 value = *static_cast<const UINT32*>(answer);
    FormatWide(line, sizeof(line), u"answer: %s",
               value <= ANSWER_PENDING ? ANSWER_NAMES[value] : u"(out of range)");
    PrintLine(line);
  }
  if (answer != reinterpret_cast<VOID*>(1)) PoolFree(answer);
  return SHELL_SUCCESS;
}

SHELL_STATUS InScript(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  auto* script = static_cast<SCRIPT_RECORD*>(PoolAllocateZeroed(sizeof(SCRIPT_RECORD)));
  if (script == nullptr) return SHELL_OUT_OF_RESOURCES;
  script->ScriptName = WideDuplicate(u"inscript.nsh");
  InitializeListHead(&script->Lines);
  InitializeListHead(&script->Variables);
  script->CurrentLine = &script->Lines;
  if (PushOrPopScript(script) == nullptr) {
    FreeScriptRecord(script);
    return SHELL_OUT_OF_RESOURCES;
  }
  CHAR16 line[LINE_CHARS];
  JoinWords(line, sizeof(line), 1);
  RunOneLine(line);
  // The outer command's own status replaces "Lasterror" once it returns, so the line's is shown.
  const CHAR16* last_error = BoundShell->GetEnv(u"Lasterror");
  CHAR16 text[LINE_CHARS];
  FormatWide(text, sizeof(text), u"lasterror: %s", last_error);
  PrintLine(text);
  if (ExitRequested() && ExitScriptOnly()) {
    ToggleExitRequest(FALSE, 0);
    PrintLine(u"script ended");
  }
  PushOrPopScript(nullptr);
  return SHELL_SUCCESS;
}

struct STATUS_NAME {
  const CHAR16* Name;
  EFI_STATUS Status;
};
constexpr STATUS_NAME FAILURE_NAMES[] = {
    {u"device-error", EFI_DEVICE_ERROR},
    {u"security-violation", EFI_SECURITY_VIOLATION},
    {u"not-ready", EFI_NOT_READY},
};

EFI_GET_NEXT_MONOTONIC_COUNT FirmwareMonotonicCount = nullptr;
EFI_STATUS FakeCountStatus = EFI_SUCCESS;
UINT64 FakeCount = 0;

EFI_STATUS EFIAPI FakeMonotonicCount(UINT64* Count) {
  if (EFI_ERROR(FakeCountStatus)) return FakeCountStatus;
  *Count = FakeCount++;
  return EFI_SUCCESS;
}

SHELL_STATUS FakeMonotonicCountCommand(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  if (BoundParameters->Argc != 2) return SHELL_INVALID_PARAMETER;
  const CHAR16* word = BoundParameters->Argv[1];
  if (FirmwareMonotonicCount == nullptr) FirmwareMonotonicCount = gBS->GetNextMonotonicCount;
  if (WideCompare(word, u"off") == 0) {
    gBS->GetNextMonotonicCount = FirmwareMonotonicCount;
    return SHELL_SUCCESS;
  }
  FakeCountStatus = EFI_INVALID_PARAMETER;
  for (const STATUS_NAME& row : FAILURE_NAMES)
    if (WideCompare(word, row.Name) == 0) FakeCountStatus = row.Status;
  if (FakeCountStatus == EFI_INVALID_PARAMETER) {
    if (EFI_ERROR(TextToU64(word, &FakeCount, FALSE, TRUE))) return SHELL_INVALID_PARAMETER;
    FakeCountStatus = EFI_SUCCESS;
  }
  gBS->GetNextMonotonicCount = FakeMonotonicCount;
  return SHELL_SUCCESS;
}

EFI_INPUT_READ_KEY FirmwareReadKeyStroke = nullptr;

EFI_STATUS EFIAPI FailingReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* Key) {
  FirmwareReadKeyStroke(This, Key);
  return EFI_DEVICE_ERROR;
}

SHELL_STATUS BrokenKeys(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  CHAR16 line[LINE_CHARS];
  JoinWords(line, sizeof(line), 1);
  FirmwareReadKeyStroke = gST->ConIn->ReadKeyStroke;
  gST->ConIn->ReadKeyStroke = FailingReadKeyStroke;
  RunOneLine(line);
  gST->ConIn->ReadKeyStroke = FirmwareReadKeyStroke;
  return SHELL_SUCCESS;
}

SHELL_STATUS Count(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  UINT64 rows = 0;
  if (BoundParameters->Argc < 2 ||
      EFI_ERROR(TextToU64(BoundParameters->Argv[1], &rows, FALSE, TRUE)))
    return SHELL_INVALID_PARAMETER;
  if (BoundParameters->Argc > 2 && WideCompare(BoundParameters->Argv[2], u"-b") == 0)
    SwitchPageBreak(TRUE);
  for (UINT64 i = 1; i <= rows; ++i) {
    CHAR16 line[LINE_CHARS];
    FormatWide(line, sizeof(line), u"row %Ld\r\n", i);
    if (EFI_ERROR(WriteToStandardOutput(line))) return SHELL_ABORTED;
  }
  return SHELL_SUCCESS;
}

struct TEST_COMMAND {
  const CHAR16* Name;
  COMMAND_HANDLER Handler;
};
SHELL_STATUS Complain(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EnsureShellProtocols();
  const BOOLEAN console =
      BoundParameters->Argc > 1 && WideCompare(BoundParameters->Argv[1], u"-c") == 0;
  CHAR16 line[LINE_CHARS];
  JoinWords(line, sizeof(line), console ? 2 : 1);
  WideAppend(line, u"\r\n");
  if (console) {
    gST->StdErr->OutputString(gST->StdErr, line);
  } else {
    UINTN size = WideLength(line) * sizeof(CHAR16);
    BoundShell->WriteFile(BoundParameters->StdErr, &size, line);
  }
  return SHELL_SUCCESS;
}

constexpr TEST_COMMAND TEST_COMMANDS[] = {{u"say", Say},
                                          {u"words", Words},
                                          {u"upper", Upper},
                                          {u"give", Give},
                                          {u"execute", ExecuteWords},
                                          {u"ask", Ask},
                                          {u"inscript", InScript},
                                          {u"fakemtc", FakeMonotonicCountCommand},
                                          {u"brokenkeys", BrokenKeys},
                                          {u"key", Key},
                                          {u"count", Count},
                                          {u"complain", Complain},
                                          {u"helppages", HelpPages}};

// The test set's profile, so that the test build's "profiles" reads ";Debug1;" and a script can
// test `if profile(...)` against it.
constexpr const CHAR16* TEST_PROFILE = u"Debug1";

}  // namespace

EFI_STATUS TestCommandsOnLoad(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  for (const TEST_COMMAND& command : TEST_COMMANDS) {
    EFI_STATUS status =
        RegisterCommand(command.Name, command.Handler, nullptr, 0, TEST_PROFILE, TRUE, nullptr, 0);
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}

// The firmware outlives the image, so a service the image replaced goes back.
EFI_STATUS TestCommandsOnUnload(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  if (FirmwareMonotonicCount != nullptr) gBS->GetNextMonotonicCount = FirmwareMonotonicCount;
  return EFI_SUCCESS;
}

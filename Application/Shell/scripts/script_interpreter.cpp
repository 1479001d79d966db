#include "Application/Shell/scripts/script_interpreter.h"

#include "Application/Shell/environment/shell_variables.h"
#include "Application/Shell/protocol/shell_protocol.h"
#include "Application/Shell/runner/command_runner.h"
#include "Application/Shell/scripts/script_file_lines.h"
#include "Application/Shell/scripts/script_line_text.h"
#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/session/shell_strings.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/script_stack.h"
#include "support/command_registry/shell_state.h"
#include "support/shell_layer/build_settings.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/path_services.h"

namespace {

constexpr UINTN LINE_BUFFER_BYTES = SHELL_BUILD_SETTINGS::SCRATCH_BUFFER_BYTES;
static_assert(LINE_BUFFER_BYTES / sizeof(CHAR16) == SCRIPT_LINE_CHARS);
constexpr UINTN EXIT_CODE_TEXT_BYTES = 200;
constexpr CHAR16 AT_SIGN = u'@';
constexpr CHAR16 LABEL_MARK = u':';

// A script that starts itself, directly or through others, would otherwise nest until the
// stack or the pool runs out. Each level holds two line buffers, its file's lines and a share
// of the firmware's stack, of which an application is promised only 128 KiB; real scripts nest
// a handful deep.
constexpr UINTN SCRIPT_NESTING_LIMIT = 32;

// How many interpreters run, the outermost one first; the script stack's depth.
UINTN RunningScripts = 0;

// Set when every running script must end, not only the innermost (Ctrl+C, or scripts nested
// too deeply); each interpreter leaves after its current line, and the outermost clears it and
// leaves EndingStatus as the result a nested shell's caller learns.
BOOLEAN EndingAllScripts = FALSE;
SHELL_STATUS EndingStatus = SHELL_SUCCESS;

SCRIPT_LINE* LineOf(LIST_ENTRY* Link) {
  return RecordFromLink<SCRIPT_LINE, &SCRIPT_LINE::Link>(Link);
}

// The number of the running script's current line, for messages; 0 without one.
UINT32 CurrentLineNumber() {
  const SCRIPT_RECORD* script = GetCurrentScript();
  if (script == nullptr || script->CurrentLine == nullptr || script->CurrentLine == &script->Lines)
    return 0;
  return static_cast<UINT32>(LineOf(script->CurrentLine)->LineNumber);
}

// Makes every running script end, with Status as what the nested shell's caller learns.
VOID EndAllScripts(SHELL_STATUS Status) {
  EndingAllScripts = TRUE;
  EndingStatus = Status;
}

// Ctrl+C, tested (and so taken) before each line: the break event, or the key's own mark when
// a command of the script polled the event and took it.
BOOLEAN BreakRequested() {
  EFI_EVENT event = ShellProtocolInstance.ExecutionBreak;
  const BOOLEAN signalled = event != nullptr && gBS->CheckEvent(event) == EFI_SUCCESS;
  const BOOLEAN pressed = ShellAppState.BreakPressed;
  ShellAppState.BreakPressed = FALSE;
  return signalled || pressed;
}

// The record of a script about to start: its name, a copy of every word of the line that
// started it (from the shell's parameters record, the script's word first) and no lines yet.
// All the words are kept, not only the ten that "%0" to "%9" reach, so that `shift` brings
// the eleventh into "%9". NULL when memory runs out.
SCRIPT_RECORD* NewScriptRecord(const CHAR16* Name) {
  auto* script = static_cast<SCRIPT_RECORD*>(PoolAllocateZeroed(sizeof(SCRIPT_RECORD)));
  if (script == nullptr) return nullptr;
  InitializeListHead(&script->Lines);
  InitializeListHead(&script->Variables);
  script->CurrentLine = &script->Lines;
  script->ScriptName = WideDuplicate(Name);
  const EFI_SHELL_PARAMETERS_PROTOCOL* parameters = ShellAppState.Parameters;
  const UINTN argc = parameters != nullptr ? parameters->Argc : 0;
  BOOLEAN complete = script->ScriptName != nullptr;
  if (complete && argc != 0) {
    script->ScriptArgv = static_cast<CHAR16**>(PoolAllocateZeroed(argc * sizeof(CHAR16*)));
    complete = script->ScriptArgv != nullptr;
    for (UINTN i = 0; complete && i < argc; ++i) {
      script->ScriptArgv[i] =
          WideDuplicate(parameters->Argv[i] != nullptr ? parameters->Argv[i] : u"");
      complete = script->ScriptArgv[i] != nullptr;
    }
    if (script->ScriptArgv != nullptr) script->ScriptArgc = argc;
  }
  if (!complete) {
    FreeScriptRecord(script);
    return nullptr;
  }
  return script;
}

// ---- Running --------------------------------------------------------------------------------

VOID EchoLine(const CHAR16* Line) {
  PoolHolder<CHAR16> cwd(CopyShellVariable(u"cwd"));
  if (cwd && WideLength(cwd.Get()) > 1)
    PrintHiiMessage(-1, -1, nullptr, STR_SHELL_PROMPT_WITH_DIRECTORY, ShellAppState.StringPackage,
                    static_cast<const CHAR16*>(cwd.Get()));
  else
    PrintHiiMessage(-1, -1, nullptr, STR_SHELL_PROMPT, ShellAppState.StringPackage);
  PrintFormatAt(-1, -1, u"%s\r\n", Line);
}

// An at sign runs the rest without echo. Echo comes back afterwards unless the line set it
// itself, so "@echo -off" leaves it off.
EFI_STATUS RunQuietly(const CHAR16* Line) {
  const BOOLEAN saved = GetEchoState();
  SetEchoState(FALSE);
  const UINT64 changes = EchoStateChanges();
  const EFI_STATUS status = RunOneLine(Line);
  if (EchoStateChanges() == changes) SetEchoState(saved);
  return status;
}

// Reports a line that does not fit the line buffers; the script ends there. Cut short, the line
// could act on another target than the one written (a parent folder of a long path).
VOID RefuseLongLine(const SCRIPT_RECORD* Script, const SCRIPT_LINE* Line) {
  PrintHiiMessage(-1, -1, nullptr, STR_SHELL_SCRIPT_LINE_TOO_LONG, ShellAppState.StringPackage,
                  static_cast<const CHAR16*>(Script->ScriptName),
                  static_cast<UINT32>(Line->LineNumber));
  ShellAppState.LastShellStatus = SHELL_BUFFER_TOO_SMALL;
}

// What a line left behind that ends the script: TRUE to end it.
BOOLEAN LineEndsScript(EFI_STATUS Status) {
  if (ExitRequested() && ExitScriptOnly()) {
    CHAR16 code[EXIT_CODE_TEXT_BYTES / sizeof(CHAR16)];
    FormatWide(code, sizeof(code), u"0x%Lx", GetExitCode());
    StoreEnvVariable(u"DebugLasterror", code, TRUE);
    StoreEnvVariable(u"Lasterror", code, TRUE);
    ToggleExitRequest(FALSE, 0);
    return TRUE;
  }
  return EFI_ERROR(Status) || ExitRequested() || EndingAllScripts;
}

// Runs the lines of Script, on top of the script stack, from the first to the last or until a
// line ends it. Work and Text are the two line buffers.
VOID RunScriptLines(SCRIPT_RECORD* Script, CHAR16* Work, CHAR16* Text) {
  Script->CurrentLine = GetFirstNode(&Script->Lines);
  while (Script->CurrentLine != &Script->Lines) {
    if (EndingAllScripts) return;
    if (BreakRequested()) {
      EndAllScripts(SHELL_ABORTED);
      return;
    }
    LIST_ENTRY* current = Script->CurrentLine;
    const SCRIPT_LINE* line = LineOf(current);
    if (WideLength(line->Text) >= SCRIPT_LINE_CHARS) {
      RefuseLongLine(Script, line);
      return;
    }
    WideCopy(Work, line->Text);
    StripScriptComment(Work);

    EFI_STATUS status = EFI_SUCCESS;
    if (Work[0] != 0) {
      if (EFI_ERROR(FillPositionalArguments(Work, Script->ScriptArgv, Script->ScriptArgc, Text,
                                            SCRIPT_LINE_CHARS))) {
        RefuseLongLine(Script, line);
        return;
      }
      const CHAR16* start = SkipLineIndent(Text);
      if (*start == AT_SIGN) {
        status = RunQuietly(start + 1);
      } else if (*start != LABEL_MARK && *start != 0) {
        if (GetEchoState()) EchoLine(Text);
        status = RunOneLine(start);
      }
    }
    if (LineEndsScript(status)) return;

    // A flow command that chose the next line has set it; otherwise the next line is reached
    // in sequence, which a `for` line must know to start its loop afresh.
    if (Script->CurrentLine == current) {
      Script->CurrentLine = GetNextNode(&Script->Lines, current);
      if (Script->CurrentLine != &Script->Lines) LineOf(Script->CurrentLine)->ResetLoop = TRUE;
    }
  }
}

}  // namespace

EFI_STATUS InterpretScript(SHELL_FILE_HANDLE File, const CHAR16* Name) {
  if (File == nullptr || Name == nullptr) return EFI_INVALID_PARAMETER;
  if (RunningScripts >= SCRIPT_NESTING_LIMIT) {
    PrintHiiMessage(-1, -1, nullptr, STR_SHELL_SCRIPTS_NESTED_TOO_DEEPLY,
                    ShellAppState.StringPackage, Name, CurrentLineNumber());
    EndAllScripts(SHELL_OUT_OF_RESOURCES);
    return EFI_OUT_OF_RESOURCES;
  }
  const BOOLEAN echo_at_start = GetEchoState();

  SCRIPT_RECORD* script = NewScriptRecord(Name);
  if (script == nullptr) return EFI_OUT_OF_RESOURCES;
  UINT64 bad_line = 0;
  const EFI_STATUS read = ReadScriptLines(File, script, &bad_line);
  const BOOLEAN refused = read == EFI_LOAD_ERROR || read == EFI_DEVICE_ERROR;
  if (refused) {
    PrintHiiMessage(-1, -1, nullptr,
                    read == EFI_LOAD_ERROR ? STR_SHELL_SCRIPT_NOT_TEXT : STR_SHELL_SCRIPT_NOT_READ,
                    ShellAppState.StringPackage, Name, static_cast<UINT32>(bad_line));
    ShellAppState.LastShellStatus = read == EFI_LOAD_ERROR ? SHELL_LOAD_ERROR : SHELL_DEVICE_ERROR;
  }
  if (EFI_ERROR(read)) {
    FreeScriptRecord(script);
    return refused ? EFI_SUCCESS : read;
  }
  if (PushOrPopScript(script) == nullptr) {
    FreeScriptRecord(script);
    return EFI_OUT_OF_RESOURCES;
  }
  PoolHolder<CHAR16> work(static_cast<CHAR16*>(PoolAllocateZeroed(LINE_BUFFER_BYTES)));
  PoolHolder<CHAR16> text(static_cast<CHAR16*>(PoolAllocateZeroed(LINE_BUFFER_BYTES)));
  if (!work || !text) {
    PushOrPopScript(nullptr);
    return EFI_OUT_OF_RESOURCES;
  }

  ++RunningScripts;
  RunScriptLines(script, work.Get(), text.Get());
  --RunningScripts;

  PushOrPopScript(nullptr);
  if (GetCurrentScript() == nullptr) {
    SetEchoState(echo_at_start);
    if (EndingAllScripts) ShellAppState.LastShellStatus = EndingStatus;
    EndingAllScripts = FALSE;
  }
  return EFI_SUCCESS;
}

EFI_STATUS InterpretScriptAtPath(const CHAR16* Path) {
  if (Path == nullptr || EFI_ERROR(CheckPathIsFile(Path))) return EFI_INVALID_PARAMETER;
  SHELL_FILE_HANDLE file = nullptr;
  EFI_STATUS status = OpenFileAtPath(Path, &file, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(status)) return status;
  status = InterpretScript(file, Path);
  CloseFileHandle(&file);
  return status;
}

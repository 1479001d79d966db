#include "Application/Shell/runner/command_runner.h"

#include "Application/Shell/runner/image_start.h"
#include "Application/Shell/runner/line_nesting.h"
#include "Application/Shell/runner/redirection.h"
#include "Application/Shell/scripts/script_interpreter.h"
#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/runner/shell_parameters.h"
#include "Application/Shell/protocol/shell_protocol.h"
#include "Application/Shell/session/shell_strings.h"
#include "Application/Shell/environment/shell_variables.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/print/format.h"
#include "kit/string/wide_string.h"
#include "support/command_registry/command_registry.h"
#include "support/command_registry/script_stack.h"
#include "support/command_registry/shell_state.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/path_services.h"

namespace {

constexpr CHAR16 BLANK = u' ';
constexpr const CHAR16* IMAGE_AND_SCRIPT_EXTENSIONS = u".NSH;.EFI";
constexpr const CHAR16* SCRIPT_SUFFIX = u".NSH";
constexpr UINTN SCRIPT_SUFFIX_LENGTH = 4;

// Inside a line a tab is text and separates nothing, but at its ends it is indentation, as in
// a tab-indented script, so it goes there like a blank.
BOOLEAN IsLineEdgeSpace(CHAR16 Character) { return Character == BLANK || Character == u'\t'; }

// Removes blanks and tabs at both ends, in place.
VOID TrimBlanks(CHAR16* Text) {
  UINTN length = WideLength(Text);
  while (length > 0 && IsLineEdgeSpace(Text[length - 1])) Text[--length] = 0;
  UINTN start = 0;
  while (IsLineEdgeSpace(Text[start])) ++start;
  if (start != 0) WideCopy(Text, Text + start);
}

const CHAR16* FindBlank(const CHAR16* Text) {
  for (; *Text != 0; ++Text)
    if (*Text == BLANK) return Text;
  return nullptr;
}

// Gives the first word of *Line (a pool text) to an alias when that word is no registered
// command, so a command's name is never replaced; *Line is then a new text. An alias is applied
// once: its text is not looked up again. FALSE when memory runs out (*Line unchanged).
BOOLEAN ApplyAliasToLine(CHAR16** Line) {
  CHAR16* const blank = const_cast<CHAR16*>(FindBlank(*Line));
  // The word is looked up in place, cut off for the moment at its blank: most lines name a
  // registered command and need no copy.
  if (blank != nullptr) *blank = 0;
  const BOOLEAN registered = IsRegisteredCommand(*Line);
  PoolHolder<CHAR16> word(registered ? nullptr : WideDuplicate(*Line));
  if (blank != nullptr) *blank = BLANK;
  if (registered) return TRUE;
  if (!word || EFI_ERROR(ApplyAliasToFirstWord(word.InOut()))) return FALSE;
  const CHAR16* rest = blank != nullptr ? blank : u"";
  const UINTN length = WideLength(word.Get()) + WideLength(rest);
  auto* line = static_cast<CHAR16*>(PoolAllocate((length + 1) * sizeof(CHAR16)));
  if (line == nullptr) return FALSE;
  WideCopy(line, word.Get());
  WideAppend(line, rest);
  PoolFree(*Line);
  *Line = line;
  return TRUE;
}

// "-?" anywhere (the first argument that begins so), or "?" as the command word, asks for the
// command's help. As the command word it becomes "help" and the other words stay: they are
// help's own. After the command word the line becomes "help" and the command word alone: the
// other words were meant for the command, and help would refuse them as its own ("cp -r -?"
// would fail on "-r"), so "cmd ... -? ..." shows the same page as "help cmd". The words share
// the vector's block, which is freed whole; the vector keeps a NULL after its last word.
EFI_STATUS TurnIntoHelpRequest(EFI_SHELL_PARAMETERS_PROTOCOL* Parameters) {
  CHAR16** argv = Parameters->Argv;
  const UINTN argc = Parameters->Argc;
  UINTN found = argc;
  for (UINTN i = 0; i < argc && found == argc; ++i) {
    if (WideCompareN(argv[i], u"-?", 2) == 0 || (i == 0 && WideCompare(argv[0], u"?") == 0))
      found = i;
  }
  if (found == argc) return EFI_SUCCESS;
  // The word that comes in lives outside the block; set again each time in case a command
  // wrote into its first word.
  static CHAR16 help[sizeof(u"help") / sizeof(CHAR16)];
  WideCopy(help, u"help");
  if (found != 0) {
    argv[1] = argv[0];
    argv[2] = nullptr;
    Parameters->Argc = 2;
  }
  argv[0] = help;
  return EFI_SUCCESS;
}

VOID StoreStatusText(const CHAR16* Name, UINT32 ShellStatus) {
  // "0x%08x", written out by hand: it runs after every line of every script.
  constexpr const CHAR16* DIGITS = u"0123456789ABCDEF";
  CHAR16 text[] = u"0x00000000";
  for (UINTN digit = 0; digit < 8; ++digit)
    text[9 - digit] = DIGITS[(ShellStatus >> (4 * digit)) & 0xF];
  StoreEnvVariable(Name, text, TRUE);
}

// An image's status as a shell status: its code without the error bit, so EFI_NOT_FOUND gives
// 14 on either width.
UINT32 ShellStatusOfImage(EFI_STATUS Status) {
  return static_cast<UINT32>(Status & ~EFI_ERROR_BIT);
}

EFI_STATUS RunCommandWord(EFI_SHELL_PARAMETERS_PROTOCOL* Parameters) {
  const CHAR16* command = Parameters->Argv[0];
  UINT32 shell_status = SHELL_SUCCESS;
  BOOLEAN may_set_last_error = FALSE;
  EFI_STATUS status = RunRegisteredCommand(command, &shell_status, &may_set_last_error);
  ShellAppState.LastShellStatus = shell_status;
  StoreStatusText(u"DebugLasterror", shell_status);
  if (may_set_last_error) StoreStatusText(u"Lasterror", shell_status);
  if (ExitRequested()) return static_cast<EFI_STATUS>(shell_status);
  if (shell_status != SHELL_SUCCESS && IsFlowKeyword(command)) return EFI_ABORTED;
  return status;
}

BOOLEAN HasScriptSuffix(const CHAR16* Path) {
  const UINTN length = WideLength(Path);
  return length > SCRIPT_SUFFIX_LENGTH &&
         EqualNoCase(Path + length - SCRIPT_SUFFIX_LENGTH, SCRIPT_SUFFIX);
}

// A word that is no registered command: a file named with its mapping, or one found along the
// search path with or without an extension. An image sets "Lasterror" as a command does, so a
// script can see a failing tool (one that would not even load included); a script sets
// neither variable.
EFI_STATUS RunFileWord(const CHAR16* Word, const CHAR16* Line) {
  PoolHolder<CHAR16> path;
  if (WideFind(Word, u":") != nullptr && !EFI_ERROR(CheckPathIsFile(Word)))
    path.Reset(WideDuplicate(Word));
  else
    path.Reset(SearchFileWithExtensions(Word, IMAGE_AND_SCRIPT_EXTENSIONS));
  if (!path || !EFI_ERROR(CheckPathIsDirectory(path.Get()))) {
    PrintHiiMessage(-1, -1, nullptr, STR_SHELL_NOT_RECOGNIZED, ShellAppState.StringPackage, Word);
    return EFI_SUCCESS;
  }
  if (HasScriptSuffix(path.Get())) return InterpretScriptAtPath(path.Get());
  PoolHolder<EFI_DEVICE_PATH_PROTOCOL> image(
      ShellProtocolInstance.GetDevicePathFromFilePath(path.Get()));
  EFI_HANDLE parent = gImageHandle;
  // With the image's own status apart, a failure of the call itself means the image never ran;
  // the user is told, as nothing else would show why the line did nothing. Either way the
  // status reaches "Lasterror", so a script sees a failing image as failing.
  EFI_STATUS image_status = EFI_SUCCESS;
  const EFI_STATUS status =
      image ? StartImageWithArguments(&parent, image.Get(), Line, nullptr, &image_status)
            : EFI_NOT_FOUND;
  const UINT32 shell_status = ShellStatusOfImage(EFI_ERROR(status) ? status : image_status);
  ShellAppState.LastShellStatus = shell_status;
  StoreStatusText(u"DebugLasterror", shell_status);
  StoreStatusText(u"Lasterror", shell_status);
  if (EFI_ERROR(status)) {
    PrintHiiMessage(-1, -1, nullptr, STR_SHELL_IMAGE_NOT_LOADED, ShellAppState.StringPackage,
                    static_cast<const CHAR16*>(path.Get()), status);
    return status;
  }
  return image_status;
}

// Steps of one line once it is expanded and holds no pipe: its redirections and its vector are
// the line's for the time it runs. *Ran tells whether a word ran and *RanFlowKeyword whether it
// was a flow keyword, for the script rule.
EFI_STATUS RunSplitLine(CHAR16* Line, BOOLEAN* Ran, BOOLEAN* RanFlowKeyword) {
  EFI_SHELL_PARAMETERS_PROTOCOL* parameters = ShellAppState.Parameters;
  SHELL_FILE_HANDLE old_stdin, old_stdout, old_stderr;
  SAVED_CONSOLE_FIELDS saved_console;
  EFI_STATUS status =
      SetUpRedirection(parameters, Line, &old_stdin, &old_stdout, &old_stderr, &saved_console);
  if (EFI_ERROR(status)) {
    PrintHiiMessage(-1, -1, nullptr,
                    status == EFI_NOT_FOUND ? STR_SHELL_REDUNDANT_REDIRECTION
                                            : STR_SHELL_REDIRECT_FAILED,
                    ShellAppState.StringPackage);
    return status;
  }
  TrimBlanks(Line);

  CHAR16** saved_argv = nullptr;
  UINTN saved_argc = 0;
  status = SwapInArgv(parameters, Line, &saved_argv, &saved_argc);
  if (!EFI_ERROR(status) && parameters->Argc != 0) {
    status = TurnIntoHelpRequest(parameters);
    if (!EFI_ERROR(status)) {
      status = IsRegisteredCommand(parameters->Argv[0]) ? RunCommandWord(parameters)
                                                        : RunFileWord(parameters->Argv[0], Line);
      *Ran = TRUE;
      *RanFlowKeyword = IsFlowKeyword(parameters->Argv[0]);
    }
  }
  SwapBackArgv(parameters, &saved_argv, &saved_argc);
  UndoRedirection(parameters, &old_stdin, &old_stdout, &old_stderr, &saved_console);
  return status;
}

// The innermost pipe's streams, for a pipe nested in it.
VOID InnermostPipeStreams(SHELL_FILE_HANDLE* Input, SHELL_FILE_HANDLE* Output) {
  const PIPE_NODE* pipe = InnermostPipe();
  *Input = pipe != nullptr ? pipe->Input : nullptr;
  *Output = pipe != nullptr ? pipe->Output : nullptr;
}

BOOLEAN IsMappingChange(const CHAR16* Line) {
  const UINTN length = WideLength(Line);
  return length > 0 && Line[length - 1] == u':' && FindBlank(Line) == nullptr;
}

EFI_STATUS RunLineSteps(const CHAR16* CommandLine) {
  PoolHolder<CHAR16> copy(WideDuplicate(CommandLine));
  if (!copy) return EFI_OUT_OF_RESOURCES;
  TrimBlanks(copy.Get());
  if (copy.Get()[0] == 0) return EFI_SUCCESS;

  if (!ApplyAliasToLine(copy.InOut()) || !ExpandVariablesOf(copy.InOut()))
    return EFI_OUT_OF_RESOURCES;
  PoolHolder<CHAR16> line(copy.Release());
  TrimBlanks(line.Get());
  if (line.Get()[0] == 0) return EFI_SUCCESS;

  EFI_STATUS status;
  BOOLEAN ran = FALSE;
  BOOLEAN ran_flow_keyword = FALSE;
  if (FindPipeBar(line.Get()) != nullptr) {
    SHELL_FILE_HANDLE input, output;
    InnermostPipeStreams(&input, &output);
    status = RunPipeline(line.Get(), input, output);
  } else if (IsMappingChange(line.Get())) {
    status = ShellProtocolInstance.SetCurDir(nullptr, line.Get());
    if (EFI_ERROR(status))
      PrintHiiMessage(-1, -1, nullptr, STR_SHELL_BAD_MAPPING, ShellAppState.StringPackage,
                      line.Get());
    return status;
  } else {
    status = RunSplitLine(line.Get(), &ran, &ran_flow_keyword);
  }

  // Inside a script only a failing flow command, an exit request, or a failure before the line
  // had its words reaches the interpreter.
  if (GetCurrentScript() != nullptr && ran && !ran_flow_keyword) status = EFI_SUCCESS;
  return status;
}

}  // namespace

EFI_STATUS RunOneLine(const CHAR16* CommandLine) {
  if (CommandLine == nullptr || CommandLine[0] == 0) return EFI_SUCCESS;
  // An alias that pipes into itself ("z" for "z|", "|z" or "a|z") would nest lines without end
  // until the stack runs out; firmware gives an image far less stack than a host process has.
  if (!EnterNestedLine()) {
    PrintHiiMessage(-1, -1, nullptr, STR_SHELL_LINES_NESTED_TOO_DEEPLY, ShellAppState.StringPackage,
                    CommandLine);
    return EFI_ABORTED;
  }
  const EFI_STATUS status = RunLineSteps(CommandLine);
  LeaveNestedLine();
  return status;
}

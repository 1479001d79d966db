/*
 * Turns the shell's command line into the shared start options and the startup file, name and
 * arguments, that later code reads. The line is split into words, and the first positional word
 * marks where the options end. The file's text is then taken from the raw line rather than from
 * the split words, while only the words before it are parsed as options. Each parse first clears
 * the results of the previous one, so an early return leaves no stale file, option or delay.
 */
#include "Application/Shell/session/startup_options.h"

#include "Application/Shell/runner/argument_splitting.h"
#include "Application/Shell/session/shell_app_state.h"
#include "Application/Shell/runner/shell_parameters.h"
#include "Application/Shell/session/shell_strings.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/memory/scope_guard.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/message_printing.h"
#include "support/shell_layer/number_parsing.h"

// Row order matters: row i is paired with entry i of StartOptionBits.
const PARAMETER_TABLE_ROW StartOptionTable[] = {
    {u"-nostartup", PARAM_FLAG},   {u"-startup", PARAM_FLAG},     {u"-noconsoleout", PARAM_FLAG},
    {u"-noconsolein", PARAM_FLAG}, {u"-nointerrupt", PARAM_FLAG}, {u"-nomap", PARAM_FLAG},
    {u"-noversion", PARAM_FLAG},   {u"-delay", PARAM_VALUE},      {nullptr, PARAM_END},
};

namespace {

// The bit of each row of StartOptionTable, in its order.
constexpr SHELL_START_OPTIONS StartOptionBits[] = {
    StartOptNoStartup,   StartOptStartup, StartOptNoConsoleOut, StartOptNoConsoleIn,
    StartOptNoInterrupt, StartOptNoMap,   StartOptNoVersion,    StartOptDelay,
};
constexpr UINTN START_OPTION_COUNT = sizeof(StartOptionBits) / sizeof(StartOptionBits[0]);
// The extra one is the end row. This checks the count only, so rows swapped in one array still
// compile and set the wrong bits.
static_assert(sizeof(StartOptionTable) / sizeof(StartOptionTable[0]) == START_OPTION_COUNT + 1,
              "one bit for every option row");

constexpr UINT64 DEFAULT_DELAY_SECONDS = 5;
constexpr CHAR16 BLANK = u' ';

VOID ForgetStartupFile() {
  PoolFree(ShellAppState.StartupFileName);
  PoolFree(ShellAppState.StartupFileArgs);
  ShellAppState.StartupFileName = nullptr;
  ShellAppState.StartupFileArgs = nullptr;
}

// The typed text from Start up to End (NULL: the end of the line), blanks at its end dropped.
CHAR16* CopyTypedWords(const CHAR16* Start, const CHAR16* End) {
  // End is the start of the next word, so the blanks between the two words are counted here and
  // trimmed below.
  UINTN length = End != nullptr ? static_cast<UINTN>(End - Start) : WideLength(Start);
  while (length > 0 && Start[length - 1] == BLANK) --length;
  return WideDuplicateN(Start, length);
}

// The file word and what follows it, as typed. FALSE when memory runs out.
BOOLEAN TakeStartupFile(const CHAR16* Line, UINTN FileIndex) {
  const CHAR16* file = FindTypedArgument(Line, FileIndex);
  const CHAR16* rest = FindTypedArgument(Line, FileIndex + 1);
  if (file == nullptr) return TRUE;
  // For `Shell.efi -nomap x.nsh -r` the index is 2: the name becomes "x.nsh" and the arguments "
  // -r".
  ShellAppState.StartupFileName = CopyTypedWords(file, rest);
  if (ShellAppState.StartupFileName == nullptr) return FALSE;
  if (rest == nullptr) return TRUE;
  PoolHolder<CHAR16> words(CopyTypedWords(rest, nullptr));
  if (!words) return FALSE;
  const UINTN length = 1 + WideLength(words.Get());
  auto* args = static_cast<CHAR16*>(PoolAllocate((length + 1) * sizeof(CHAR16)));
  if (args == nullptr) return FALSE;
  WideCopy(args, u" ");
  WideAppend(args, words.Get());
  ShellAppState.StartupFileArgs = args;
  return TRUE;
}

// "-nointerrupt" wins over "-delay", and a value that does not parse falls back to the default.
UINT64 DelayFrom(const PARAMETER_LIST* Options, SHELL_START_OPTIONS Bits) {
  if ((Bits & StartOptNoInterrupt) != 0) return 0;
  if ((Bits & StartOptDelay) == 0) return DEFAULT_DELAY_SECONDS;
  const CHAR16* value = GetParameterValue(Options, u"-delay");
  if (value != nullptr && value[0] == u':') ++value;
  UINT64 seconds = 0;
  if (EFI_ERROR(TextToU64(value, &seconds, FALSE, FALSE))) return DEFAULT_DELAY_SECONDS;
  return seconds;
}

}  // namespace

// With `Shell.efi -delay 3 x.nsh` the 3 is skipped as the value and 3 is returned, the index of
// x.nsh. An option right after "-delay" cancels the wait for a value.
UINTN FindStartupFileIndex(CHAR16* const* Argv, UINTN Argc) {
  BOOLEAN value_expected = FALSE;
  for (UINTN i = 1; i < Argc; ++i) {
    PARAMETER_KIND kind;
    if (MatchParameterName(Argv[i], StartOptionTable, &kind)) {
      value_expected = kind == PARAM_VALUE;
    } else if (LooksLikeFlag(Argv[i], FALSE)) {
      // An option the table does not name: still one of the shell's words, reported by the parse.
      value_expected = FALSE;
    } else if (value_expected) {
      value_expected = FALSE;
    } else {
      return i;
    }
  }
  return Argc;
}

EFI_STATUS ParseStartupCommandLine(const CHAR16* Line) {
  ForgetStartupFile();
  SetStartOptions(0);
  ShellAppState.StartupDelaySeconds = 0;

  CHAR16** argv = nullptr;
  UINTN argc = 0;
  EFI_STATUS status = SplitIntoArgv(Line, &argv, &argc);
  if (EFI_ERROR(status)) return status;
  ScopeGuard free_argv{[argv, argc] { FreeArgv(argv, argc); }};
  const UINTN file_index = FindStartupFileIndex(argv, argc);
  // An empty first positional word, such as a quoted nothing, still ends the options but names no
  // file.
  if (file_index < argc && argv[file_index][0] != 0 && !TakeStartupFile(Line, file_index)) {
    // The name may already be stored when copying the arguments fails.
    ForgetStartupFile();
    return EFI_OUT_OF_RESOURCES;
  }

  PARAMETER_LIST* options = nullptr;
  CHAR16* problem = nullptr;
  // Passing file_index as the word count hides the file and its words from the parser.
  status =
      ParseArgumentVector(StartOptionTable, &options, &problem, FALSE, argv, file_index, FALSE);
  if (status == EFI_VOLUME_CORRUPTED) {
    PrintHiiMessage(-1, -1, nullptr, STR_SHELL_BAD_START_OPTION, ShellAppState.StringPackage,
                    problem);
    PoolFree(problem);
    return EFI_INVALID_PARAMETER;
  }
  if (EFI_ERROR(status)) {
    ForgetStartupFile();
    return status;
  }

  SHELL_START_OPTIONS bits = 0;
  for (UINTN i = 0; i < START_OPTION_COUNT; ++i)
    if (HasParameterFlag(options, StartOptionTable[i].Name)) bits |= StartOptionBits[i];
  SetStartOptions(bits);
  // Must come before the list is freed, since the delay's text is looked up in it.
  ShellAppState.StartupDelaySeconds = DelayFrom(options, bits);
  FreeParameterList(options);
  return EFI_SUCCESS;
}

EFI_STATUS ParseStartupOptions() { return ParseStartupCommandLine(ShellCommandLineAsTyped()); }

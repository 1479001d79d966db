#include "Application/Shell/runner/redirection.h"

#include "Application/Shell/environment/shell_variable_store.h"
#include "Application/Shell/environment/shell_variables.h"
#include "Application/Shell/protocol/shell_protocol.h"
#include "Application/Shell/runner/command_runner.h"
#include "Application/Shell/runner/redirection_tokens.h"
#include "Application/Shell/streams/file_backed_console.h"
#include "Application/Shell/streams/stream_files.h"
#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/platform_globals.h"
#include "kit/string/wide_string.h"
#include "support/shell_layer/file_services.h"
#include "support/shell_layer/path_services.h"
#include "support/shell_layer/sorting.h"

namespace {

// The output streams in the order their files are opened, and in the order their variables are.
constexpr REDIRECTED_STREAM OUTPUT_FILE_ORDER[] = {REDIRECTED_STDERR, REDIRECTED_STDOUT};
constexpr REDIRECTED_STREAM OUTPUT_VARIABLE_ORDER[] = {REDIRECTED_STDOUT, REDIRECTED_STDERR};

constexpr UINT64 READ_WRITE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
constexpr UINT64 READ_WRITE_CREATE = READ_WRITE | EFI_FILE_MODE_CREATE;
constexpr UINT16 BYTE_ORDER_MARK = 0xFEFF;
constexpr const CHAR16* NUL_FILE_NAME = u"NUL";

BOOLEAN IsNulFile(const CHAR16* Name) { return WideCompare(Name, NUL_FILE_NAME) == 0; }

BOOLEAN SameName(const CHAR16* First, const CHAR16* Second) {
  return First != nullptr && Second != nullptr && CompareTextNoCase(&First, &Second) == 0;
}

// Whether Text holds Part anywhere, ASCII letters compared without regard to case.
BOOLEAN HoldsTextNoCase(const CHAR16* Text, const CHAR16* Part) {
  const UINTN length = WideLength(Part);
  for (; *Text != 0; ++Text)
    if (WideCompareNoCaseN(Text, Part, length) == 0) return TRUE;
  return FALSE;
}

BOOLEAN HoldsAngleBracket(const CHAR16* Text) {
  for (; *Text != 0; ++Text)
    if (*Text == u'<' || *Text == u'>') return TRUE;
  return FALSE;
}

// Whether a redirection has replaced any of the system table's console fields, whose header CRC
// must then be made anew.
BOOLEAN ConsoleFieldsDiffer(const SAVED_CONSOLE_FIELDS& Saved) {
  return gST->ConIn != Saved.ConIn || gST->ConsoleInHandle != Saved.ConsoleInHandle ||
         gST->ConOut != Saved.ConOut || gST->ConsoleOutHandle != Saved.ConsoleOutHandle ||
         gST->StdErr != Saved.StdErr || gST->StandardErrorHandle != Saved.StandardErrorHandle;
}

// An output file target while it is set up: opened first without changing it, truncated and
// marked only once every target is open.
struct OUTPUT_FILE {
  const CHAR16* Name;
  BOOLEAN Append;
  BOOLEAN Unicode;
  BOOLEAN Existed;  // there was a file of the name; one that was not is deleted on failure
  UINT64 Size;      // the size it had
  SHELL_FILE_HANDLE Handle;
};

// Everything a set-up has opened or made, so a failure can take it out again.
struct REDIRECTION_SETUP {
  OUTPUT_FILE Output[REDIRECTED_STREAM_COUNT];  // standard output and error; input unused
  SHELL_FILE_HANDLE Variable[REDIRECTED_STREAM_COUNT];
  SHELL_FILE_HANDLE InputFile;
};

// The refusals that need no file opened.
EFI_STATUS CheckTargets(const REDIRECTION_TARGETS& Targets, const PIPE_NODE* Pipe,
                        const CHAR16* CutLine) {
  const REDIRECTION_TARGET& in = Targets.Stream[REDIRECTED_STDIN];
  const REDIRECTION_TARGET& out = Targets.Stream[REDIRECTED_STDOUT];
  const REDIRECTION_TARGET& err = Targets.Stream[REDIRECTED_STDERR];
  if (SameName(err.File, out.File) || SameName(err.File, in.File) || SameName(out.File, in.File))
    return EFI_INVALID_PARAMETER;
  if (SameName(err.Variable, out.Variable) || SameName(err.Variable, in.Variable) ||
      SameName(out.Variable, in.Variable))
    return EFI_INVALID_PARAMETER;
  const BOOLEAN in_redirected = in.File != nullptr || in.Variable != nullptr;
  const BOOLEAN out_redirected = out.File != nullptr || out.Variable != nullptr;
  const BOOLEAN err_redirected = err.File != nullptr || err.Variable != nullptr;
  if (Pipe != nullptr &&
      ((Pipe->Input != nullptr && in_redirected) || (Pipe->Output != nullptr && out_redirected)))
    return EFI_INVALID_PARAMETER;
  // Output variables stay volatile, and the shell's read-only variables are never written.
  for (REDIRECTED_STREAM stream : OUTPUT_VARIABLE_ORDER) {
    const CHAR16* name = Targets.Stream[stream].Variable;
    if (name == nullptr) continue;
    if (!VariableIsVolatile(name) || IsReadOnlyVariableName(name)) return EFI_INVALID_PARAMETER;
  }
  if ((out_redirected || err_redirected) && HoldsTextNoCase(CutLine, u"connect -r"))
    return EFI_INVALID_PARAMETER;
  // An append keeps the file's encoding: UCS-2 text only behind a byte-order mark, ASCII only
  // without one. An empty file takes either.
  for (REDIRECTED_STREAM stream : OUTPUT_FILE_ORDER) {
    const REDIRECTION_TARGET* target = &Targets.Stream[stream];
    if (target->File == nullptr || !target->Append || IsNulFile(target->File)) continue;
    if (EFI_ERROR(FileExistsByPattern(target->File))) continue;
    const BOOLEAN marked = !EFI_ERROR(HasUnicodeMark(target->File));
    if (marked != target->Unicode) {
      SHELL_FILE_HANDLE file = nullptr;
      UINT64 size = 1;
      if (!EFI_ERROR(OpenFileAtPath(target->File, &file, EFI_FILE_MODE_READ, 0))) {
        ShellProtocolInstance.GetFileSize(file, &size);
        ShellProtocolInstance.CloseFile(file);
      }
      if (size != 0) return EFI_INVALID_PARAMETER;
    }
  }
  return EFI_SUCCESS;
}

// Opens an output file target as it is: an existing file for reading and writing (refused on a
// read-only file or volume, and for a folder), a missing one created empty.
EFI_STATUS OpenOutputFile(OUTPUT_FILE* File) {
  if (IsNulFile(File->Name)) return OpenFileAtPath(File->Name, &File->Handle, READ_WRITE_CREATE, 0);
  if (!EFI_ERROR(CheckPathIsDirectory(File->Name))) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = OpenFileAtPath(File->Name, &File->Handle, READ_WRITE, 0);
  if (!EFI_ERROR(status)) {
    File->Existed = TRUE;
    status = ShellProtocolInstance.GetFileSize(File->Handle, &File->Size);
    return status;
  }
  if (status != EFI_NOT_FOUND) return status;
  status = OpenFileAtPath(File->Name, &File->Handle, READ_WRITE_CREATE, 0);
  if (!EFI_ERROR(status) && File->Handle == nullptr) status = EFI_INVALID_PARAMETER;
  return status;
}

// Makes an opened output file what its token asks: truncated unless appended to, a byte-order
// mark at the start of UCS-2 text, the position at its end for an append, and ASCII through a
// converting file. File->Handle is then the stream to hand out.
EFI_STATUS PrepareOutputFile(OUTPUT_FILE* File) {
  if (IsNulFile(File->Name)) return EFI_SUCCESS;
  EFI_STATUS status = EFI_SUCCESS;
  if (!File->Append && File->Existed) {
    ShellProtocolInstance.CloseFile(File->Handle);
    File->Handle = nullptr;
    ShellProtocolInstance.DeleteFileByName(File->Name);
    status = OpenFileAtPath(File->Name, &File->Handle, READ_WRITE_CREATE, 0);
    if (EFI_ERROR(status)) return status;
    File->Size = 0;
  }
  if (File->Append && File->Size != 0) {
    status = ShellProtocolInstance.SetFilePosition(File->Handle, File->Size);
  } else if (File->Unicode) {
    // Also on an append to an empty file: its text is UCS-2 from now on.
    UINT16 mark = BYTE_ORDER_MARK;
    UINTN size = sizeof(mark);
    status = ShellProtocolInstance.WriteFile(File->Handle, &size, &mark);
  }
  if (EFI_ERROR(status)) return status;
  if (!File->Unicode) {
    EFI_FILE_PROTOCOL* wrapped =
        WrapFileWithConversion(static_cast<EFI_FILE_PROTOCOL*>(File->Handle), FALSE);
    if (wrapped == nullptr) return EFI_OUT_OF_RESOURCES;
    File->Handle = wrapped;
  }
  return EFI_SUCCESS;
}

// Opens the input targets; neither is changed by it.
EFI_STATUS OpenInput(const REDIRECTION_TARGET& Input, REDIRECTION_SETUP* Setup) {
  if (Input.Variable != nullptr) {
    SHELL_FILE_HANDLE file = OpenVariableAsFile(Input.Variable);
    if (file == nullptr) return EFI_OUT_OF_RESOURCES;
    Setup->Variable[REDIRECTED_STDIN] = file;
    // A read of nothing answers "too small" only while the variable holds something.
    UINTN size = 0;
    if (ShellProtocolInstance.ReadFile(file, &size, nullptr) != EFI_BUFFER_TOO_SMALL)
      return EFI_INVALID_PARAMETER;
  }
  if (Input.File != nullptr) {
    SHELL_FILE_HANDLE file = nullptr;
    EFI_STATUS status = OpenFileAtPath(Input.File, &file, EFI_FILE_MODE_READ, 0);
    if (EFI_ERROR(status)) return status;
    if (file == nullptr) return EFI_NOT_FOUND;
    Setup->InputFile = file;
    if (!Input.Unicode) {
      EFI_FILE_PROTOCOL* wrapped =
          WrapFileWithConversion(static_cast<EFI_FILE_PROTOCOL*>(file), FALSE);
      if (wrapped == nullptr) return EFI_OUT_OF_RESOURCES;
      Setup->InputFile = wrapped;
    }
  }
  return EFI_SUCCESS;
}

// Takes out what a failed set-up opened: handles closed, files it created deleted again.
VOID AbandonSetup(REDIRECTION_SETUP* Setup) {
  for (OUTPUT_FILE& file : Setup->Output) {
    if (file.Handle == nullptr) continue;
    ShellProtocolInstance.CloseFile(file.Handle);
    if (!file.Existed && !IsNulFile(file.Name)) ShellProtocolInstance.DeleteFileByName(file.Name);
  }
  for (SHELL_FILE_HANDLE variable : Setup->Variable)
    if (variable != nullptr) ShellProtocolInstance.CloseFile(variable);
  if (Setup->InputFile != nullptr) ShellProtocolInstance.CloseFile(Setup->InputFile);
  ZeroBytes(Setup, sizeof(*Setup));
}

EFI_STATUS OpenTargets(const REDIRECTION_TARGETS& Targets, REDIRECTION_SETUP* Setup) {
  // Everything is opened before anything is changed, so a refusal changes nothing.
  for (REDIRECTED_STREAM stream : OUTPUT_FILE_ORDER) {
    const REDIRECTION_TARGET& target = Targets.Stream[stream];
    if (target.File == nullptr) continue;
    OUTPUT_FILE& file = Setup->Output[stream];
    file.Name = target.File;
    file.Append = target.Append;
    file.Unicode = target.Unicode;
    EFI_STATUS status = OpenOutputFile(&file);
    // A standard-output target that cannot be opened is a bad target.
    if (EFI_ERROR(status)) return stream == REDIRECTED_STDOUT ? EFI_INVALID_PARAMETER : status;
  }
  for (REDIRECTED_STREAM stream : OUTPUT_VARIABLE_ORDER) {
    const CHAR16* name = Targets.Stream[stream].Variable;
    if (name == nullptr) continue;
    Setup->Variable[stream] = OpenVariableAsFile(name);
    if (Setup->Variable[stream] == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS status = OpenInput(Targets.Stream[REDIRECTED_STDIN], Setup);
  if (EFI_ERROR(status)) return status;

  for (REDIRECTED_STREAM stream : OUTPUT_FILE_ORDER) {
    if (Setup->Output[stream].Handle == nullptr) continue;
    status = PrepareOutputFile(&Setup->Output[stream]);
    if (EFI_ERROR(status)) return status;
  }
  for (REDIRECTED_STREAM stream : OUTPUT_VARIABLE_ORDER) {
    const REDIRECTION_TARGET& target = Targets.Stream[stream];
    if (target.Variable != nullptr && !target.Append)
      DeleteStoredVariable(target.Variable, EnvironmentVariableGuid);
  }
  return EFI_SUCCESS;
}

// The stream of each redirected kind, file or variable.
SHELL_FILE_HANDLE StreamOf(const REDIRECTION_SETUP& Setup, REDIRECTED_STREAM Stream) {
  if (Stream == REDIRECTED_STDIN)
    return Setup.InputFile != nullptr ? Setup.InputFile : Setup.Variable[REDIRECTED_STDIN];
  return Setup.Output[Stream].Handle != nullptr ? Setup.Output[Stream].Handle
                                                : Setup.Variable[Stream];
}

// Gives a redirected output stream a text output over it in the system table's field.
EFI_STATUS InstallTextOutput(SHELL_FILE_HANDLE Stream, SHELL_FILE_HANDLE* RecordStream,
                             EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL** Field, EFI_HANDLE* HandleField) {
  EFI_HANDLE handle = nullptr;
  FILE_TEXT_OUTPUT* output = NewFileTextOutput(Stream, &handle);
  if (output == nullptr) return EFI_OUT_OF_RESOURCES;
  *RecordStream = Stream;
  *Field = TextOutputProtocol(output);
  *HandleField = handle;
  return EFI_SUCCESS;
}

// Hands the opened streams to the record and the console fields. On failure the console fields
// made so far stay for the caller's undo to free.
EFI_STATUS InstallStreams(EFI_SHELL_PARAMETERS_PROTOCOL* Parameters,
                          const REDIRECTION_SETUP& Setup) {
  EFI_STATUS status = EFI_SUCCESS;
  if (SHELL_FILE_HANDLE err = StreamOf(Setup, REDIRECTED_STDERR))
    status = InstallTextOutput(err, &Parameters->StdErr, &gST->StdErr, &gST->StandardErrorHandle);
  if (EFI_ERROR(status)) return status;
  if (SHELL_FILE_HANDLE out = StreamOf(Setup, REDIRECTED_STDOUT))
    status = InstallTextOutput(out, &Parameters->StdOut, &gST->ConOut, &gST->ConsoleOutHandle);
  if (EFI_ERROR(status)) return status;
  if (SHELL_FILE_HANDLE in = StreamOf(Setup, REDIRECTED_STDIN)) {
    EFI_HANDLE handle = nullptr;
    FILE_KEY_INPUT* input = NewFileKeyInput(in, &handle);
    if (input == nullptr) return EFI_OUT_OF_RESOURCES;
    Parameters->StdIn = in;
    gST->ConIn = KeyInputProtocol(input);
    gST->ConsoleInHandle = handle;
  }
  return EFI_SUCCESS;
}

// The streams a failed install had not yet handed over are closed by the set-up's abandon; the
// ones it had are the undo's. This marks the handed-over ones as gone from the set-up.
VOID ForgetInstalled(const EFI_SHELL_PARAMETERS_PROTOCOL* Parameters, REDIRECTION_SETUP* Setup) {
  for (OUTPUT_FILE& file : Setup->Output)
    if (file.Handle == Parameters->StdOut || file.Handle == Parameters->StdErr)
      file.Handle = nullptr;
  for (SHELL_FILE_HANDLE& variable : Setup->Variable)
    if (variable == Parameters->StdIn || variable == Parameters->StdOut ||
        variable == Parameters->StdErr)
      variable = nullptr;
  if (Setup->InputFile == Parameters->StdIn) Setup->InputFile = nullptr;
}

}  // namespace

EFI_STATUS HasUnicodeMark(const CHAR16* FileName) {
  SHELL_FILE_HANDLE file = nullptr;
  EFI_STATUS status = ShellProtocolInstance.OpenFileByName(FileName, &file, EFI_FILE_MODE_READ);
  if (EFI_ERROR(status)) return status;
  UINT64 position = 0;
  ShellProtocolInstance.GetFilePosition(file, &position);
  ShellProtocolInstance.SetFilePosition(file, 0);
  UINT16 mark = 0;
  UINTN size = sizeof(mark);
  status = ShellProtocolInstance.ReadFile(file, &size, &mark);
  ShellProtocolInstance.SetFilePosition(file, position);
  ShellProtocolInstance.CloseFile(file);
  if (EFI_ERROR(status)) return status;
  return size == sizeof(mark) && mark == BYTE_ORDER_MARK ? EFI_SUCCESS : EFI_NOT_FOUND;
}

VOID RefreshSystemTableCrc(EFI_SYSTEM_TABLE* SystemTable) {
  if (SystemTable == nullptr || gBS == nullptr) return;
  SystemTable->Hdr.CRC32 = 0;
  UINT32 crc = 0;
  gBS->CalculateCrc32(SystemTable, SystemTable->Hdr.HeaderSize, &crc);
  SystemTable->Hdr.CRC32 = crc;
}

EFI_STATUS SetUpRedirection(EFI_SHELL_PARAMETERS_PROTOCOL* Parameters, CHAR16* Line,
                            SHELL_FILE_HANDLE* OldStdIn, SHELL_FILE_HANDLE* OldStdOut,
                            SHELL_FILE_HANDLE* OldStdErr, SAVED_CONSOLE_FIELDS* SavedConsole) {
  if (Parameters == nullptr || OldStdIn == nullptr || OldStdOut == nullptr ||
      OldStdErr == nullptr || SavedConsole == nullptr)
    return EFI_INVALID_PARAMETER;
  *OldStdIn = Parameters->StdIn;
  *OldStdOut = Parameters->StdOut;
  *OldStdErr = Parameters->StdErr;
  *SavedConsole = {gST->ConIn,  gST->ConsoleInHandle,    gST->ConOut, gST->ConsoleOutHandle,
                   gST->StdErr, gST->StandardErrorHandle};
  if (Line == nullptr) return EFI_SUCCESS;

  // A pipe gives the line its streams; the console stays as it is for a pipe.
  const PIPE_NODE* pipe = InnermostPipe();
  if (pipe != nullptr && pipe->Input != nullptr) Parameters->StdIn = pipe->Input;
  if (pipe != nullptr && pipe->Output != nullptr) Parameters->StdOut = pipe->Output;
  // Every token holds "<" or ">": most lines hold neither and need no search.
  if (!HoldsAngleBracket(Line)) return EFI_SUCCESS;

  PoolHolder<CHAR16> copy(static_cast<CHAR16*>(PoolAllocate(WideSizeBytes(Line))));
  if (!copy) {
    UndoRedirection(Parameters, OldStdIn, OldStdOut, OldStdErr, SavedConsole);
    return EFI_OUT_OF_RESOURCES;
  }

  REDIRECTION_TARGETS targets;
  REDIRECTION_SETUP setup{};
  EFI_STATUS status = FindRedirectionTargets(Line, copy.Get(), &targets);
  if (!EFI_ERROR(status)) {
    status = CheckTargets(targets, pipe, Line);
    if (!EFI_ERROR(status)) status = OpenTargets(targets, &setup);
    if (!EFI_ERROR(status)) {
      status = InstallStreams(Parameters, setup);
      ForgetInstalled(Parameters, &setup);
    }
    // EFI_NOT_FOUND is the sign of a token given twice; a target that is not there is a bad
    // target like any other.
    if (status == EFI_NOT_FOUND) status = EFI_INVALID_PARAMETER;
  }
  if (EFI_ERROR(status)) {
    AbandonSetup(&setup);
    UndoRedirection(Parameters, OldStdIn, OldStdOut, OldStdErr, SavedConsole);
    return status;
  }
  if (ConsoleFieldsDiffer(*SavedConsole)) RefreshSystemTableCrc(gST);
  return EFI_SUCCESS;
}

EFI_STATUS UndoRedirection(EFI_SHELL_PARAMETERS_PROTOCOL* Parameters, SHELL_FILE_HANDLE* OldStdIn,
                           SHELL_FILE_HANDLE* OldStdOut, SHELL_FILE_HANDLE* OldStdErr,
                           SAVED_CONSOLE_FIELDS* SavedConsole) {
  if (Parameters == nullptr || OldStdIn == nullptr || OldStdOut == nullptr ||
      OldStdErr == nullptr || SavedConsole == nullptr)
    return EFI_INVALID_PARAMETER;
  const PIPE_NODE* pipe = InnermostPipe();
  const SHELL_FILE_HANDLE pipe_input = pipe != nullptr ? pipe->Input : nullptr;
  const SHELL_FILE_HANDLE pipe_output = pipe != nullptr ? pipe->Output : nullptr;
  if (Parameters->StdIn != *OldStdIn) {
    if (Parameters->StdIn != pipe_input) ShellProtocolInstance.CloseFile(Parameters->StdIn);
    Parameters->StdIn = *OldStdIn;
  }
  if (Parameters->StdOut != *OldStdOut) {
    if (Parameters->StdOut != pipe_output) ShellProtocolInstance.CloseFile(Parameters->StdOut);
    Parameters->StdOut = *OldStdOut;
  }
  if (Parameters->StdErr != *OldStdErr) {
    ShellProtocolInstance.CloseFile(Parameters->StdErr);
    Parameters->StdErr = *OldStdErr;
  }
  const BOOLEAN console_changed = ConsoleFieldsDiffer(*SavedConsole);
  if (gST->ConIn != SavedConsole->ConIn) {
    FreeFileKeyInput(RecordFromProtocol<FILE_KEY_INPUT>(gST->ConIn));
    gST->ConIn = SavedConsole->ConIn;
    gST->ConsoleInHandle = SavedConsole->ConsoleInHandle;
  }
  if (gST->ConOut != SavedConsole->ConOut) {
    FreeFileTextOutput(RecordFromProtocol<FILE_TEXT_OUTPUT>(gST->ConOut));
    gST->ConOut = SavedConsole->ConOut;
    gST->ConsoleOutHandle = SavedConsole->ConsoleOutHandle;
  }
  if (gST->StdErr != SavedConsole->StdErr) {
    FreeFileTextOutput(RecordFromProtocol<FILE_TEXT_OUTPUT>(gST->StdErr));
    gST->StdErr = SavedConsole->StdErr;
    gST->StandardErrorHandle = SavedConsole->StandardErrorHandle;
  }
  if (console_changed) RefreshSystemTableCrc(gST);
  return EFI_SUCCESS;
}

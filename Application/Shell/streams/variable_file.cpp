// VARIABLE_FILE: a shell variable seen as a file. Reads deliver the value's bytes from a read
// position; writes append UCS-2 text to the value, keeping the variable volatile or non-volatile
// as it was when the file was made.
#include "Application/Shell/environment/shell_variable_store.h"
#include "Application/Shell/environment/shell_variables.h"
#include "Application/Shell/streams/stream_files.h"
#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/memory/record.h"
#include "kit/string/wide_string.h"

namespace {

constexpr UINT64 END_OF_FILE_POSITION = 0xFFFFFFFFFFFFFFFFULL;

VARIABLE_FILE* VariableFileOf(EFI_FILE_PROTOCOL* This) {
  return RecordFromProtocol<VARIABLE_FILE>(This);
}

// The value's stored bytes as a pool block (*Value, freed by the caller) and their count. An
// absent variable is EFI_NOT_FOUND.
EFI_STATUS ReadValue(const VARIABLE_FILE* File, PoolHolder<UINT8>* Value, UINTN* Size) {
  VOID* data = nullptr;
  EFI_STATUS status =
      ReadStoredVariable(File->VariableName, EnvironmentVariableGuid, &data, Size, nullptr);
  Value->Reset(static_cast<UINT8*>(data));
  return status;
}

// A read of 0 bytes while unread bytes remain answers EFI_BUFFER_TOO_SMALL with their count: it is
// how a caller learns the size of the value (and that the variable holds something). Past the end
// a read delivers 0 bytes.
EFI_STATUS EFIAPI VariableFileRead(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) {
  VARIABLE_FILE* file = VariableFileOf(This);
  if (file == nullptr || BufferSize == nullptr || (Buffer == nullptr && *BufferSize != 0))
    return EFI_INVALID_PARAMETER;
  PoolHolder<UINT8> value;
  UINTN size = 0;
  EFI_STATUS status = ReadValue(file, &value, &size);
  if (EFI_ERROR(status)) return status;
  const UINT64 rest = file->Position < size ? size - file->Position : 0;
  if (*BufferSize == 0 && rest != 0) {
    *BufferSize = static_cast<UINTN>(rest);
    return EFI_BUFFER_TOO_SMALL;
  }
  const UINTN count = *BufferSize < rest ? *BufferSize : static_cast<UINTN>(rest);
  if (count != 0) CopyBytes(Buffer, value.Get() + static_cast<UINTN>(file->Position), count);
  file->Position += count;
  *BufferSize = count;
  return EFI_SUCCESS;
}

// Appends the written bytes, as UCS-2 text, to the variable. A stored value loses its trailing
// NULs first, so the text continues right behind its last character and a reader of the value
// as text sees all of it; the result is stored up to and including its first NUL (the zeroed
// tail of the block guarantees one). A variable that does not exist yet receives the written
// bytes exactly as passed. The read-only shell variables are the shell's own: a file never
// writes them, as SetEnv never does.
EFI_STATUS AppendToVariable(EFI_FILE_PROTOCOL* This, const UINTN* BufferSize, const VOID* Buffer,
                            UINT32 Attributes) {
  VARIABLE_FILE* file = VariableFileOf(This);
  if (file == nullptr || BufferSize == nullptr || (Buffer == nullptr && *BufferSize != 0))
    return EFI_INVALID_PARAMETER;
  if (IsReadOnlyVariableName(file->VariableName)) return EFI_WRITE_PROTECTED;
  const UINTN written = *BufferSize;
  if (written == 0) return EFI_SUCCESS;

  PoolHolder<UINT8> value;
  UINTN stored = 0;
  EFI_STATUS status = ReadValue(file, &value, &stored);
  if (status == EFI_NOT_FOUND)
    return ReplaceStoredVariable(file->VariableName, EnvironmentVariableGuid, Attributes, written,
                                 Buffer);
  if (EFI_ERROR(status)) return status;

  const UINTN stored_chars = (stored + 1) / sizeof(CHAR16);
  const UINTN written_chars = (written + 1) / sizeof(CHAR16);
  if (written_chars > static_cast<UINTN>(-1) / sizeof(CHAR16) - stored_chars - 1)
    return EFI_OUT_OF_RESOURCES;
  const UINTN total_chars = stored_chars + written_chars + 1;
  PoolHolder<CHAR16> text{static_cast<CHAR16*>(PoolAllocateZeroed(total_chars * sizeof(CHAR16)))};
  if (!text) return EFI_OUT_OF_RESOURCES;
  CopyBytes(text.Get(), value.Get(), stored);
  UINTN kept = stored_chars;
  while (kept > 0 && text.Get()[kept - 1] == 0) --kept;
  CopyBytes(text.Get() + kept, Buffer, written);
  const UINTN length = WideLengthN(text.Get(), total_chars);
  return ReplaceStoredVariable(file->VariableName, EnvironmentVariableGuid, Attributes,
                               (length + 1) * sizeof(CHAR16), text.Get());
}

EFI_STATUS EFIAPI VariableFileAppendVolatile(EFI_FILE_PROTOCOL* This, UINTN* BufferSize,
                                             const VOID* Buffer) {
  return AppendToVariable(This, BufferSize, Buffer, ShellVariableAttributes(TRUE));
}

EFI_STATUS EFIAPI VariableFileAppendNonVolatile(EFI_FILE_PROTOCOL* This, UINTN* BufferSize,
                                                const VOID* Buffer) {
  return AppendToVariable(This, BufferSize, Buffer, ShellVariableAttributes(FALSE));
}

EFI_STATUS EFIAPI VariableFileGetPosition(EFI_FILE_PROTOCOL* This, UINT64* Position) {
  VARIABLE_FILE* file = VariableFileOf(This);
  if (file == nullptr || Position == nullptr) return EFI_INVALID_PARAMETER;
  *Position = file->Position;
  return EFI_SUCCESS;
}

// As in any file, a position past the end is allowed (reads there deliver nothing); the
// end-of-file position means the end of the value as it is now.
EFI_STATUS EFIAPI VariableFileSetPosition(EFI_FILE_PROTOCOL* This, UINT64 Position) {
  VARIABLE_FILE* file = VariableFileOf(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  if (Position == END_OF_FILE_POSITION) {
    PoolHolder<UINT8> value;
    UINTN size = 0;
    EFI_STATUS status = ReadValue(file, &value, &size);
    if (EFI_ERROR(status) && status != EFI_NOT_FOUND) return status;
    Position = size;
  }
  file->Position = Position;
  return EFI_SUCCESS;
}

// Only the file information: its size is the value's (0 while the variable is absent) and its
// name the variable's, so that size and end-of-file tests work as on any file.
EFI_STATUS EFIAPI VariableFileGetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType,
                                      UINTN* BufferSize, VOID* Buffer) {
  VARIABLE_FILE* file = VariableFileOf(This);
  if (file == nullptr || InformationType == nullptr || BufferSize == nullptr)
    return EFI_INVALID_PARAMETER;
  if (!CompareGuid(InformationType, &EFI_FILE_INFO_ID)) return EFI_UNSUPPORTED;
  const UINTN needed = SIZE_OF_EFI_FILE_INFO + WideSizeBytes(file->VariableName);
  if (*BufferSize < needed) {
    *BufferSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  PoolHolder<UINT8> value;
  UINTN size = 0;
  EFI_STATUS status = ReadValue(file, &value, &size);
  if (EFI_ERROR(status) && status != EFI_NOT_FOUND) return status;
  auto* info = static_cast<EFI_FILE_INFO*>(Buffer);
  ZeroBytes(info, needed);
  info->Size = needed;
  info->FileSize = size;
  info->PhysicalSize = size;
  CopyBytes(info->FileName, file->VariableName, WideSizeBytes(file->VariableName));
  *BufferSize = needed;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI VariableFileClose(EFI_FILE_PROTOCOL* This) {
  VARIABLE_FILE* file = VariableFileOf(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  PoolFree(file);
  return EFI_SUCCESS;
}

// The file is gone either way; a read-only name keeps its variable, which the standard reports as
// a failed delete.
EFI_STATUS EFIAPI VariableFileDelete(EFI_FILE_PROTOCOL* This) {
  VARIABLE_FILE* file = VariableFileOf(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = EFI_SUCCESS;
  if (IsReadOnlyVariableName(file->VariableName))
    status = EFI_WARN_DELETE_FAILURE;
  else
    DeleteStoredVariable(file->VariableName, EnvironmentVariableGuid);
  PoolFree(file);
  return status;
}

}  // namespace

EFI_FILE_PROTOCOL* OpenVariableAsFile(const CHAR16* Name) {
  if (Name == nullptr) return nullptr;
  const UINTN name_bytes = WideSizeBytes(Name);
  auto* file = static_cast<VARIABLE_FILE*>(
      PoolAllocateZeroed(__builtin_offsetof(VARIABLE_FILE, VariableName) + name_bytes));
  if (file == nullptr) return nullptr;
  file->Protocol = BuildStreamFileTable({
      .Close = VariableFileClose,
      .Delete = VariableFileDelete,
      .Read = VariableFileRead,
      .Write =
          VariableIsVolatile(Name) ? VariableFileAppendVolatile : VariableFileAppendNonVolatile,
      .GetPosition = VariableFileGetPosition,
      .SetPosition = VariableFileSetPosition,
      .GetInfo = VariableFileGetInfo,
  });
  CopyBytes(file->VariableName, Name, name_bytes);
  return &file->Protocol;
}

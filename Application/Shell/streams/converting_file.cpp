// CONVERTING_FILE: lets a command write UCS-2 text into, and read it from, a file of ASCII bytes.
// Everything but Read and Write goes to the wrapped file unchanged, so positions, sizes and
// information count the wrapped file's bytes.
#include "Application/Shell/streams/stream_files.h"

#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/memory/record.h"

namespace {

EFI_FILE_PROTOCOL* WrappedOf(EFI_FILE_PROTOCOL* This) {
  CONVERTING_FILE* file = RecordFromProtocol<CONVERTING_FILE>(This);
  return file == nullptr ? nullptr : file->Wrapped;
}

EFI_STATUS EFIAPI ConvertingFileOpen(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle,
                                     const CHAR16* FileName, UINT64 OpenMode, UINT64 Attributes) {
  EFI_FILE_PROTOCOL* wrapped = WrappedOf(This);
  if (wrapped == nullptr) return EFI_INVALID_PARAMETER;
  return wrapped->Open(wrapped, NewHandle, FileName, OpenMode, Attributes);
}

// Close and Delete end the wrapper whatever the wrapped file answers: both calls end the wrapped
// handle too.
EFI_STATUS EndWrapper(EFI_FILE_PROTOCOL* This, EFI_FILE_CLOSE EndCall) {
  CONVERTING_FILE* file = RecordFromProtocol<CONVERTING_FILE>(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = EndCall(file->Wrapped);
  PoolFree(file);
  return status;
}

EFI_STATUS EFIAPI ConvertingFileClose(EFI_FILE_PROTOCOL* This) {
  EFI_FILE_PROTOCOL* wrapped = WrappedOf(This);
  if (wrapped == nullptr) return EFI_INVALID_PARAMETER;
  return EndWrapper(This, wrapped->Close);
}

EFI_STATUS EFIAPI ConvertingFileDelete(EFI_FILE_PROTOCOL* This) {
  EFI_FILE_PROTOCOL* wrapped = WrappedOf(This);
  if (wrapped == nullptr) return EFI_INVALID_PARAMETER;
  return EndWrapper(This, wrapped->Delete);
}

// ASCII: every byte read becomes one UCS-2 character of the same value, so the caller's buffer
// takes half as many bytes of the file as it has room for.
EFI_STATUS EFIAPI ConvertingFileRead(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) {
  CONVERTING_FILE* file = RecordFromProtocol<CONVERTING_FILE>(This);
  if (file == nullptr || file->Wrapped == nullptr) return EFI_INVALID_PARAMETER;
  if (file->Unicode) return file->Wrapped->Read(file->Wrapped, BufferSize, Buffer);
  if (BufferSize == nullptr || (Buffer == nullptr && *BufferSize != 0))
    return EFI_INVALID_PARAMETER;
  const UINTN wanted = *BufferSize / sizeof(CHAR16);
  PoolHolder<UINT8> bytes{static_cast<UINT8*>(PoolAllocate(wanted == 0 ? 1 : wanted))};
  if (!bytes) return EFI_OUT_OF_RESOURCES;
  UINTN count = wanted;
  EFI_STATUS status = file->Wrapped->Read(file->Wrapped, &count, bytes.Get());
  if (EFI_ERROR(status)) {
    // A size the wrapped file asks for is in its bytes; anything else it left there is no data.
    *BufferSize = status == EFI_BUFFER_TOO_SMALL ? count * sizeof(CHAR16) : 0;
    return status;
  }
  if (count > wanted) count = wanted;
  auto* characters = static_cast<CHAR16*>(Buffer);
  for (UINTN i = 0; i < count; ++i) characters[i] = bytes.Get()[i];
  *BufferSize = count * sizeof(CHAR16);
  return status;
}

// ASCII: the text is narrowed up to its first NUL. The caller's byte count stays, so it sees all
// of its bytes as written.
EFI_STATUS EFIAPI ConvertingFileWrite(EFI_FILE_PROTOCOL* This, UINTN* BufferSize,
                                      const VOID* Buffer) {
  CONVERTING_FILE* file = RecordFromProtocol<CONVERTING_FILE>(This);
  if (file == nullptr || file->Wrapped == nullptr) return EFI_INVALID_PARAMETER;
  if (file->Unicode) return file->Wrapped->Write(file->Wrapped, BufferSize, Buffer);
  if (BufferSize == nullptr || (Buffer == nullptr && *BufferSize != 0))
    return EFI_INVALID_PARAMETER;
  UINTN length = 0;
  PoolHolder<CHAR8> narrowed{NarrowStreamText(Buffer, *BufferSize, &length)};
  if (!narrowed) return EFI_OUT_OF_RESOURCES;
  return file->Wrapped->Write(file->Wrapped, &length, narrowed.Get());
}

EFI_STATUS EFIAPI ConvertingFileGetPosition(EFI_FILE_PROTOCOL* This, UINT64* Position) {
  EFI_FILE_PROTOCOL* wrapped = WrappedOf(This);
  if (wrapped == nullptr) return EFI_INVALID_PARAMETER;
  return wrapped->GetPosition(wrapped, Position);
}

EFI_STATUS EFIAPI ConvertingFileSetPosition(EFI_FILE_PROTOCOL* This, UINT64 Position) {
  EFI_FILE_PROTOCOL* wrapped = WrappedOf(This);
  if (wrapped == nullptr) return EFI_INVALID_PARAMETER;
  return wrapped->SetPosition(wrapped, Position);
}

EFI_STATUS EFIAPI ConvertingFileGetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType,
                                        UINTN* BufferSize, VOID* Buffer) {
  EFI_FILE_PROTOCOL* wrapped = WrappedOf(This);
  if (wrapped == nullptr) return EFI_INVALID_PARAMETER;
  return wrapped->GetInfo(wrapped, InformationType, BufferSize, Buffer);
}

EFI_STATUS EFIAPI ConvertingFileSetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType,
                                        UINTN BufferSize, const VOID* Buffer) {
  EFI_FILE_PROTOCOL* wrapped = WrappedOf(This);
  if (wrapped == nullptr) return EFI_INVALID_PARAMETER;
  return wrapped->SetInfo(wrapped, InformationType, BufferSize, Buffer);
}

EFI_STATUS EFIAPI ConvertingFileFlush(EFI_FILE_PROTOCOL* This) {
  EFI_FILE_PROTOCOL* wrapped = WrappedOf(This);
  if (wrapped == nullptr) return EFI_INVALID_PARAMETER;
  return wrapped->Flush(wrapped);
}

}  // namespace

EFI_FILE_PROTOCOL* WrapFileWithConversion(EFI_FILE_PROTOCOL* File, BOOLEAN Unicode) {
  if (File == nullptr) return nullptr;
  auto* file = static_cast<CONVERTING_FILE*>(PoolAllocateZeroed(sizeof(CONVERTING_FILE)));
  if (file == nullptr) return nullptr;
  file->Protocol = BuildStreamFileTable({
      .Open = ConvertingFileOpen,
      .Close = ConvertingFileClose,
      .Delete = ConvertingFileDelete,
      .Read = ConvertingFileRead,
      .Write = ConvertingFileWrite,
      .GetPosition = ConvertingFileGetPosition,
      .SetPosition = ConvertingFileSetPosition,
      .GetInfo = ConvertingFileGetInfo,
      .SetInfo = ConvertingFileSetInfo,
      .Flush = ConvertingFileFlush,
  });
  file->Unicode = Unicode;
  file->Wrapped = File;
  return &file->Protocol;
}

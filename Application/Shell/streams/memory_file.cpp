// MEMORY_FILE: the growable file between the two sides of a pipe.
#include "Application/Shell/streams/stream_files.h"

#include "kit/memory/bytes.h"
#include "kit/memory/pool.h"
#include "kit/memory/pool_holder.h"
#include "kit/memory/record.h"

namespace {

// Each growth adds this much beyond what the write needs, so a run of small writes does not
// copy the buffer every time.
constexpr UINT64 GROWTH_MARGIN_BYTES = 10;

MEMORY_FILE* MemoryFileOf(EFI_FILE_PROTOCOL* This) { return RecordFromProtocol<MEMORY_FILE>(This); }

// Copies Count bytes in at Position, growing the buffer first when they do not fit. On a failed
// growth the file is left as it was.
EFI_STATUS StoreBytes(MEMORY_FILE* File, const VOID* Bytes, UINTN Count) {
  if (Count > File->Allocated - File->Position) {
    constexpr UINT64 LARGEST_BLOCK = static_cast<UINTN>(-1);
    if (File->Allocated > LARGEST_BLOCK - GROWTH_MARGIN_BYTES ||
        Count > LARGEST_BLOCK - GROWTH_MARGIN_BYTES - File->Allocated)
      return EFI_OUT_OF_RESOURCES;
    const UINT64 grown = File->Allocated + Count + GROWTH_MARGIN_BYTES;
    auto* buffer = static_cast<UINT8*>(
        PoolResize(File->Buffer, static_cast<UINTN>(File->Allocated), static_cast<UINTN>(grown)));
    if (buffer == nullptr) return EFI_OUT_OF_RESOURCES;
    File->Buffer = buffer;
    File->Allocated = grown;
  }
  if (Count != 0) CopyBytes(File->Buffer + static_cast<UINTN>(File->Position), Bytes, Count);
  const UINT64 end = File->Position + Count;
  File->Position = end;
  if (end > File->DataSize) File->DataSize = end;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MemoryFileWrite(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, const VOID* Buffer) {
  MEMORY_FILE* file = MemoryFileOf(This);
  if (file == nullptr || BufferSize == nullptr || (Buffer == nullptr && *BufferSize != 0))
    return EFI_INVALID_PARAMETER;
  if (file->Unicode) return StoreBytes(file, Buffer, *BufferSize);
  UINTN length = 0;
  PoolHolder<CHAR8> narrowed{NarrowStreamText(Buffer, *BufferSize, &length)};
  if (!narrowed) return EFI_OUT_OF_RESOURCES;
  return StoreBytes(file, narrowed.Get(), length);
}

EFI_STATUS EFIAPI MemoryFileRead(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) {
  MEMORY_FILE* file = MemoryFileOf(This);
  if (file == nullptr || BufferSize == nullptr) return EFI_INVALID_PARAMETER;
  const UINT64 rest = file->DataSize - file->Position;
  const UINTN count = *BufferSize < rest ? *BufferSize : static_cast<UINTN>(rest);
  if (count != 0) {
    if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
    CopyBytes(Buffer, file->Buffer + static_cast<UINTN>(file->Position), count);
  }
  file->Position += count;
  *BufferSize = count;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MemoryFileGetPosition(EFI_FILE_PROTOCOL* This, UINT64* Position) {
  MEMORY_FILE* file = MemoryFileOf(This);
  if (file == nullptr || Position == nullptr) return EFI_INVALID_PARAMETER;
  *Position = file->Position;
  return EFI_SUCCESS;
}

// The end-of-file position (all ones) is refused like any other position past the end.
EFI_STATUS EFIAPI MemoryFileSetPosition(EFI_FILE_PROTOCOL* This, UINT64 Position) {
  MEMORY_FILE* file = MemoryFileOf(This);
  if (file == nullptr || Position > file->DataSize) return EFI_INVALID_PARAMETER;
  file->Position = Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MemoryFileClose(EFI_FILE_PROTOCOL* This) {
  MEMORY_FILE* file = MemoryFileOf(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  PoolFree(file->Buffer);
  PoolFree(file);
  return EFI_SUCCESS;
}

}  // namespace

EFI_FILE_PROTOCOL* NewMemoryFile(BOOLEAN Unicode) {
  auto* file = static_cast<MEMORY_FILE*>(PoolAllocateZeroed(sizeof(MEMORY_FILE)));
  if (file == nullptr) return nullptr;
  file->Protocol = BuildStreamFileTable({
      .Close = MemoryFileClose,
      .Delete = MemoryFileClose,
      .Read = MemoryFileRead,
      .Write = MemoryFileWrite,
      .GetPosition = MemoryFileGetPosition,
      .SetPosition = MemoryFileSetPosition,
  });
  file->Unicode = Unicode;
  return &file->Protocol;
}

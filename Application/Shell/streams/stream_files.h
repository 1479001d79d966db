// The file objects behind a command's standard streams: the console, "NUL", a shell variable, a
// pipe's memory and an ASCII file seen as UCS-2 text. Each is an EFI_FILE_PROTOCOL object, so a
// command reads and writes all of them through the same calls; a shell file handle is the address
// of the object. The allocated kinds are records whose table comes first, under the name
// Protocol, and whose private fields follow it. Every table is of revision 1: the Ex members are
// NULL.
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/simple_file_system.h"

// ---- The static objects (never freed; Close and Delete leave them usable) -------------------
// Reading it edits a line on the console; writing is refused.
extern EFI_FILE_PROTOCOL ConsoleStdInFile;
// Writes go to the system table's ConOut (refused under "-noconsoleout"); reading is refused.
extern EFI_FILE_PROTOCOL ConsoleStdOutFile;
// Writes go to the system table's StdErr whatever the start options; reading is refused.
extern EFI_FILE_PROTOCOL ConsoleStdErrFile;
// Reads deliver nothing, writes keep nothing; both succeed.
extern EFI_FILE_PROTOCOL NulFileObject;

// ---- A shell variable as a file ------------------------------------------------------------
struct VARIABLE_FILE {
  EFI_FILE_PROTOCOL Protocol;
  // Byte offset of the next read in the variable's value, so that a reader meets an end as it
  // does in any file. Writes append whatever the position.
  UINT64 Position;
  // A terminated copy of the variable's name, stored inline: the record is one block.
  CHAR16 VariableName[1];
};

// A new variable file for Name, or NULL for a NULL name or no memory. The variable is not created
// here; its attributes only decide whether writes keep it volatile or non-volatile.
EFI_FILE_PROTOCOL* OpenVariableAsFile(const CHAR16* Name);

// ---- A pipe's memory ------------------------------------------------------------------------
struct MEMORY_FILE {
  EFI_FILE_PROTOCOL Protocol;
  UINT8* Buffer;     // the bytes, a pool block; NULL while nothing was written
  UINT64 Position;   // offset of the next read or write
  UINT64 Allocated;  // size of Buffer; writes grow it by what they need plus a margin
  // End of the written data, the end for reading and positioning. The growth margin beyond it
  // was never written, so a reader must not receive it.
  UINT64 DataSize;
  BOOLEAN Unicode;  // TRUE: UCS-2 is kept as written; FALSE: text is narrowed to ASCII bytes
};

// A new, empty memory file, or NULL when no memory is left.
EFI_FILE_PROTOCOL* NewMemoryFile(BOOLEAN Unicode);

// ---- An ASCII file seen as UCS-2 text -------------------------------------------------------
struct CONVERTING_FILE {
  EFI_FILE_PROTOCOL Protocol;
  BOOLEAN Unicode;             // TRUE passes data through unchanged; FALSE converts
  EFI_FILE_PROTOCOL* Wrapped;  // owned: closing the wrapper closes it
};

// A new wrapper that owns File from now on, or NULL for a NULL file or no memory (File then
// stays the caller's). Positions, sizes and information are the wrapped file's, in its bytes.
EFI_FILE_PROTOCOL* WrapFileWithConversion(EFI_FILE_PROTOCOL* File, BOOLEAN Unicode);

// ---- Slot functions that several objects share ----------------------------------------------
// EFI_NOT_FOUND: none of these objects holds files; *NewHandle becomes NULL.
EFI_STATUS EFIAPI RefuseOpen(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle,
                             const CHAR16* FileName, UINT64 OpenMode, UINT64 Attributes);
// EFI_SUCCESS with nothing done (Close, Delete and Flush of the static objects).
EFI_STATUS EFIAPI SucceedWithoutAction(EFI_FILE_PROTOCOL* This);
// EFI_UNSUPPORTED.
EFI_STATUS EFIAPI RefuseRead(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);
EFI_STATUS EFIAPI RefuseWrite(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, const VOID* Buffer);
EFI_STATUS EFIAPI RefuseGetPosition(EFI_FILE_PROTOCOL* This, UINT64* Position);
EFI_STATUS EFIAPI RefuseSetPosition(EFI_FILE_PROTOCOL* This, UINT64 Position);
EFI_STATUS EFIAPI RefuseGetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType,
                                UINTN* BufferSize, VOID* Buffer);
EFI_STATUS EFIAPI RefuseSetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType,
                                UINTN BufferSize, const VOID* Buffer);

// ---- Building a table -----------------------------------------------------------------------
// The members a stream provides, designated by their names in the table's order. A member left
// out answers as the static objects do: nothing to open, a Close, Delete and Flush that change
// nothing, and no data, position or information to read or write. An object in pool memory
// therefore always names its own Close and Delete.
struct STREAM_FILE_MEMBERS {
  EFI_FILE_OPEN Open = RefuseOpen;
  EFI_FILE_CLOSE Close = SucceedWithoutAction;
  EFI_FILE_DELETE Delete = SucceedWithoutAction;
  EFI_FILE_READ Read = RefuseRead;
  EFI_FILE_WRITE Write = RefuseWrite;
  EFI_FILE_GET_POSITION GetPosition = RefuseGetPosition;
  EFI_FILE_SET_POSITION SetPosition = RefuseSetPosition;
  EFI_FILE_GET_INFO GetInfo = RefuseGetInfo;
  EFI_FILE_SET_INFO SetInfo = RefuseSetInfo;
  EFI_FILE_FLUSH Flush = SucceedWithoutAction;
};

// The whole table from a stream's members: revision 1, so the Ex members are NULL.
//   file->Protocol = BuildStreamFileTable({.Close = MyClose, .Read = MyRead});
constexpr EFI_FILE_PROTOCOL BuildStreamFileTable(const STREAM_FILE_MEMBERS& Members) {
  return {
      .Revision = EFI_FILE_PROTOCOL_REVISION,
      .Open = Members.Open,
      .Close = Members.Close,
      .Delete = Members.Delete,
      .Read = Members.Read,
      .Write = Members.Write,
      .GetPosition = Members.GetPosition,
      .SetPosition = Members.SetPosition,
      .GetInfo = Members.GetInfo,
      .SetInfo = Members.SetInfo,
      .Flush = Members.Flush,
      .OpenEx = nullptr,
      .ReadEx = nullptr,
      .WriteEx = nullptr,
      .FlushEx = nullptr,
  };
}

// The one narrowing rule of the ASCII streams: the UCS-2 text in Buffer, up to its first NUL and
// at most ByteCount / 2 characters, as one byte per character (characters outside ASCII become
// NON_ASCII_REPLACEMENT). Returns a pool block the caller frees, terminated, with the narrowed
// length in *Length; NULL when no memory is left.
CHAR8* NarrowStreamText(const VOID* Buffer, UINTN ByteCount, UINTN* Length);

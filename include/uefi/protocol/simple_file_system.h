// The simple file system protocol, the file protocol it opens, and the information records that
// GetInfo and SetInfo exchange.
#pragma once

#include "uefi/base.h"
#include "uefi/time.h"

// Declares the binary interface for reading and writing files on a volume through UEFI firmware. A
// caller finds EFI_SIMPLE_FILE_SYSTEM_PROTOCOL by its GUID, calls OpenVolume for the root
// directory, and opens files relative to that handle; a directory and a file share the same
// EFI_FILE_PROTOCOL type. Metadata travels through GetInfo and SetInfo as records picked by a
// GUID, with a variable-length name at the end. The static_asserts pin the layout, because the
// firmware fills these tables and a shifted member would call the wrong function.
inline constexpr EFI_GUID EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID = {
    0x964e5b22, 0x6459, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};

// ---- File protocol ---------------------------------------------------------------------------
inline constexpr UINT64 EFI_FILE_PROTOCOL_REVISION = 0x00010000;
// Compare a handle's Revision with this before touching OpenEx, ReadEx, WriteEx or FlushEx; on a
// revision 1 handle those reads run past the end of the table.
inline constexpr UINT64 EFI_FILE_PROTOCOL_REVISION2 = 0x00020000;
inline constexpr UINT64 EFI_FILE_PROTOCOL_LATEST_REVISION = EFI_FILE_PROTOCOL_REVISION2;

// Open modes
inline constexpr UINT64 EFI_FILE_MODE_READ = 0x0000000000000001ULL;
inline constexpr UINT64 EFI_FILE_MODE_WRITE = 0x0000000000000002ULL;
// Creating needs read and write as well, so the full mode is 0x8000000000000003. The bit sits at
// the top of the word, so the mode has to stay 64 bits wide.
inline constexpr UINT64 EFI_FILE_MODE_CREATE = 0x8000000000000000ULL;

// File attributes
inline constexpr UINT64 EFI_FILE_READ_ONLY = 0x0000000000000001ULL;
inline constexpr UINT64 EFI_FILE_HIDDEN = 0x0000000000000002ULL;
inline constexpr UINT64 EFI_FILE_SYSTEM = 0x0000000000000004ULL;
inline constexpr UINT64 EFI_FILE_RESERVED = 0x0000000000000008ULL;
inline constexpr UINT64 EFI_FILE_DIRECTORY = 0x0000000000000010ULL;
inline constexpr UINT64 EFI_FILE_ARCHIVE = 0x0000000000000020ULL;
// The union of the attribute bits without the reserved one: 0x01 + 0x02 + 0x04 + 0x10 + 0x20 =
// 0x37, leaving out 0x08.
inline constexpr UINT64 EFI_FILE_VALID_ATTR = 0x0000000000000037ULL;

// Carries one asynchronous request. The token and its Buffer must stay alive until Event is
// signaled, and only then does Status hold the outcome.
struct EFI_FILE_IO_TOKEN {
  // A null Event makes the Ex call complete before it returns, like its plain counterpart.
  EFI_EVENT Event;
  EFI_STATUS Status;
  UINTN BufferSize;
  VOID* Buffer;
};

struct EFI_FILE_PROTOCOL;
typedef EFI_FILE_PROTOCOL* EFI_FILE_HANDLE;

// FileName is resolved against This, which may be a directory or the volume root. Attributes
// matter only when EFI_FILE_MODE_CREATE is set. NewHandle needs its own Close.
typedef EFI_STATUS(EFIAPI* EFI_FILE_OPEN)(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle,
                                          const CHAR16* FileName, UINT64 OpenMode,
                                          UINT64 Attributes);
typedef EFI_STATUS(EFIAPI* EFI_FILE_CLOSE)(EFI_FILE_PROTOCOL* This);
// Closes the handle whatever the outcome, so This must not be used or closed again. A file that
// could not be removed is reported as a warning status, which a test for errors alone does not
// catch.
typedef EFI_STATUS(EFIAPI* EFI_FILE_DELETE)(EFI_FILE_PROTOCOL* This);
// BufferSize is in bytes: capacity on entry, amount read on return. On a directory each call
// yields one EFI_FILE_INFO, and a returned size of 0 marks the end; if the buffer is too small,
// BufferSize receives the size needed.
typedef EFI_STATUS(EFIAPI* EFI_FILE_READ)(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_FILE_WRITE)(EFI_FILE_PROTOCOL* This, UINTN* BufferSize,
                                           const VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_FILE_GET_POSITION)(EFI_FILE_PROTOCOL* This, UINT64* Position);
// A position of 0xFFFFFFFFFFFFFFFF moves to the end of the file. A directory accepts only 0, which
// restarts its listing.
typedef EFI_STATUS(EFIAPI* EFI_FILE_SET_POSITION)(EFI_FILE_PROTOCOL* This, UINT64 Position);
// Usually called twice: first with a small buffer to learn the needed BufferSize, then with one of
// that size.
typedef EFI_STATUS(EFIAPI* EFI_FILE_GET_INFO)(EFI_FILE_PROTOCOL* This,
                                              const EFI_GUID* InformationType, UINTN* BufferSize,
                                              VOID* Buffer);
// BufferSize is passed by value here, unlike in GetInfo, since nothing is returned through it.
typedef EFI_STATUS(EFIAPI* EFI_FILE_SET_INFO)(EFI_FILE_PROTOCOL* This,
                                              const EFI_GUID* InformationType, UINTN BufferSize,
                                              const VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_FILE_FLUSH)(EFI_FILE_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* EFI_FILE_OPEN_EX)(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle,
                                             const CHAR16* FileName, UINT64 OpenMode,
                                             UINT64 Attributes, EFI_FILE_IO_TOKEN* Token);
typedef EFI_STATUS(EFIAPI* EFI_FILE_READ_EX)(EFI_FILE_PROTOCOL* This, EFI_FILE_IO_TOKEN* Token);
typedef EFI_STATUS(EFIAPI* EFI_FILE_WRITE_EX)(EFI_FILE_PROTOCOL* This, EFI_FILE_IO_TOKEN* Token);
typedef EFI_STATUS(EFIAPI* EFI_FILE_FLUSH_EX)(EFI_FILE_PROTOCOL* This, EFI_FILE_IO_TOKEN* Token);

// Revision 1 files end after Flush; the Ex members are there only from EFI_FILE_PROTOCOL_REVISION2.
struct EFI_FILE_PROTOCOL {
  UINT64 Revision;
  EFI_FILE_OPEN Open;
  EFI_FILE_CLOSE Close;
  EFI_FILE_DELETE Delete;
  EFI_FILE_READ Read;
  EFI_FILE_WRITE Write;
  EFI_FILE_GET_POSITION GetPosition;
  EFI_FILE_SET_POSITION SetPosition;
  EFI_FILE_GET_INFO GetInfo;
  EFI_FILE_SET_INFO SetInfo;
  EFI_FILE_FLUSH Flush;
  EFI_FILE_OPEN_EX OpenEx;
  EFI_FILE_READ_EX ReadEx;
  EFI_FILE_WRITE_EX WriteEx;
  EFI_FILE_FLUSH_EX FlushEx;
};

// ---- Simple file system protocol -------------------------------------------------------------
inline constexpr UINT64 EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION = 0x00010000;

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL;

// Root is an open file handle that the caller must Close.
typedef EFI_STATUS(EFIAPI* EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_OPEN_VOLUME)(
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* This, EFI_FILE_PROTOCOL** Root);

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
  UINT64 Revision;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_OPEN_VOLUME OpenVolume;
};

// ---- Information records ---------------------------------------------------------------------
// Each record ends in a NUL-terminated name; Size (where present) counts the whole record with
// its name, and SIZE_OF_... is the length of the fixed part.
inline constexpr EFI_GUID EFI_FILE_INFO_ID = {
    0x09576e92, 0x6d3f, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};

struct EFI_FILE_INFO {
  UINT64 Size;
  UINT64 FileSize;
  UINT64 PhysicalSize;
  EFI_TIME CreateTime;
  EFI_TIME LastAccessTime;
  // In SetInfo, a time that is all zero leaves the stored one unchanged.
  EFI_TIME ModificationTime;
  UINT64 Attribute;
  CHAR16 FileName[1];
};
// Taken from the offset because sizeof gives 88, counting one name unit and tail padding. A record
// named "a.txt" takes 80 + 6 * 2 = 92 bytes with its NUL.
inline constexpr UINTN SIZE_OF_EFI_FILE_INFO = __builtin_offsetof(EFI_FILE_INFO, FileName);

inline constexpr EFI_GUID EFI_FILE_SYSTEM_INFO_ID = {
    0x09576e93, 0x6d3f, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};

struct EFI_FILE_SYSTEM_INFO {
  UINT64 Size;
  // One byte, followed by seven of padding, so that VolumeSize lands at offset 16.
  BOOLEAN ReadOnly;
  UINT64 VolumeSize;
  UINT64 FreeSpace;
  UINT32 BlockSize;
  CHAR16 VolumeLabel[1];
};
// Here sizeof would give 40 rather than 36, for the same reason as in EFI_FILE_INFO.
inline constexpr UINTN SIZE_OF_EFI_FILE_SYSTEM_INFO =
    __builtin_offsetof(EFI_FILE_SYSTEM_INFO, VolumeLabel);

inline constexpr EFI_GUID EFI_FILE_SYSTEM_VOLUME_LABEL_ID = {
    0xdb47d7d3, 0xfe81, 0x11d3, {0x9a, 0x35, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};

struct EFI_FILE_SYSTEM_VOLUME_LABEL {
  CHAR16 VolumeLabel[1];
};
// Zero, since the record is nothing but the name: the label "BOOT" takes 0 + 5 * 2 = 10 bytes.
inline constexpr UINTN SIZE_OF_EFI_FILE_SYSTEM_VOLUME_LABEL =
    __builtin_offsetof(EFI_FILE_SYSTEM_VOLUME_LABEL, VolumeLabel);

// ---- Layout checks ---------------------------------------------------------------------------
static_assert(sizeof(EFI_FILE_IO_TOKEN) == 4 * sizeof(void*), "EFI_FILE_IO_TOKEN size");
// Revision plus 14 function pointers: 8 + 14 * 8 = 120, or 8 + 14 * 4 = 64 with 32-bit pointers.
static_assert(sizeof(EFI_FILE_PROTOCOL) == (sizeof(void*) == 8 ? 120 : 64),
              "EFI_FILE_PROTOCOL size");
static_assert(__builtin_offsetof(EFI_FILE_PROTOCOL, Open) == 8, "EFI_FILE_PROTOCOL.Open");
static_assert(__builtin_offsetof(EFI_FILE_PROTOCOL, GetInfo) == (sizeof(void*) == 8 ? 64 : 36),
              "EFI_FILE_PROTOCOL.GetInfo");
static_assert(__builtin_offsetof(EFI_FILE_PROTOCOL, OpenEx) == (sizeof(void*) == 8 ? 88 : 48),
              "EFI_FILE_PROTOCOL.OpenEx");
// The same at both widths: with 4-byte pointers the 8-byte alignment of Revision pads 12 up to 16.
static_assert(sizeof(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL) == 16, "EFI_SIMPLE_FILE_SYSTEM size");
static_assert(__builtin_offsetof(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL, OpenVolume) == 8,
              "EFI_SIMPLE_FILE_SYSTEM_PROTOCOL.OpenVolume");
static_assert(__builtin_offsetof(EFI_FILE_INFO, CreateTime) == 24, "EFI_FILE_INFO.CreateTime");
// Three 8-byte sizes and three 16-byte EFI_TIME values come first: 24 + 48 = 72.
static_assert(__builtin_offsetof(EFI_FILE_INFO, Attribute) == 72, "EFI_FILE_INFO.Attribute");
static_assert(SIZE_OF_EFI_FILE_INFO == 80, "EFI_FILE_INFO.FileName");
static_assert(__builtin_offsetof(EFI_FILE_SYSTEM_INFO, VolumeSize) == 16,
              "EFI_FILE_SYSTEM_INFO.VolumeSize");
static_assert(__builtin_offsetof(EFI_FILE_SYSTEM_INFO, BlockSize) == 32,
              "EFI_FILE_SYSTEM_INFO.BlockSize");
static_assert(SIZE_OF_EFI_FILE_SYSTEM_INFO == 36, "EFI_FILE_SYSTEM_INFO.VolumeLabel");
static_assert(SIZE_OF_EFI_FILE_SYSTEM_VOLUME_LABEL == 0, "EFI_FILE_SYSTEM_VOLUME_LABEL");

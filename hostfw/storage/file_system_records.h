// The records behind the file protocol, shared by file_system.cpp (volumes, Open, Close, Delete,
// Flush), file_io.cpp (Read, Write, positions) and file_info.cpp (GetInfo, SetInfo).
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "hostfw/storage/file_attributes.h"
#include "hostfw/storage/file_system.h"
#include "hostfw/storage/host_folder.h"
#include "uefi/uefi.h"

namespace hostfw {

struct OPEN_FILE;

struct HOST_VOLUME {
  VOLUME_SETTINGS settings;
  std::unique_ptr<HOST_FOLDER> folder;
  FILE_ATTRIBUTE_STORE attributes;
  INT64 growth = 0;                           // net bytes the files grew during the run
  std::unordered_set<OPEN_FILE*> open_files;  // so renames and deletes reach every handle
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system = nullptr;
};

// One handle an image holds. A handle names its entry by path (kept up to date by renames through
// any handle); a file handle also holds the host file open, so I/O never re-resolves the path.
struct OPEN_FILE {
  HOST_VOLUME* volume = nullptr;
  VOLUME_PATH path;
  // The name GetInfo shows: the last component as the opener spelt it, as U-Boot reports it
  // (directory reads show the names as kept).
  std::u16string shown_name;
  bool directory = false;
  bool writable = false;
  bool overlay = false;
  bool gone = false;  // the entry was deleted through another handle
  UNIQUE_FD fd;       // files only
  UINT64 position = 0;
  // Directory reading: the names taken at the first read after opening or rewinding ("." and
  // ".." included), so that entries created or deleted meanwhile cannot upset the walk.
  bool listing_taken = false;
  std::vector<std::u16string> listing;
  size_t next_entry = 0;
};

// The handle an image holds: the protocol table first, in firmware memory below 4 GiB.
struct FILE_RECORD {
  EFI_FILE_PROTOCOL Protocol;
  OPEN_FILE* file;
};

// The open file behind an image's handle; nullptr for anything that is not a live handle.
OPEN_FILE* FileOf(EFI_FILE_PROTOCOL* handle);

// ---- Shared rules ------------------------------------------------------------------------------
EFI_STATUS StatusFromErrno(int error);
// The node's attributes: the stored ones (none unless set, as U-Boot shows FAT entries) plus
// EFI_FILE_DIRECTORY; overlay files are read-only.
UINT64 AttributesOf(const HOST_VOLUME& volume, const FOLDER_NODE& node);
// Whether the files may grow by `bytes` more before the volume counts as full.
bool VolumeHasRoom(const HOST_VOLUME& volume, UINT64 bytes);
UINT64 VolumeFreeBytes(const HOST_VOLUME& volume);
std::u16string VolumeLabel(const HOST_VOLUME& volume);
// Resolves a name an image gave relative to `base` ("\\" starts at the root, "." and ".." are
// taken in volume terms); false for a name longer than the limit, or one that climbs above the
// root (then `above_root` is set).
bool ResolveVolumePath(const VOLUME_PATH& base, const CHAR16* name, VOLUME_PATH* path,
                       bool* above_root = nullptr);
// The EFI_FILE_INFO of a node, shown under `name`.
std::vector<uint8_t> FileInfoRecord(const HOST_VOLUME& volume, const FOLDER_NODE& node,
                                    const std::u16string& name);
// Copies a record out to an image's buffer, or reports the size it needs.
EFI_STATUS CopyRecordOut(const void* record, UINTN size, UINTN* buffer_size, VOID* buffer);

// ---- Members of the file protocol ---------------------------------------------------------------
EFI_STATUS EFIAPI FileRead(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);
EFI_STATUS EFIAPI FileWrite(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, const VOID* Buffer);
EFI_STATUS EFIAPI FileGetPosition(EFI_FILE_PROTOCOL* This, UINT64* Position);
EFI_STATUS EFIAPI FileSetPosition(EFI_FILE_PROTOCOL* This, UINT64 Position);
EFI_STATUS EFIAPI FileGetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType,
                              UINTN* BufferSize, VOID* Buffer);
EFI_STATUS EFIAPI FileSetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType,
                              UINTN BufferSize, const VOID* Buffer);

}  // namespace hostfw

// Folder volumes: the simple file system protocol and the file protocol's Open, Close, Delete
// and Flush. Read, Write and positions are in file_io.cpp; GetInfo and SetInfo in file_info.cpp.
#include "hostfw/storage/file_system.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "hostfw/storage/fat_names.h"
#include "hostfw/storage/file_system_records.h"
#include "hostfw/firmware.h"
#include "hostfw/machine.h"
#include "hostfw/memory/memory.h"
#include "hostfw/protocol_record.h"

namespace hostfw {
namespace {

// Placed in arena memory by CreateHostVolume, while the HOST_VOLUME it points to stays in host
// memory, owned by Volumes.
struct FILE_SYSTEM_RECORD {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL Protocol;
  HOST_VOLUME* volume;
};

// Names an image may pass are bounded so that a string without its terminator stops somewhere.
constexpr size_t NAME_LENGTH_LIMIT = 32768;

// Volumes are held through unique_ptr so that growing the vector does not move a HOST_VOLUME;
// OPEN_FILE::volume and the pointer CreateHostVolume returns rely on that address.
std::vector<std::unique_ptr<HOST_VOLUME>> Volumes;
// Owns the open files, keyed by the address of the record the image holds. A handle is live just
// as long as its key is here.
std::map<FILE_RECORD*, std::unique_ptr<OPEN_FILE>> OpenFiles;

// Declared ahead because FILE_PROTOCOL_TEMPLATE takes their addresses before they are defined.
EFI_STATUS EFIAPI FileOpen(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle,
                           const CHAR16* FileName, UINT64 OpenMode, UINT64 Attributes);
EFI_STATUS EFIAPI FileClose(EFI_FILE_PROTOCOL* This);
EFI_STATUS EFIAPI FileDelete(EFI_FILE_PROTOCOL* This);
EFI_STATUS EFIAPI FileFlush(EFI_FILE_PROTOCOL* This);

// The asynchronous members are not offered; a call of one above TPL_CALLBACK is reported all
// the same, as the caller would break the rules on a firmware that has them.
EFI_STATUS EFIAPI FileOpenEx(EFI_FILE_PROTOCOL*, EFI_FILE_PROTOCOL**, const CHAR16*, UINT64, UINT64,
                             EFI_FILE_IO_TOKEN*) {
  CheckFileCallTpl("EFI_FILE_PROTOCOL.OpenEx");
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI FileReadEx(EFI_FILE_PROTOCOL*, EFI_FILE_IO_TOKEN*) {
  CheckFileCallTpl("EFI_FILE_PROTOCOL.ReadEx");
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI FileWriteEx(EFI_FILE_PROTOCOL*, EFI_FILE_IO_TOKEN*) {
  CheckFileCallTpl("EFI_FILE_PROTOCOL.WriteEx");
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI FileFlushEx(EFI_FILE_PROTOCOL*, EFI_FILE_IO_TOKEN*) {
  CheckFileCallTpl("EFI_FILE_PROTOCOL.FlushEx");
  return EFI_UNSUPPORTED;
}

// Copied into each new handle's record. The initialisers are positional and must follow the member
// order of EFI_FILE_PROTOCOL: FileClose and FileDelete have the same signature, so swapping them
// would still compile.
constexpr EFI_FILE_PROTOCOL FILE_PROTOCOL_TEMPLATE = {
    EFI_FILE_PROTOCOL_REVISION2,
    FileOpen,
    FileClose,
    FileDelete,
    FileRead,
    FileWrite,
    FileGetPosition,
    FileSetPosition,
    FileGetInfo,
    FileSetInfo,
    FileFlush,
    FileOpenEx,
    FileReadEx,
    FileWriteEx,
    FileFlushEx,
};

// Builds the host-side OPEN_FILE first and the image's record second. On failure *handle is left
// alone and the unique_ptr drops the half-built file.
EFI_STATUS NewFileHandle(HOST_VOLUME& volume, const FOLDER_NODE& node,
                         const std::u16string& shown_name, bool writable,
                         EFI_FILE_PROTOCOL** handle) {
  auto file = std::make_unique<OPEN_FILE>();
  file->volume = &volume;
  file->path = node.path;
  file->shown_name = shown_name;
  file->directory = node.kind == NODE_DIRECTORY;
  file->writable = writable;
  file->overlay = node.overlay;
  // Overlay files are opened by their own host path and only for reading. Real files are opened
  // relative to the parent descriptor from Locate; if the entry has become a symbolic link since
  // then, O_NOFOLLOW makes the open fail with ELOOP.
  if (!file->directory) {
    if (node.overlay)
      file->fd.Reset(open(node.overlay_file.c_str(), O_RDONLY | O_CLOEXEC));
    else
      file->fd.Reset(openat(node.parent.Get(), node.HostName().c_str(),
                            (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC));
    if (!file->fd.Valid()) return StatusFromErrno(errno);
  }
  auto* record = static_cast<FILE_RECORD*>(ArenaAllocateZeroed(sizeof(FILE_RECORD)));
  if (record == nullptr) return EFI_OUT_OF_RESOURCES;
  record->Protocol = FILE_PROTOCOL_TEMPLATE;
  record->file = file.get();
  // The raw pointer goes into the volume's set before the move on the next line empties `file`.
  // DeleteEntry walks this set to reach the other handles.
  volume.open_files.insert(file.get());
  OpenFiles[record] = std::move(file);
  *handle = &record->Protocol;
  return EFI_SUCCESS;
}

// A handle that is not live is ignored. The volume's set is cleared of the pointer first, because
// erasing the map entry destroys the OPEN_FILE.
void CloseFile(EFI_FILE_PROTOCOL* handle) {
  auto* record = RecordFromProtocol<FILE_RECORD>(handle);
  auto found = OpenFiles.find(record);
  if (found == OpenFiles.end()) return;
  found->second->volume->open_files.erase(found->second.get());
  OpenFiles.erase(found);
  ArenaFree(record);
}

// Makes the entry `name` inside `parent` on the host (creating the directories only overlays
// hold first) and records the attributes asked for.
EFI_STATUS CreateEntry(HOST_VOLUME& volume, FOLDER_NODE parent, const std::u16string& name,
                       UINT64 attributes) {
  // A directory that only overlays supply has no descriptor to create in. With just an overlay at
  // \EFI\BOOT\Shell.efi, creating \EFI\BOOT\a.txt first makes EFI and EFI/BOOT on the host, then
  // locates the parent again to get its descriptor.
  if (parent.overlay) {
    if (int error = volume.folder->MakeReal(parent.path)) return StatusFromErrno(error);
    parent = volume.folder->Locate(parent.path);
    if (!parent.directory.Valid()) return EFI_DEVICE_ERROR;
  }
  std::string host_name = Ucs2ToUtf8(name);
  bool directory = (attributes & EFI_FILE_DIRECTORY) != 0;
  if (directory) {
    if (mkdirat(parent.directory.Get(), host_name.c_str(), 0777) != 0)
      return StatusFromErrno(errno);
  } else {
    // O_EXCL refuses a host entry that lookups do not show, such as a symbolic link; EEXIST then
    // becomes EFI_ACCESS_DENIED. This descriptor serves only to create the file, and NewFileHandle
    // opens it again in the handle's own mode.
    UNIQUE_FD created(openat(parent.directory.Get(), host_name.c_str(),
                             O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!created.Valid()) return StatusFromErrno(errno);
  }
  VOLUME_PATH path = parent.path;
  path.push_back(name);
  // Attributes still stored for an earlier entry at this path must not pass to the new one. When
  // no storable bit is asked for, no record is set and AttributesOf takes the missing record as 0.
  volume.attributes.Forget(path);
  if (UINT64 wanted = attributes & STORED_ATTRIBUTES) volume.attributes.Set(path, {wanted, {}, {}});
  return EFI_SUCCESS;
}

// Arguments are checked first, then the path, then the volume's state. EFI_FILE_MODE_CREATE on an
// entry that exists simply opens it, and Attributes then have no effect beyond the validity check.
EFI_STATUS EFIAPI FileOpen(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle,
                           const CHAR16* FileName, UINT64 OpenMode, UINT64 Attributes) {
  CheckFileCallTpl("EFI_FILE_PROTOCOL.Open");
  OPEN_FILE* base = FileOf(This);
  if (base == nullptr || NewHandle == nullptr || FileName == nullptr) return EFI_INVALID_PARAMETER;
  constexpr UINT64 READ = EFI_FILE_MODE_READ, WRITE = EFI_FILE_MODE_WRITE;
  // Just three combinations pass: read, read with write, and read with write and create. Write
  // alone, or create without write, is refused.
  if (OpenMode != READ && OpenMode != (READ | WRITE) &&
      OpenMode != (READ | WRITE | EFI_FILE_MODE_CREATE))
    return EFI_INVALID_PARAMETER;
  if ((Attributes & ~EFI_FILE_VALID_ATTR) != 0) return EFI_INVALID_PARAMETER;
  if (base->gone) return EFI_DEVICE_ERROR;
  VOLUME_PATH path;
  bool above_root = false;
  // From the root, "..\x" gives EFI_NOT_FOUND, while a name over the length limit gives
  // EFI_INVALID_PARAMETER.
  if (!ResolveVolumePath(base->path, FileName, &path, &above_root))
    return above_root ? EFI_NOT_FOUND : EFI_INVALID_PARAMETER;

  HOST_VOLUME& volume = *base->volume;
  bool write = (OpenMode & WRITE) != 0;
  FOLDER_NODE node = volume.folder->Locate(path);
  if (node.kind == NODE_MISSING) {
    if ((OpenMode & EFI_FILE_MODE_CREATE) == 0) return EFI_NOT_FOUND;
    // Only the last component can be created. For \A\B with \A missing, the parent lookup fails
    // and the result is EFI_NOT_FOUND, even on a read-only volume.
    VOLUME_PATH parent_path(path.begin(), path.end() - 1);
    FOLDER_NODE parent = volume.folder->Locate(parent_path);
    if (parent.kind != NODE_DIRECTORY) return EFI_NOT_FOUND;
    if (volume.settings.read_only) return EFI_WRITE_PROTECTED;
    if (!IsValidFatName(path.back())) return EFI_INVALID_PARAMETER;
    if (EFI_STATUS status = CreateEntry(volume, std::move(parent), path.back(), Attributes);
        EFI_ERROR(status))
      return status;
    // CreateEntry returns no node, so the new entry is looked up again for the descriptors and the
    // path that the handle needs.
    node = volume.folder->Locate(path);
    if (node.kind == NODE_MISSING) return EFI_DEVICE_ERROR;
  } else if (write) {
    if (volume.settings.read_only) return EFI_WRITE_PROTECTED;
    // A read-only directory still opens for write, as on FAT, where the attribute does not
    // protect a directory's entries; deleting it is what fails.
    if (node.kind == NODE_FILE && (AttributesOf(volume, node) & EFI_FILE_READ_ONLY))
      return EFI_ACCESS_DENIED;
  }
  // path.back() keeps the opener's spelling and node.path the stored one: opening SHELL.EFI on a
  // host file Shell.efi shows SHELL.EFI but works on Shell.efi.
  return NewFileHandle(volume, node, path.empty() ? u"" : path.back(), write, NewHandle);
}

EFI_STATUS EFIAPI FileClose(EFI_FILE_PROTOCOL* This) {
  CheckFileCallTpl("EFI_FILE_PROTOCOL.Close");
  if (FileOf(This) == nullptr) return EFI_INVALID_PARAMETER;
  CloseFile(This);
  return EFI_SUCCESS;
}

// Removes the handle's entry; false when FAT would refuse.
bool DeleteEntry(OPEN_FILE& file) {
  HOST_VOLUME& volume = *file.volume;
  // The root has an empty path and cannot be removed, and an overlay entry has no host entry
  // inside the folder to unlink.
  if (file.gone || file.overlay || !file.writable || volume.settings.read_only || file.path.empty())
    return false;
  // The handle keeps only a path, so the parent descriptor is fetched anew. The attributes are
  // also read now, so a read-only bit stored after the handle was opened still blocks the
  // deletion.
  FOLDER_NODE node = volume.folder->Locate(file.path);
  if (!node.IsReal() || (AttributesOf(volume, node) & EFI_FILE_READ_ONLY)) return false;
  if (node.kind == NODE_DIRECTORY) {
    // List includes overlay entries, so a directory that is empty on the host but shows an overlay
    // is kept. Host entries that List hides make unlinkat itself fail, as the directory is not
    // empty.
    if (!volume.folder->List(node).empty()) return false;
    if (unlinkat(node.parent.Get(), node.HostName().c_str(), AT_REMOVEDIR) != 0) return false;
  } else {
    if (unlinkat(node.parent.Get(), node.HostName().c_str(), 0) != 0) return false;
    // Deleting gives room back, also for files that were there before the run. With a limit of
    // 1000 and growth 0, deleting a 200-byte file makes growth -200 and leaves 1200 bytes to
    // write.
    volume.growth -= node.status.st_size;
  }
  volume.attributes.Forget(file.path);
  // Marks the other handles on this entry, and on paths below it, so that Open and Flush on them
  // return EFI_DEVICE_ERROR. The caller closes `file` itself.
  for (OPEN_FILE* other : volume.open_files)
    if (other != &file && PathStartsWith(other->path, file.path)) other->gone = true;
  return true;
}

EFI_STATUS EFIAPI FileDelete(EFI_FILE_PROTOCOL* This) {
  CheckFileCallTpl("EFI_FILE_PROTOCOL.Delete");
  OPEN_FILE* file = FileOf(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  // The handle is closed whether or not the entry could be removed, and only after DeleteEntry,
  // since CloseFile destroys `file`. A refusal is reported as a warning, which EFI_ERROR does not
  // count as a failure.
  bool deleted = DeleteEntry(*file);
  CloseFile(This);
  return deleted ? EFI_SUCCESS : EFI_WARN_DELETE_FAILURE;
}

EFI_STATUS EFIAPI FileFlush(EFI_FILE_PROTOCOL* This) {
  CheckFileCallTpl("EFI_FILE_PROTOCOL.Flush");
  OPEN_FILE* file = FileOf(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  if (file->gone) return EFI_DEVICE_ERROR;
  if (!file->writable) return EFI_ACCESS_DENIED;
  if (file->volume->settings.read_only) return EFI_WRITE_PROTECTED;
  // Host writes are already in the host's cache; nothing is held back here.
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* This, EFI_FILE_PROTOCOL** Root) {
  CheckFileCallTpl("EFI_SIMPLE_FILE_SYSTEM_PROTOCOL.OpenVolume");
  // The pointer is matched against the protocols of known volumes, so one that belongs to no
  // volume is refused.
  auto known = std::find_if(Volumes.begin(), Volumes.end(),
                            [&](const auto& volume) { return volume->file_system == This; });
  if (This == nullptr || known == Volumes.end() || Root == nullptr) return EFI_INVALID_PARAMETER;
  HOST_VOLUME& volume = **known;
  FOLDER_NODE root = volume.folder->Locate({});
  if (root.kind != NODE_DIRECTORY) return EFI_DEVICE_ERROR;
  // Each call gives a separate root handle. It is writable unless the volume is read-only, which
  // lets Flush succeed on it; Delete is still refused because the path is empty.
  return NewFileHandle(volume, root, u"", !volume.settings.read_only, Root);
}

}  // namespace

// ---- Shared rules ------------------------------------------------------------------------------

OPEN_FILE* FileOf(EFI_FILE_PROTOCOL* handle) {
  // The result stays valid until CloseFile or ResetHostVolumes removes the entry; opening other
  // files does not move it.
  auto found = OpenFiles.find(RecordFromProtocol<FILE_RECORD>(handle));
  return found == OpenFiles.end() ? nullptr : found->second.get();
}

// Expects the errno of a call that failed: 0 has no case of its own and would come out as
// EFI_DEVICE_ERROR.
EFI_STATUS StatusFromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EEXIST:
      return EFI_ACCESS_DENIED;
    case EROFS:
      return EFI_WRITE_PROTECTED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return EFI_VOLUME_FULL;
    case ENOENT:
    case ENOTDIR:
    // O_NOFOLLOW reports a symbolic link this way, and links are not shown in the volume, so the
    // entry counts as missing.
    case ELOOP:
      return EFI_NOT_FOUND;
    case ENAMETOOLONG:
    case EINVAL:
      return EFI_INVALID_PARAMETER;
    case ENOMEM:
    case EMFILE:
    case ENFILE:
      return EFI_OUT_OF_RESOURCES;
    default:
      return EFI_DEVICE_ERROR;
  }
}

UINT64 AttributesOf(const HOST_VOLUME& volume, const FOLDER_NODE& node) {
  bool directory = node.kind == NODE_DIRECTORY;
  // Overlay directories do not get the read-only bit, as new entries may be created inside them;
  // CreateEntry then makes them real.
  if (node.overlay) return directory ? EFI_FILE_DIRECTORY : EFI_FILE_READ_ONLY;
  if (node.path.empty()) return EFI_FILE_DIRECTORY;
  const FILE_ATTRIBUTE_RECORD* stored = volume.attributes.Find(node.path);
  UINT64 attributes = stored ? stored->attributes : 0;
  return attributes | (directory ? EFI_FILE_DIRECTORY : 0);
}

UINT64 VolumeFreeBytes(const HOST_VOLUME& volume) {
  UINT64 free_bytes = volume.settings.size_bytes;
  if (volume.settings.volume_full_after_bytes) {
    // Signed, because growth may exceed the limit or be negative. With a limit of 1000, growth 300
    // leaves 700, while growth 1200 gives -200, which counts as 0.
    INT64 left = INT64(*volume.settings.volume_full_after_bytes) - volume.growth;
    free_bytes = std::min<UINT64>(free_bytes, left > 0 ? UINT64(left) : 0);
  }
  FOLDER_NODE root = volume.folder->Locate({});
  struct statvfs host {};
  // The host's own free space caps the figure too; if it cannot be read, the configured limits
  // stand alone.
  if (root.directory.Valid() && fstatvfs(root.directory.Get(), &host) == 0)
    free_bytes = std::min<UINT64>(free_bytes, UINT64(host.f_bavail) * host.f_frsize);
  return free_bytes;
}

bool VolumeHasRoom(const HOST_VOLUME& volume, UINT64 bytes) {
  // Without a limit there is always room, and zero bytes fit even when growth is past the limit.
  // With limit 1000 and growth 300, 700 bytes fit and 701 do not.
  if (bytes == 0 || !volume.settings.volume_full_after_bytes) return true;
  INT64 left = INT64(*volume.settings.volume_full_after_bytes) - volume.growth;
  // The sign is tested before the cast, as a negative value would turn into a huge unsigned one.
  return left >= 0 && bytes <= UINT64(left);
}

std::u16string VolumeLabel(const HOST_VOLUME& volume) {
  return volume.attributes.Label().value_or(volume.settings.label);
}

// Works on the text alone: "gone\..\x" resolves to "x" without asking whether "gone" exists. From
// base \EFI, "BOOT\..\a.efi" becomes \EFI\BOOT, then \EFI, then \EFI\a.efi.
bool ResolveVolumePath(const VOLUME_PATH& base, const CHAR16* name, VOLUME_PATH* path,
                       bool* above_root) {
  if (above_root) *above_root = false;
  size_t length = 0;
  while (name[length] != 0)
    if (++length > NAME_LENGTH_LIMIT) return false;
  *path = name[0] == u'\\' ? VOLUME_PATH() : base;
  std::u16string text(name, length);
  // A last component without a backslash ends at text.size(), which sets start one past it and
  // stops the loop.
  for (size_t start = 0; start <= text.size();) {
    size_t end = std::min(text.find(u'\\', start), text.size());
    std::u16string component = text.substr(start, end - start);
    start = end + 1;
    // Doubled and trailing backslashes add nothing, and an empty name yields the base itself.
    if (component.empty() || component == u".") continue;
    if (component == u"..") {
      // ".." never leaves the volume; like U-Boot's FAT, naming the root's parent finds nothing.
      if (path->empty()) {
        if (above_root) *above_root = true;
        return false;
      }
      path->pop_back();
      continue;
    }
    path->push_back(component);
  }
  return true;
}

EFI_STATUS CopyRecordOut(const void* record, UINTN size, UINTN* buffer_size, VOID* buffer) {
  // The size is checked before the buffer, so a caller can pass size 0 with a null buffer to learn
  // the size needed. A null buffer is an error only once the stated size is large enough.
  if (*buffer_size < size) {
    *buffer_size = size;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  std::copy_n(static_cast<const uint8_t*>(record), size, static_cast<uint8_t*>(buffer));
  *buffer_size = size;
  return EFI_SUCCESS;
}

// ---- Volumes -----------------------------------------------------------------------------------

HOST_VOLUME* CreateHostVolume(const VOLUME_SETTINGS& settings, std::string* error) {
  auto volume = std::make_unique<HOST_VOLUME>();
  volume->settings = settings;
  // The volume joins Volumes in the last step, so an early return leaves nothing registered.
  volume->folder = HOST_FOLDER::Open(settings.folder, error);
  if (!volume->folder || !volume->attributes.Load(settings.attributes_file, error)) return nullptr;
  auto* record = static_cast<FILE_SYSTEM_RECORD*>(ArenaAllocateZeroed(sizeof(FILE_SYSTEM_RECORD)));
  if (record == nullptr) {
    *error = "folder " + QuotePath(settings.folder) + ": out of firmware memory for the volume";
    return nullptr;
  }
  record->Protocol.Revision = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION;
  record->Protocol.OpenVolume = OpenVolume;
  record->volume = volume.get();
  volume->file_system = &record->Protocol;
  Volumes.push_back(std::move(volume));
  return Volumes.back().get();
}

EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* HostVolumeFileSystem(HOST_VOLUME* volume) {
  return volume->file_system;
}

// The path is taken from the root with or without a leading backslash. One that climbs above the
// root or is too long is dropped without a report.
void AddHostVolumeOverlay(HOST_VOLUME* volume, const std::u16string& volume_path,
                          const std::string& host_file) {
  VOLUME_PATH path;
  if (ResolveVolumePath({}, volume_path.c_str(), &path))
    volume->folder->AddOverlay(path, host_file);
}

bool SaveHostVolumeAttributes(HOST_VOLUME* volume, std::string* error) {
  return volume->attributes.Save(error);
}

void ResetHostVolumes() {
  // Open files go first because they point into the volumes. Afterwards FileOf finds none of the
  // old handles, and HOST_VOLUME pointers given out earlier must not be used.
  OpenFiles.clear();
  Volumes.clear();
}

}  // namespace hostfw

// The file protocol's GetInfo and SetInfo: file information (attributes, size, times, rename),
// file-system information and the volume label.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "hostfw/storage/fat_names.h"
#include "hostfw/storage/file_system_records.h"
#include "hostfw/firmware.h"

namespace hostfw {
namespace {

// ---- Times: host times are UTC; FAT keeps no zone, so none is claimed ---------------------------

EFI_TIME EfiTimeFromHost(time_t seconds) {
  // struct tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 2 become March
  // 2024. Nanosecond stays zero, since the input holds whole seconds.
  struct tm fields {};
  gmtime_r(&seconds, &fields);
  EFI_TIME time{};
  time.Year = UINT16(fields.tm_year + 1900);
  time.Month = UINT8(fields.tm_mon + 1);
  time.Day = UINT8(fields.tm_mday);
  time.Hour = UINT8(fields.tm_hour);
  time.Minute = UINT8(fields.tm_min);
  time.Second = UINT8(fields.tm_sec);
  time.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  return time;
}

// The reverse of EfiTimeFromHost. timegm reads the fields as UTC, where mktime would apply the
// host's local zone. Nanosecond and TimeZone take no part.
time_t HostTimeFromEfi(const EFI_TIME& time) {
  struct tm fields {};
  fields.tm_year = time.Year - 1900;
  fields.tm_mon = time.Month - 1;
  fields.tm_mday = time.Day;
  fields.tm_hour = time.Hour;
  fields.tm_min = time.Minute;
  fields.tm_sec = time.Second;
  return timegm(&fields);
}

// An all-zero time in a SetInfo record asks for no change to that time.
bool IsZeroTime(const EFI_TIME& time) {
  EFI_TIME zero{};
  return std::memcmp(&time, &zero, sizeof time) == 0;
}

// Compares down to the second, the precision EfiTimeFromHost gives, so times read through GetInfo
// and handed back unchanged count as equal.
bool SameTime(const EFI_TIME& a, const EFI_TIME& b) {
  return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour &&
         a.Minute == b.Minute && a.Second == b.Second;
}

bool IsValidTime(const EFI_TIME& time) {
  static constexpr UINT8 DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (time.Year < 1900 || time.Year > 9999 || time.Month < 1 || time.Month > 12) return false;
  bool leap = (time.Year % 4 == 0 && time.Year % 100 != 0) || time.Year % 400 == 0;
  // DAYS holds 29 for February, cut to 28 outside leap years: 2000 is divisible by 400 and keeps
  // 29, 1900 is not and gets 28.
  UINT8 days = time.Month == 2 && !leap ? 28 : DAYS[time.Month - 1];
  return time.Day >= 1 && time.Day <= days && time.Hour < 24 && time.Minute < 60 &&
         time.Second < 60 && time.Nanosecond < 1000000000 &&
         (time.TimeZone == EFI_UNSPECIFIED_TIMEZONE ||
          (time.TimeZone >= -1440 && time.TimeZone <= 1440));
}

// With a unit of 512, 513 gives 1024, 512 stays 512 and 0 stays 0. The unit must not be zero.
UINT64 RoundUp(UINT64 value, UINT64 unit) { return (value + unit - 1) / unit * unit; }

// The node behind an open handle, with a file's status taken from its own descriptor (the
// entry may have been renamed or replaced on the host meanwhile).
FOLDER_NODE NodeOf(const OPEN_FILE& file) {
  // Locate supplies the parent directory and host name that renaming and setting times need. For a
  // file the kind is then forced to NODE_FILE, so an open file still answers after its entry has
  // gone from the host.
  FOLDER_NODE node = file.volume->folder->Locate(file.path);
  if (!file.directory) {
    struct stat status;
    if (fstat(file.fd.Get(), &status) != 0) return {};
    node.kind = NODE_FILE;
    node.path = file.path;
    node.overlay = file.overlay;
    node.status = status;
  }
  return node;
}

std::vector<uint8_t> NamedRecord(const void* fixed, size_t fixed_size, const std::u16string& name) {
  // The buffer starts zeroed and has room for one character more than the name, which becomes its
  // terminator. A label "AB" without a fixed part takes 6 bytes.
  std::vector<uint8_t> record(fixed_size + (name.size() + 1) * sizeof(CHAR16), 0);
  if (fixed_size != 0) std::memcpy(record.data(), fixed, fixed_size);
  std::memcpy(record.data() + fixed_size, name.data(), name.size() * sizeof(CHAR16));
  return record;
}

std::vector<uint8_t> FileSystemInfoRecord(const HOST_VOLUME& volume) {
  std::u16string label = VolumeLabel(volume);
  EFI_FILE_SYSTEM_INFO info{};
  info.Size = SIZE_OF_EFI_FILE_SYSTEM_INFO + (label.size() + 1) * sizeof(CHAR16);
  info.ReadOnly = volume.settings.read_only;
  info.VolumeSize = volume.settings.size_bytes;
  info.FreeSpace = VolumeFreeBytes(volume);
  info.BlockSize = volume.settings.block_size;
  return NamedRecord(&info, SIZE_OF_EFI_FILE_SYSTEM_INFO, label);
}

// The name at the end of a record an image passed, bounded by the record's size; false when
// it has no terminator inside.
bool NameInRecord(const VOID* buffer, UINTN buffer_size, UINTN name_offset, std::u16string* name) {
  // Keeps the subtraction below from wrapping and guarantees that at least one character can be
  // read.
  if (buffer_size < name_offset + sizeof(CHAR16)) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer) + name_offset;
  size_t chars = (buffer_size - name_offset) / sizeof(CHAR16);
  name->clear();
  for (size_t i = 0; i < chars; ++i) {
    CHAR16 c;
    // Copied byte by byte because the caller's record need not be aligned for CHAR16.
    std::memcpy(&c, bytes + i * sizeof(CHAR16), sizeof c);
    if (c == 0) return true;
    name->push_back(c);
  }
  return false;
}

EFI_STATUS SetLabel(HOST_VOLUME& volume, const std::u16string& label) {
  if (volume.settings.read_only) return EFI_WRITE_PROTECTED;
  for (char16_t c : label)
    if (c < 0x20) return EFI_INVALID_PARAMETER;
  volume.attributes.SetLabel(label);
  return EFI_SUCCESS;
}

// Where a new FileName sends the entry: "\" starts at the root, anything else is taken from the
// directory that holds it, as FAT moves an entry between directories by a path in the name.
EFI_STATUS RenameTarget(const OPEN_FILE& file, const std::u16string& name, VOLUME_PATH* target) {
  // The path must not be the root's, which is empty and has no last component to drop; SetFileInfo
  // turns root renames away earlier.
  VOLUME_PATH parent(file.path.begin(), file.path.end() - 1);
  if (!ResolveVolumePath(parent, name.c_str(), target)) return EFI_INVALID_PARAMETER;
  if (target->empty()) return EFI_ACCESS_DENIED;
  if (!IsValidFatName(target->back())) return EFI_INVALID_PARAMETER;
  // A directory cannot move inside itself.
  if (file.directory && target->size() > file.path.size() && PathStartsWith(*target, file.path))
    return EFI_ACCESS_DENIED;
  return EFI_SUCCESS;
}

EFI_STATUS Rename(OPEN_FILE& file, const FOLDER_NODE& node, const VOLUME_PATH& target) {
  HOST_VOLUME& volume = *file.volume;
  FOLDER_NODE existing = volume.folder->Locate(target);
  // A rename that changes only letter case can find the entry itself at the target; equal length
  // on top of the prefix test means the very same path. Another entry there is refused, since
  // renameat would replace an existing file without asking.
  bool same_entry = existing.kind != NODE_MISSING && PathStartsWith(existing.path, file.path) &&
                    existing.path.size() == file.path.size();
  if (existing.kind != NODE_MISSING && !same_entry) return EFI_ACCESS_DENIED;
  VOLUME_PATH parent_path(target.begin(), target.end() - 1);
  FOLDER_NODE parent = volume.folder->Locate(parent_path);
  if (parent.kind != NODE_DIRECTORY) return EFI_NOT_FOUND;
  // An overlay parent is made into a real directory first and then located again, because renameat
  // needs that directory's descriptor.
  if (parent.overlay) {
    if (int error = volume.folder->MakeReal(parent.path)) return StatusFromErrno(error);
    parent = volume.folder->Locate(parent_path);
    if (!parent.directory.Valid()) return EFI_DEVICE_ERROR;
  }
  if (renameat(node.parent.Get(), node.HostName().c_str(), parent.directory.Get(),
               Ucs2ToUtf8(target.back()).c_str()) != 0)
    return StatusFromErrno(errno);
  // The host rename comes first, so its failure leaves records and handles untouched. The old path
  // is copied because the loop below rewrites the paths of open handles, which may include this
  // one.
  VOLUME_PATH old_path = file.path;
  VOLUME_PATH new_path = parent.path;
  new_path.push_back(target.back());
  volume.attributes.Move(old_path, new_path);
  // Handles on the entry and on what lies below it follow the move: after \A becomes \B, a handle
  // on \A\X holds \B\X. Only handles on the entry itself get a new shown name.
  for (OPEN_FILE* other : volume.open_files) {
    if (!PathStartsWith(other->path, old_path)) continue;
    if (other->path.size() == old_path.size()) other->shown_name = target.back();
    VOLUME_PATH moved = new_path;
    moved.insert(moved.end(), other->path.begin() + old_path.size(), other->path.end());
    other->path = std::move(moved);
  }
  return EFI_SUCCESS;
}

EFI_STATUS SetFileInfo(OPEN_FILE& file, UINTN buffer_size, const VOID* buffer) {
  std::u16string name;
  // Finding a terminator also proves that the record is longer than SIZE_OF_EFI_FILE_INFO, which
  // the memcpy below relies on.
  if (!NameInRecord(buffer, buffer_size, SIZE_OF_EFI_FILE_INFO, &name)) return EFI_BAD_BUFFER_SIZE;
  EFI_FILE_INFO info;
  std::memcpy(&info, buffer, SIZE_OF_EFI_FILE_INFO);
  if ((info.Attribute & ~EFI_FILE_VALID_ATTR) != 0) return EFI_INVALID_PARAMETER;
  HOST_VOLUME& volume = *file.volume;
  FOLDER_NODE node = NodeOf(file);
  if (node.kind == NODE_MISSING) return EFI_DEVICE_ERROR;

  UINT64 attributes = AttributesOf(volume, node);
  if ((info.Attribute ^ attributes) & EFI_FILE_DIRECTORY) return EFI_ACCESS_DENIED;
  bool is_root = file.path.empty();
  bool rename = is_root ? !(name.empty() || name == u"\\") : name != file.shown_name;
  bool resize = !file.directory && info.FileSize != UINT64(node.status.st_size);
  EFI_TIME modified = EfiTimeFromHost(node.status.st_mtime);
  const FILE_ATTRIBUTE_RECORD* stored = volume.attributes.Find(file.path);
  FILE_ATTRIBUTE_RECORD record =
      stored ? *stored : FILE_ATTRIBUTE_RECORD{attributes & STORED_ATTRIBUTES, {}, {}};
  // The same fallback as in FileInfoRecord, so that a caller handing back what GetInfo returned
  // asks for no change.
  EFI_TIME created = record.create_time.value_or(modified);
  EFI_TIME accessed = record.access_time.value_or(modified);
  auto changes = [](const EFI_TIME& wanted, const EFI_TIME& now) {
    return !IsZeroTime(wanted) && !SameTime(wanted, now);
  };
  bool retime = changes(info.ModificationTime, modified) || changes(info.CreateTime, created) ||
                changes(info.LastAccessTime, accessed);
  bool reattribute = ((info.Attribute ^ attributes) & STORED_ATTRIBUTES) != 0;
  // Comes before the write checks, so that setting the information unchanged succeeds even on a
  // read-only volume.
  if (!rename && !resize && !retime && !reattribute) return EFI_SUCCESS;

  if (volume.settings.read_only) return EFI_WRITE_PROTECTED;
  if (file.overlay || (is_root && (rename || reattribute))) return EFI_ACCESS_DENIED;
  // Attributes alone can be changed through a handle that was not opened for writing.
  if (!file.writable && (rename || resize || retime)) return EFI_ACCESS_DENIED;
  for (const EFI_TIME* time : {&info.CreateTime, &info.LastAccessTime, &info.ModificationTime})
    if (!IsZeroTime(*time) && !IsValidTime(*time)) return EFI_INVALID_PARAMETER;
  // Times and the rename target are checked before the first change is made, so bad input caught
  // here leaves the file as it was.
  VOLUME_PATH target;
  if (rename)
    if (EFI_STATUS status = RenameTarget(file, name, &target); EFI_ERROR(status)) return status;

  if (resize) {
    UINT64 size = UINT64(node.status.st_size);
    // Only growth needs room: going from 1000 to 5000 bytes asks for 4000. Shrinking back adds
    // -4000 to the volume's growth.
    if (info.FileSize > size && !VolumeHasRoom(volume, info.FileSize - size))
      return EFI_VOLUME_FULL;
    if (ftruncate(file.fd.Get(), off_t(info.FileSize)) != 0) return StatusFromErrno(errno);
    volume.growth += INT64(info.FileSize) - INT64(size);
  }
  // Follows the resize because ftruncate itself updates the modification time and would overwrite
  // the requested one. A directory is reached through its parent and name, a file through its
  // descriptor; the host's access time is left alone.
  if (changes(info.ModificationTime, modified) && !is_root) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {HostTimeFromEfi(info.ModificationTime), 0}};
    int result = file.directory ? utimensat(node.parent.Get(), node.HostName().c_str(), times,
                                            AT_SYMLINK_NOFOLLOW)
                                : futimens(file.fd.Get(), times);
    if (result != 0) return StatusFromErrno(errno);
  }
  if (!is_root) {
    // Unset creation and access times read as the modification time; once that moves they
    // keep the value they had, as FAT keeps the three apart.
    bool moved = changes(info.ModificationTime, modified);
    // With no stored creation time and the modification time going from 10:00 to 12:00, 10:00 is
    // stored here; without that, the creation time would start to read 12:00.
    if (changes(info.CreateTime, created))
      record.create_time = info.CreateTime;
    else if (moved && !record.create_time)
      record.create_time = created;
    if (changes(info.LastAccessTime, accessed))
      record.access_time = info.LastAccessTime;
    else if (moved && !record.access_time)
      record.access_time = accessed;
    record.attributes = info.Attribute & STORED_ATTRIBUTES;
    // A record is written only when it has something to hold: resizing a file with no stored times
    // leaves the store as it is.
    if (reattribute || record.create_time || record.access_time)
      volume.attributes.Set(file.path, record);
  }
  // Comes last, since the steps above use the old host name and path; the record just stored then
  // moves along with the others.
  if (rename) return Rename(file, node, target);
  return EFI_SUCCESS;
}

}  // namespace

std::vector<uint8_t> FileInfoRecord(const HOST_VOLUME& volume, const FOLDER_NODE& node,
                                    const std::u16string& name) {
  EFI_FILE_INFO info{};
  info.Size = SIZE_OF_EFI_FILE_INFO + (name.size() + 1) * sizeof(CHAR16);
  if (node.kind == NODE_FILE) {
    info.FileSize = UINT64(node.status.st_size);
    info.PhysicalSize = RoundUp(info.FileSize, volume.settings.block_size);
  }
  info.ModificationTime = EfiTimeFromHost(node.status.st_mtime);
  const FILE_ATTRIBUTE_RECORD* stored = node.overlay ? nullptr : volume.attributes.Find(node.path);
  info.CreateTime = stored && stored->create_time ? *stored->create_time : info.ModificationTime;
  info.LastAccessTime =
      stored && stored->access_time ? *stored->access_time : info.ModificationTime;
  info.Attribute = AttributesOf(volume, node);
  return NamedRecord(&info, SIZE_OF_EFI_FILE_INFO, name);
}

EFI_STATUS EFIAPI FileGetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType,
                              UINTN* BufferSize, VOID* Buffer) {
  CheckFileCallTpl("EFI_FILE_PROTOCOL.GetInfo");
  OPEN_FILE* file = FileOf(This);
  if (file == nullptr || InformationType == nullptr || BufferSize == nullptr)
    return EFI_INVALID_PARAMETER;
  if (file->gone) return EFI_DEVICE_ERROR;
  const HOST_VOLUME& volume = *file->volume;
  std::vector<uint8_t> record;
  if (*InformationType == EFI_FILE_INFO_ID) {
    FOLDER_NODE node = NodeOf(*file);
    if (node.kind == NODE_MISSING) return EFI_DEVICE_ERROR;
    record = FileInfoRecord(volume, node, file->shown_name);
  } else if (*InformationType == EFI_FILE_SYSTEM_INFO_ID) {
    record = FileSystemInfoRecord(volume);
  } else if (*InformationType == EFI_FILE_SYSTEM_VOLUME_LABEL_ID) {
    record = NamedRecord(nullptr, 0, VolumeLabel(volume));
  } else {
    return EFI_UNSUPPORTED;
  }
  // The record is built whole first, so its full size is known before the caller's buffer is
  // touched.
  return CopyRecordOut(record.data(), record.size(), BufferSize, Buffer);
}

EFI_STATUS EFIAPI FileSetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType,
                              UINTN BufferSize, const VOID* Buffer) {
  CheckFileCallTpl("EFI_FILE_PROTOCOL.SetInfo");
  OPEN_FILE* file = FileOf(This);
  if (file == nullptr || InformationType == nullptr || Buffer == nullptr)
    return EFI_INVALID_PARAMETER;
  if (file->gone) return EFI_DEVICE_ERROR;
  std::u16string label;
  if (*InformationType == EFI_FILE_INFO_ID) return SetFileInfo(*file, BufferSize, Buffer);
  if (*InformationType == EFI_FILE_SYSTEM_INFO_ID) {
    // Only the label is taken from this record; the sizes and the read-only flag in it are
    // ignored.
    if (!NameInRecord(Buffer, BufferSize, SIZE_OF_EFI_FILE_SYSTEM_INFO, &label))
      return EFI_BAD_BUFFER_SIZE;
    return SetLabel(*file->volume, label);
  }
  if (*InformationType == EFI_FILE_SYSTEM_VOLUME_LABEL_ID) {
    if (!NameInRecord(Buffer, BufferSize, SIZE_OF_EFI_FILE_SYSTEM_VOLUME_LABEL, &label))
      return EFI_BAD_BUFFER_SIZE;
    return SetLabel(*file->volume, label);
  }
  return EFI_UNSUPPORTED;
}

}  // namespace hostfw

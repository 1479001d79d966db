// The file protocol's Read, Write, GetPosition and SetPosition, and the reading of directories.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "hostfw/storage/file_system_records.h"
#include "hostfw/firmware.h"

namespace hostfw {
namespace {

// Offsets beyond this are refused before they reach the host's signed file offsets.
constexpr UINT64 HOST_OFFSET_LIMIT = UINT64(1) << 62;
constexpr UINT64 END_OF_FILE_POSITION = ~UINT64(0);

// Asks the descriptor on each call, because the size can change through another handle or on the
// host.
bool HostSize(const OPEN_FILE& file, UINT64* size) {
  struct stat status;
  if (fstat(file.fd.Get(), &status) != 0) return false;
  *size = UINT64(status.st_size);
  return true;
}

void TakeListing(OPEN_FILE& directory) {
  HOST_VOLUME& volume = *directory.volume;
  directory.listing.clear();
  // The root gets no "." and ".." entries. The names are a snapshot, so next_entry keeps its
  // meaning while the folder changes between reads.
  if (!directory.path.empty()) directory.listing = {u".", u".."};
  FOLDER_NODE node = volume.folder->Locate(directory.path);
  if (node.kind == NODE_DIRECTORY)
    for (FOLDER_ENTRY& entry : volume.folder->List(node)) directory.listing.push_back(entry.name);
  directory.listing_taken = true;
  directory.next_entry = 0;
}

// The info record of the listing's entry `index`, shown under its listed name; empty when the
// entry has gone since the listing was taken.
std::vector<uint8_t> ListedEntryInfo(const OPEN_FILE& directory, size_t index) {
  const std::u16string& name = directory.listing[index];
  VOLUME_PATH path = directory.path;
  // The path has a component to drop here, as TakeListing leaves ".." out of the root's listing.
  if (name == u"..")
    path.pop_back();
  else if (name != u".")
    path.push_back(name);
  FOLDER_NODE node = directory.volume->folder->Locate(path);
  if (node.kind == NODE_MISSING) return {};
  return FileInfoRecord(*directory.volume, node, name);
}

// One EFI_FILE_INFO per call; an entry that does not fit stays for the next call.
EFI_STATUS ReadDirectoryEntry(OPEN_FILE& directory, UINTN* buffer_size, VOID* buffer) {
  if (!directory.listing_taken) TakeListing(directory);
  while (directory.next_entry < directory.listing.size()) {
    std::vector<uint8_t> info = ListedEntryInfo(directory, directory.next_entry);
    // An entry that has gone is skipped rather than reported, because a size of 0 tells the caller
    // that the directory has ended.
    if (info.empty()) {
      ++directory.next_entry;
      continue;
    }
    EFI_STATUS status = CopyRecordOut(info.data(), info.size(), buffer_size, buffer);
    // The index moves only on success, so a caller whose buffer was too small can come back with a
    // larger one for the same entry.
    if (status == EFI_SUCCESS) ++directory.next_entry;
    return status;
  }
  *buffer_size = 0;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI FileRead(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) {
  CheckFileCallTpl("EFI_FILE_PROTOCOL.Read");
  OPEN_FILE* file = FileOf(This);
  if (file == nullptr || BufferSize == nullptr || (*BufferSize != 0 && Buffer == nullptr))
    return EFI_INVALID_PARAMETER;
  if (file->gone) return EFI_DEVICE_ERROR;
  if (file->directory) return ReadDirectoryEntry(*file, BufferSize, Buffer);
  UINT64 size;
  if (!HostSize(*file, &size)) return EFI_DEVICE_ERROR;
  // A position exactly at the end reads 0 bytes with success; only one beyond it is an error.
  if (file->position > size) return EFI_DEVICE_ERROR;
  // With 1000 bytes in the file and the position at 900, a request for 512 is cut to 100.
  UINT64 wanted = std::min<UINT64>(*BufferSize, size - file->position);
  UINT64 done = 0;
  while (done < wanted) {
    // Each pread names its offset, so the descriptor's own position is not used. An interrupted
    // call is repeated; 0 bytes means the file got shorter meanwhile, and what was read so far is
    // returned.
    ssize_t got = pread(file->fd.Get(), static_cast<uint8_t*>(Buffer) + done, wanted - done,
                        off_t(file->position + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return EFI_DEVICE_ERROR;
    if (got == 0) break;
    done += UINT64(got);
  }
  file->position += done;
  *BufferSize = UINTN(done);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileWrite(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, const VOID* Buffer) {
  CheckFileCallTpl("EFI_FILE_PROTOCOL.Write");
  OPEN_FILE* file = FileOf(This);
  if (file == nullptr || BufferSize == nullptr || (*BufferSize != 0 && Buffer == nullptr))
    return EFI_INVALID_PARAMETER;
  if (file->gone) return EFI_DEVICE_ERROR;
  if (file->directory) return EFI_UNSUPPORTED;
  if (file->volume->settings.read_only) return EFI_WRITE_PROTECTED;
  if (!file->writable) return EFI_ACCESS_DENIED;
  UINT64 size;
  if (!HostSize(*file, &size)) return EFI_DEVICE_ERROR;
  UINT64 count = *BufferSize;
  // Subtracting from the limit, rather than adding count to the position, keeps the test from
  // overflowing. The first half must come first, or the subtraction could wrap.
  if (file->position > HOST_OFFSET_LIMIT || count > HOST_OFFSET_LIMIT - file->position) {
    *BufferSize = 0;
    return EFI_DEVICE_ERROR;
  }
  UINT64 end = file->position + count;
  // In a 1000-byte file, 300 bytes written at 900 end at 1200 and need room for 200; overwriting
  // existing bytes needs none. A write that does not fit is refused whole.
  UINT64 growth = end > size ? end - size : 0;
  if (!VolumeHasRoom(*file->volume, growth)) {
    *BufferSize = 0;
    return EFI_VOLUME_FULL;
  }
  // Writing past the end leaves a hole, which the host reads back as zeros, as FAT fills the gap.
  UINT64 done = 0;
  EFI_STATUS status = EFI_SUCCESS;
  while (done < count) {
    ssize_t put = pwrite(file->fd.Get(), static_cast<const uint8_t*>(Buffer) + done, count - done,
                         off_t(file->position + done));
    if (put < 0 && errno == EINTR) continue;
    // Writing 0 bytes counts as a failure, or the loop could spin. Bytes already written still
    // move the position and are reported below.
    if (put <= 0) {
      status = put < 0 ? StatusFromErrno(errno) : EFI_DEVICE_ERROR;
      break;
    }
    done += UINT64(put);
  }
  UINT64 new_size = std::max(size, file->position + done);
  // The test on done matters past the end: with the position at 5000 in a 1000-byte file, a write
  // of nothing would otherwise count 4000 bytes of growth.
  if (done > 0 && new_size > size) file->volume->growth += INT64(new_size - size);
  file->position += done;
  *BufferSize = UINTN(done);
  return status;
}

EFI_STATUS EFIAPI FileGetPosition(EFI_FILE_PROTOCOL* This, UINT64* Position) {
  CheckFileCallTpl("EFI_FILE_PROTOCOL.GetPosition");
  OPEN_FILE* file = FileOf(This);
  if (file == nullptr || Position == nullptr) return EFI_INVALID_PARAMETER;
  if (file->gone) return EFI_DEVICE_ERROR;
  if (file->directory) return EFI_UNSUPPORTED;
  WriteUnaligned<uint64_t>(Position, file->position);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileSetPosition(EFI_FILE_PROTOCOL* This, UINT64 Position) {
  CheckFileCallTpl("EFI_FILE_PROTOCOL.SetPosition");
  OPEN_FILE* file = FileOf(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  if (file->gone) return EFI_DEVICE_ERROR;
  if (file->directory) {
    // Zero is the only position a directory takes. It drops the listing, so the next read takes a
    // fresh one.
    if (Position != 0) return EFI_UNSUPPORTED;
    file->listing_taken = false;
    file->listing.clear();
    file->next_entry = 0;
    return EFI_SUCCESS;
  }
  if (Position == END_OF_FILE_POSITION) {
    UINT64 size;
    if (!HostSize(*file, &size)) return EFI_DEVICE_ERROR;
    Position = size;
  }
  // A position past the end is accepted: FileRead then fails, while FileWrite leaves a hole before
  // its data.
  file->position = Position;
  return EFI_SUCCESS;
}

}  // namespace hostfw

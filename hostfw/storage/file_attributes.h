// What a FAT directory entry holds and a host folder does not: the read-only, hidden, system and
// archive attributes, creation and access times set by an image, and the volume label.
//
// Nothing is written into the user's folder: the store lives in memory for the run and is kept
// in a file only when the machine names one ("attributes_file"), loaded at start and written at
// the end. Entries are keyed by their volume path without regard to case; renames and deletes
// through the file protocol move or drop them with everything below.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "hostfw/storage/host_folder.h"
#include "uefi/uefi.h"

namespace hostfw {

// The attribute bits the store keeps (EFI_FILE_DIRECTORY follows from the host entry).
inline constexpr UINT64 STORED_ATTRIBUTES =
    EFI_FILE_READ_ONLY | EFI_FILE_HIDDEN | EFI_FILE_SYSTEM | EFI_FILE_ARCHIVE;

struct FILE_ATTRIBUTE_RECORD {
  UINT64 attributes = 0;  // STORED_ATTRIBUTES bits
  std::optional<EFI_TIME> create_time;
  std::optional<EFI_TIME> access_time;
};

class FILE_ATTRIBUTE_STORE {
 public:
  // Reads `file` when it exists (a missing file is an empty store, written at Save); "" keeps the
  // store in memory only. False, with the reason in *error, for a file that cannot be read or is
  // malformed.
  bool Load(const std::string& file, std::string* error);
  // Writes the store back to its file, when it has one and something changed.
  bool Save(std::string* error);

  const FILE_ATTRIBUTE_RECORD* Find(const VOLUME_PATH& path) const;
  void Set(const VOLUME_PATH& path, const FILE_ATTRIBUTE_RECORD& record);
  // Drops the records of `path` and of everything below it.
  void Forget(const VOLUME_PATH& path);
  // Moves the records of `from` and of everything below it to `to`.
  void Move(const VOLUME_PATH& from, const VOLUME_PATH& to);

  const std::optional<std::u16string>& Label() const { return label; }
  void SetLabel(const std::u16string& label);

 private:
  std::map<std::u16string, FILE_ATTRIBUTE_RECORD> records;
  std::optional<std::u16string> label;
  std::string file;
  bool changed = false;
};

}  // namespace hostfw

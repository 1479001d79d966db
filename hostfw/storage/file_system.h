// Volumes backed by host folders: the simple file system protocol and the file protocol, behaving
// as a FAT volume does under U-Boot's UEFI (see host_folder.h for what a folder shows).
#pragma once

#include <optional>
#include <string>

#include "uefi/uefi.h"

namespace hostfw {

// A folder volume's partition size when the machine gives none: fixed, so that device paths and
// volume sizes do not depend on the host's disk.
inline constexpr UINT64 DEFAULT_VOLUME_BYTES = 1ull << 30;

struct VOLUME_SETTINGS {
  std::string folder;
  std::u16string label;
  bool read_only = false;
  // How far the files may grow in total (net, in bytes) before writes fail with EFI_VOLUME_FULL.
  std::optional<uint64_t> volume_full_after_bytes;
  std::string attributes_file;  // where attributes and label persist; "" keeps them in memory
  UINT32 block_size = 512;
  UINT64 size_bytes = DEFAULT_VOLUME_BYTES;
};

struct HOST_VOLUME;

// A volume over settings.folder, kept for the run; nullptr, with the reason in *error, when the
// folder cannot be opened or the attributes file is unreadable.
HOST_VOLUME* CreateHostVolume(const VOLUME_SETTINGS& settings, std::string* error);
// The volume's simple file system protocol (firmware memory, valid for the run).
EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* HostVolumeFileSystem(HOST_VOLUME* volume);
// Shows `host_file` at `volume_path` ("\\EFI\\BOOT\\Shell.efi"), read-only, unless the folder
// already holds a file there.
void AddHostVolumeOverlay(HOST_VOLUME* volume, const std::u16string& volume_path,
                          const std::string& host_file);
// Writes the volume's attributes file, if it has one.
bool SaveHostVolumeAttributes(HOST_VOLUME* volume, std::string* error);
// Forgets every volume and open file (InstallStorage starts with it; tests between cases).
void ResetHostVolumes();

}  // namespace hostfw

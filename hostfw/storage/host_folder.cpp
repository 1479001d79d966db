/*
 * Maps a volume's case-insensitive paths onto a host directory tree and a list of overlay files.
 * Locate walks a path one component at a time through directory descriptors, asking FindRealEntry
 * first and LocateOverlay when the folder has no match; List merges the same two sources, with
 * host entries winning. Symbolic links inside the folder and names FAT could not hold stay hidden.
 * MakeReal creates the directories that only overlays supplied, after which a caller must Locate
 * again to get a descriptor for them.
 */
#include "hostfw/storage/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "hostfw/storage/fat_names.h"
#include "hostfw/firmware.h"
#include "hostfw/machine.h"

namespace hostfw {

UNIQUE_FD& UNIQUE_FD::operator=(UNIQUE_FD&& other) noexcept {
  // Release empties `other` before Reset closes the descriptor held here, so the number has one
  // owner.
  if (this != &other) Reset(other.Release());
  return *this;
}

// A negative value means empty. Passing the descriptor already held would close it and keep the
// dead number.
void UNIQUE_FD::Reset(int fd) {
  if (this->fd >= 0) close(this->fd);
  this->fd = fd;
}

// Compares whole components without regard to case: \EFI\BOOT starts with \efi but not with \EF.
// Equal paths match, and an empty prefix matches everything.
bool PathStartsWith(const VOLUME_PATH& path, const VOLUME_PATH& prefix) {
  if (prefix.size() > path.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (!NamesMatch(path[i], prefix[i])) return false;
  return true;
}

std::string FOLDER_NODE::HostName() const {
  return path.empty() ? std::string() : Ucs2ToUtf8(path.back());
}

namespace {

// O_NOFOLLOW covers only the last component of a path, which is enough here because these flags
// are used with single names.
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool IsShownType(mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode); }

// The name a host entry shows in the volume; empty when FAT could not hold it or it does not
// convert both ways (so every shown name leads back to exactly one host name).
std::u16string VisibleName(const std::string& host_name) {
  std::u16string name = Utf8ToUcs2(host_name);
  if (!IsValidFatName(name) || Ucs2ToUtf8(name) != host_name) return {};
  return name;
}

struct HOST_ENTRY {
  std::u16string name;
  struct stat status;
};

// AT_SYMLINK_NOFOLLOW reports a link as a link, which IsShownType then rejects.
bool StatShown(int directory_fd, const std::string& host_name, struct stat* status) {
  return fstatat(directory_fd, host_name.c_str(), status, AT_SYMLINK_NOFOLLOW) == 0 &&
         IsShownType(status->st_mode);
}

// Calls visit(name, host_name) for each entry of the directory whose name FAT could hold; the
// entry's type is left to the caller, so a lookup stats only the entries it wants.
template <typename VISIT>
void ForEachNamedEntry(int directory_fd, VISIT visit) {
  // Opening "." anew gives a separate read offset, whereas a duplicate would share it and a second
  // listing would start where the first ended. closedir also closes this descriptor, leaving the
  // caller's alone.
  int fd = openat(directory_fd, ".", DIRECTORY_FLAGS);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    // Only a shortcut: some file systems report DT_UNKNOWN, so the visitors still check the type
    // with StatShown.
    if (entry->d_type == DT_LNK) continue;
    std::string host_name(entry->d_name);
    std::u16string name = VisibleName(host_name);
    if (!name.empty()) visit(name, host_name, dirfd(dir));
  }
  closedir(dir);
}

// The directory's entry for `wanted`: the exact spelling when it exists, else the smallest
// spelling that matches without regard to case (two such host entries can exist, FAT has one).
std::optional<HOST_ENTRY> FindRealEntry(int directory_fd, const std::u16string& wanted) {
  if (!IsValidFatName(wanted)) return std::nullopt;
  std::string exact = Ucs2ToUtf8(wanted);
  HOST_ENTRY found{};
  // An exact match costs one stat and avoids reading the directory.
  if (VisibleName(exact) == wanted && StatShown(directory_fd, exact, &found.status)) {
    found.name = wanted;
    return found;
  }
  std::optional<HOST_ENTRY> best;
  ForEachNamedEntry(directory_fd,
                    [&](const std::u16string& name, const std::string& host_name, int fd) {
                      // The result does not depend on the order readdir gives: with BOOT and Boot
                      // on the host, "boot" finds BOOT, as 'O' sorts before 'o'.
                      if (!NamesMatch(name, wanted) || (best && best->name < name)) return;
                      struct stat status;
                      if (StatShown(fd, host_name, &status)) best = HOST_ENTRY{name, status};
                    });
  return best;
}

UNIQUE_FD Duplicate(const UNIQUE_FD& fd) { return UNIQUE_FD(fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0)); }

}  // namespace

std::unique_ptr<HOST_FOLDER> HOST_FOLDER::Open(const std::string& folder, std::string* error) {
  UNIQUE_FD root(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.Valid()) {
    *error = "folder " + QuotePath(folder) + ": " + std::strerror(errno);
    return nullptr;
  }
  auto result = std::unique_ptr<HOST_FOLDER>(new HOST_FOLDER());
  result->root = std::move(root);
  return result;
}

// `current` is the real directory reached so far and becomes empty once the walk enters
// directories only overlays supply. `resolved` collects the stored spellings. A failure returns a
// default node, which callers see as NODE_MISSING.
FOLDER_NODE HOST_FOLDER::Locate(const VOLUME_PATH& path) const {
  UNIQUE_FD current = Duplicate(root);
  UNIQUE_FD parent;
  struct stat status {};
  if (!current.Valid() || fstat(current.Get(), &status) != 0) return {};
  VOLUME_PATH resolved;
  for (size_t i = 0; i < path.size(); ++i) {
    bool last = i + 1 == path.size();
    if (current.Valid()) {
      if (std::optional<HOST_ENTRY> entry = FindRealEntry(current.Get(), path[i])) {
        resolved.push_back(entry->name);
        if (S_ISDIR(entry->status.st_mode)) {
          UNIQUE_FD next(openat(current.Get(), Ucs2ToUtf8(entry->name).c_str(), DIRECTORY_FLAGS));
          if (!next.Valid()) return {};
          // The old directory moves to `parent` before `current` is replaced, so the final node
          // carries the descriptor its entry can be unlinked from.
          parent = std::move(current);
          current = std::move(next);
          status = entry->status;
          continue;
        }
        if (!last) return {};
        FOLDER_NODE node;
        node.kind = NODE_FILE;
        node.path = std::move(resolved);
        node.parent = std::move(current);
        node.status = entry->status;
        return node;
      }
    }
    VOLUME_PATH wanted = resolved;
    wanted.push_back(path[i]);
    FOLDER_NODE overlay;
    // An overlay file in mid-path leads nowhere, just as a real file does above.
    if (!LocateOverlay(wanted, &overlay) || (overlay.kind == NODE_FILE && !last)) return {};
    if (last) return overlay;
    resolved = std::move(overlay.path);
    // With no real directory here, the remaining components can only come from overlays.
    current.Reset();
    parent.Reset();
  }
  FOLDER_NODE node;
  node.kind = NODE_DIRECTORY;
  node.path = std::move(resolved);
  node.directory = std::move(current);
  node.parent = std::move(parent);
  node.status = status;
  return node;
}

// `wanted` must not be empty. For an overlay at \EFI\BOOT\Shell.efi, a wanted path of three
// components is the file, and \EFI\BOOT, with two, is a directory it implies. The status is the
// overlay file's in both cases.
bool HOST_FOLDER::LocateOverlay(const VOLUME_PATH& wanted, FOLDER_NODE* node) const {
  for (const OVERLAY& overlay : overlays) {
    if (!PathStartsWith(overlay.path, wanted)) continue;
    struct stat status;
    // Checked at each lookup, so an overlay whose host file has vanished disappears along with the
    // directories it implied.
    if (stat(overlay.host_file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    bool is_file = overlay.path.size() == wanted.size();
    node->kind = is_file ? NODE_FILE : NODE_DIRECTORY;
    node->overlay = true;
    node->path = wanted;
    node->path.back() = overlay.path[wanted.size() - 1];
    node->status = status;
    if (is_file) node->overlay_file = overlay.host_file;
    return true;
  }
  return false;
}

std::vector<FOLDER_ENTRY> HOST_FOLDER::List(const FOLDER_NODE& directory) const {
  std::vector<FOLDER_ENTRY> entries;
  if (directory.directory.Valid()) {
    ForEachNamedEntry(directory.directory.Get(), [&](const std::u16string& name,
                                                     const std::string& host_name, int fd) {
      struct stat status;
      if (StatShown(fd, host_name, &status))
        entries.push_back({name, S_ISDIR(status.st_mode) ? NODE_DIRECTORY : NODE_FILE});
    });
  }
  // The component at index `depth` is what this directory shows. For \EFI\BOOT\Shell.efi, the root
  // (depth 0) shows directory EFI, and \EFI\BOOT (depth 2) shows the file.
  size_t depth = directory.path.size();
  for (const OVERLAY& overlay : overlays) {
    if (overlay.path.size() <= depth || !PathStartsWith(overlay.path, directory.path)) continue;
    struct stat status;
    if (stat(overlay.host_file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    const std::u16string& name = overlay.path[depth];
    // Drops overlays hidden by a host entry, and a directory that an earlier overlay already
    // added.
    bool shown = std::any_of(entries.begin(), entries.end(), [&](const FOLDER_ENTRY& entry) {
      return NamesMatch(entry.name, name);
    });
    if (!shown)
      entries.push_back({name, overlay.path.size() == depth + 1 ? NODE_FILE : NODE_DIRECTORY});
  }
  std::sort(entries.begin(), entries.end(), [](const FOLDER_ENTRY& a, const FOLDER_ENTRY& b) {
    std::u16string fa = FoldName(a.name), fb = FoldName(b.name);
    // Names equal after folding are ordered by their raw spelling, so the order does not vary with
    // readdir.
    return fa != fb ? fa < fb : a.name < b.name;
  });
  return entries;
}

int HOST_FOLDER::MakeReal(const VOLUME_PATH& path) const {
  UNIQUE_FD current = Duplicate(root);
  if (!current.Valid()) return errno;
  for (const std::u16string& component : path) {
    std::string host_name;
    // An existing directory is reused whatever its case, so "efi" does not create a second one
    // beside "EFI". Directories made before a later failure remain.
    if (std::optional<HOST_ENTRY> entry = FindRealEntry(current.Get(), component)) {
      if (!S_ISDIR(entry->status.st_mode)) return ENOTDIR;
      host_name = Ucs2ToUtf8(entry->name);
    } else {
      if (!IsValidFatName(component)) return EINVAL;
      host_name = Ucs2ToUtf8(component);
      // EEXIST is tolerated because the open below decides: it accepts a directory and fails on a
      // link or a file.
      if (mkdirat(current.Get(), host_name.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    }
    UNIQUE_FD next(openat(current.Get(), host_name.c_str(), DIRECTORY_FLAGS));
    if (!next.Valid()) return errno;
    current = std::move(next);
  }
  return 0;
}

void HOST_FOLDER::AddOverlay(const VOLUME_PATH& path, const std::string& host_file) {
  // An overlay on the root would have no name to show. Order matters, as LocateOverlay takes the
  // first match.
  if (!path.empty()) overlays.push_back({path, host_file});
}

}  // namespace hostfw

// The host folder behind a file-system volume, seen as FAT would show it.
//
// Every lookup walks the folder from its root one component at a time with openat and
// O_NOFOLLOW, matching names without regard to case among the directory's visible entries, so
// nothing outside the folder can be reached: ".." never goes to the host (paths are resolved in
// volume terms first), and symbolic links are not shown at all (FAT has none, and a link inside
// the folder could still lead out of it or into a loop). Entries FAT could not hold (names with
// forbidden characters or not valid UTF-8, devices, pipes, sockets) are not shown either.
//
// Overlays add read-only files (and the directories leading to them) that the folder itself
// lacks; a real entry by the same name always wins, and overlay entries merge with the real
// entries of a directory that exists on both sides.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace hostfw {

// A host file descriptor owned by one holder.
class UNIQUE_FD {
 public:
  UNIQUE_FD() = default;
  explicit UNIQUE_FD(int fd) : fd(fd) {}
  UNIQUE_FD(UNIQUE_FD&& other) noexcept : fd(other.Release()) {}
  UNIQUE_FD& operator=(UNIQUE_FD&& other) noexcept;
  UNIQUE_FD(const UNIQUE_FD&) = delete;
  UNIQUE_FD& operator=(const UNIQUE_FD&) = delete;
  ~UNIQUE_FD() { Reset(); }

  int Get() const { return fd; }
  bool Valid() const { return fd >= 0; }
  int Release() {
    int released = fd;
    fd = -1;
    return released;
  }
  void Reset(int fd = -1);

 private:
  int fd = -1;
};

// A path inside a volume: its components from the root, without "." or "..".
using VOLUME_PATH = std::vector<std::u16string>;
// Whether `path` is `prefix` or lies inside it (components compared without regard to case).
bool PathStartsWith(const VOLUME_PATH& path, const VOLUME_PATH& prefix);

enum NODE_KIND { NODE_MISSING, NODE_FILE, NODE_DIRECTORY };

struct FOLDER_NODE {
  NODE_KIND kind = NODE_MISSING;
  VOLUME_PATH path;          // the entry's names as kept (host or overlay spelling)
  bool overlay = false;      // an overlay file, or a directory only overlays hold
  UNIQUE_FD parent;          // real entries other than the root: the directory holding it
  UNIQUE_FD directory;       // real directories: the directory itself
  std::string overlay_file;  // overlay files: the host file shown
  struct stat status {};     // real entries and overlay files

  bool IsRoot() const { return kind == NODE_DIRECTORY && path.empty(); }
  bool IsReal() const { return kind != NODE_MISSING && !overlay; }
  // The last component in host encoding (empty for the root).
  std::string HostName() const;
};

struct FOLDER_ENTRY {
  std::u16string name;
  NODE_KIND kind;
};

class HOST_FOLDER {
 public:
  // nullptr, with the reason in *error, when the folder cannot be opened as a directory.
  static std::unique_ptr<HOST_FOLDER> Open(const std::string& folder, std::string* error);

  // The entry at `path` (components matched without regard to case), NODE_MISSING if none.
  FOLDER_NODE Locate(const VOLUME_PATH& path) const;
  // The visible entries of a directory, real and overlay merged, ordered by name without regard
  // to case (FAT keeps creation order, which the host cannot tell for existing files).
  std::vector<FOLDER_ENTRY> List(const FOLDER_NODE& directory) const;
  // Creates on the host the directories along `path` that only overlays hold, so that entries can
  // be created inside. Returns 0 or an errno value.
  int MakeReal(const VOLUME_PATH& path) const;

  void AddOverlay(const VOLUME_PATH& path, const std::string& host_file);

 private:
  struct OVERLAY {
    VOLUME_PATH path;
    std::string host_file;
  };
  // The overlay entry at `path`: a file when an overlay names it, a directory when one lies
  // inside it.
  bool LocateOverlay(const VOLUME_PATH& path, FOLDER_NODE* node) const;

  UNIQUE_FD root;
  std::vector<OVERLAY> overlays;
};

}  // namespace hostfw

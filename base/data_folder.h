#pragma once
// The per-user data folder and the one way files in it are replaced.

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vistrelo {

/// Where the server keeps its files.
struct DataFolder {
  std::filesystem::path dir;

  /// The default data folder for that home: HOME + ".local/share/vistrelo".
  [[nodiscard]] static DataFolder forHome(const std::filesystem::path& home);

  [[nodiscard]] std::filesystem::path trustFile() const { return dir / "trusted.json"; }
  [[nodiscard]] std::filesystem::path knownFile() const { return dir / "known.json"; }
  [[nodiscard]] std::filesystem::path lockFile() const { return dir / "lockout.json"; }
  [[nodiscard]] std::filesystem::path identityFile() const { return dir / "identity.p12"; }
  [[nodiscard]] std::filesystem::path serverLockFile() const { return dir / "server.lock"; }
};

/// Creates the folder and its parents, then narrows it to 0700 whatever it was; or why it is
/// not a private folder afterwards ("cannot make PATH" and the system's reason).
[[nodiscard]] Result<void> makeDataDir(const DataFolder& folder);

/// Replaces the file through file + ".tmp" (mode 0600) and a rename, flushed to disk first,
/// so the file is always either the old or the new contents. Returns whether it was replaced.
[[nodiscard]] bool writeSecure(std::string_view bytes, const std::filesystem::path& file);

/// An exclusive advisory lock (flock) on a folder itself, held while the object lives, so the
/// server and the tray app never interleave a read-merge-write of the files in it. Locking the
/// folder rather than a lock file keeps the folder free of extra names.
class FolderLock {
 public:
  /// Waits until the lock is held; a folder that cannot be opened is simply not locked.
  explicit FolderLock(const std::filesystem::path& dir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  /// Whether the lock was taken.
  [[nodiscard]] bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace vistrelo

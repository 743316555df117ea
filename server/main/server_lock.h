#pragma once
// How a device command finds the servers that use a data folder, to tell them the trust files
// changed: each running server holds a shared lock on the folder's server.lock for its whole
// life, and the kernel, not the file, says which processes hold it.

#include <sys/types.h>

#include <string_view>
#include <vector>

#include "base/data_folder.h"

namespace vistrelo {

/// The signal that tells a server to read trusted.json again. Not SIGHUP: a server run from a
/// terminal must still end when the terminal goes.
[[nodiscard]] int reloadSignal();

/// The shared lock on server.lock, held while the object lives. A lock that cannot be taken is
/// not held: the server then serves, only unseen by device commands.
class ServerLock {
 public:
  explicit ServerLock(const DataFolder& folder);
  ~ServerLock();
  ServerLock(const ServerLock&) = delete;
  ServerLock& operator=(const ServerLock&) = delete;

  [[nodiscard]] bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

/// The file's identity as /proc/locks writes it: the device's major and minor number and the inode.
struct LockedFile {
  unsigned major = 0, minor = 0;
  ino_t inode = 0;
};

/// The processes holding an flock on the file, from the text of /proc/locks; those waiting
/// for one do not count.
[[nodiscard]] std::vector<pid_t> flockHolders(std::string_view procLocks, const LockedFile& file);

/// The processes of this user, other than this one, that run vistrelo-server and hold the
/// folder's server lock.
[[nodiscard]] std::vector<pid_t> runningServers(const DataFolder& folder);

}  // namespace vistrelo

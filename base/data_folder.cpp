#include "base/data_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vistrelo {
namespace {

// Retries a system call that a signal interrupted.
template <typename Call>
auto retried(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

// A rename is only durable once the folder that holds the names is on disk too.
void syncFolder(const std::filesystem::path& dir) {
  const int fd = retried([&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// One write call, as the format's writers agree; a short write counts as a failure.
bool writeWhole(int fd, std::string_view bytes) {
  const auto written = retried([&] { return ::write(fd, bytes.data(), bytes.size()); });
  return written >= 0 && static_cast<std::size_t>(written) == bytes.size();
}

}  // namespace

DataFolder DataFolder::forHome(const std::filesystem::path& home) {
  return {home / ".local/share/vistrelo"};
}

Result<void> makeDataDir(const DataFolder& folder) {
  auto failed = [](const std::filesystem::path& path, int error, const char* what = "cannot make ") {
    return failure(what + path.string(), std::strerror(error));
  };
  std::filesystem::path partial;
  for (const auto& part : folder.dir) {
    partial /= part;
    // An existing folder is fine; an existing file under that name fails the next step or the
    // check below.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return failed(partial, errno);
  }
  struct stat info {};
  if (::stat(folder.dir.c_str(), &info) != 0) return failed(folder.dir, errno);
  if (!S_ISDIR(info.st_mode)) return failed(folder.dir, ENOTDIR);
  // Only a change that was needed can fail: a private folder on a read-only disk still serves.
  if ((info.st_mode & 07777) != 0700 && ::chmod(folder.dir.c_str(), 0700) != 0) {
    return failed(folder.dir, errno, "cannot make private ");
  }
  return {};
}

bool writeSecure(std::string_view bytes, const std::filesystem::path& file) {
  auto temporary = file;
  temporary += ".tmp";
  const int fd = retried(
      [&] { return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); });
  if (fd < 0) return false;
  // Without the fsync a crash after the rename can leave an empty file under the real name.
  const bool complete = writeWhole(fd, bytes) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!complete || !closed || ::rename(temporary.c_str(), file.c_str()) != 0) {
    (void)::unlink(temporary.c_str());
    return false;
  }
  syncFolder(file.parent_path().empty() ? "." : file.parent_path());
  return true;
}

FolderLock::FolderLock(const std::filesystem::path& dir)
    : fd_(retried([&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); })) {
  if (fd_ >= 0 && retried([&] { return ::flock(fd_, LOCK_EX); }) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace vistrelo

#include "server/main/server_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <string>

#include "base/read_file.h"

namespace vistrelo {
namespace {

constexpr std::string_view serverProgram = "vistrelo-server";

template <typename Number>
bool parsed(std::string_view text, Number& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "fe:00:10954449": the major and minor number in hex, the inode in decimal.
bool sameFile(std::string_view text, const LockedFile& file) {
  const auto first = text.find(':');
  const auto second = text.find(':', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return false;
  LockedFile read;
  return parsed(text.substr(0, first), read.major, 16) && parsed(text.substr(first + 1, second - first - 1), read.minor, 16) &&
         parsed(text.substr(second + 1), read.inode) && read.major == file.major && read.minor == file.minor &&
         read.inode == file.inode;
}

// A process of this user whose program is the server; a rebuilt or upgraded program reads
// "vistrelo-server (deleted)".
bool isOurServer(pid_t pid) {
  const auto folder = "/proc/" + std::to_string(pid);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || info.st_uid != ::geteuid()) return false;
  std::error_code error;
  const auto program = std::filesystem::read_symlink(folder + "/exe", error).filename().string();
  return !error && (program == serverProgram || program.starts_with(std::string(serverProgram) + " "));
}

}  // namespace

int reloadSignal() { return SIGRTMIN; }

ServerLock::ServerLock(const DataFolder& folder)
    : fd_(::open(folder.serverLockFile().c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
  if (fd_ >= 0 && ::flock(fd_, LOCK_SH | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

ServerLock::~ServerLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<pid_t> flockHolders(std::string_view procLocks, const LockedFile& file) {
  std::vector<pid_t> holders;
  std::istringstream lines{std::string(procLocks)};
  for (std::string line; std::getline(lines, line);) {
    // "1: FLOCK  ADVISORY  READ 9465 fe:00:10954449 0 EOF"; a waiter has "->" before FLOCK.
    std::istringstream words(line);
    std::string number, kind, mode, access, pid, where;
    words >> number >> kind >> mode >> access >> pid >> where;
    pid_t holder = 0;
    if (kind == "FLOCK" && parsed(pid, holder) && sameFile(where, file)) holders.push_back(holder);
  }
  std::ranges::sort(holders);
  holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
  return holders;
}

std::vector<pid_t> runningServers(const DataFolder& folder) {
  struct stat info {};
  const auto locks = readFile("/proc/locks");
  if (::lstat(folder.serverLockFile().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !locks) return {};
  auto holders = flockHolders(*locks, {.major = ::major(info.st_dev), .minor = ::minor(info.st_dev), .inode = info.st_ino});
  std::erase_if(holders, [](pid_t pid) { return pid == ::getpid() || !isOurServer(pid); });
  return holders;
}

}  // namespace vistrelo

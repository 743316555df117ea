#include "app/system/port_user.h"

#include <charconv>
#include <filesystem>
#include <sstream>
#include <string>

#include "base/read_file.h"

namespace vistrelo {

namespace {

constexpr std::string_view listening = "0A";  // the kernel's TCP_LISTEN

std::optional<QString> programOf(const std::filesystem::path& process) {
  const auto name = readFile(process / "comm");
  if (!name) return std::nullopt;
  return QString::fromStdString(*name).trimmed();
}

/// The program of the process with a descriptor on one of the sockets; empty when none can be
/// read.
QString holderOf(const std::vector<unsigned long>& sockets) {
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    std::error_code unreadable;  // another user's descriptors
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", unreadable)) {
      std::error_code gone;
      const std::string target = std::filesystem::read_symlink(fd.path(), gone).string();
      for (unsigned long inode : sockets)
        if (target == "socket:[" + std::to_string(inode) + "]") return programOf(process.path()).value_or(QString());
    }
  }
  return {};
}

}  // namespace

std::vector<unsigned long> listeningSockets(std::string_view table, std::uint16_t port) {
  std::vector<unsigned long> inodes;
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    unsigned long inode = 0;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) continue;
    const auto colon = local.rfind(':');
    if (state != listening || colon == std::string::npos) continue;
    unsigned number = 0;
    const char* digits = local.data() + colon + 1;
    const auto [end, error] = std::from_chars(digits, local.data() + local.size(), number, 16);
    if (error == std::errc() && end == local.data() + local.size() && number == port) inodes.push_back(inode);
  }
  return inodes;
}

std::optional<QString> portUser(std::uint16_t port) {
  std::vector<unsigned long> sockets;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    const auto found = listeningSockets(readFile(table).value_or(""), port);
    sockets.insert(sockets.end(), found.begin(), found.end());
  }
  if (sockets.empty()) return std::nullopt;
  return holderOf(sockets);
}

}  // namespace vistrelo

#include "app/system/lid/logind_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>

namespace vistrelo {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

std::string textOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The drop-ins logind reads, by file name; a later folder of this list replaces a same-named file.
std::map<std::string, std::filesystem::path> dropIns(const std::filesystem::path& root) {
  std::map<std::string, std::filesystem::path> files;
  for (const char* folder : {"usr/lib/systemd/logind.conf.d", "usr/local/lib/systemd/logind.conf.d",
                             "run/systemd/logind.conf.d", "etc/systemd/logind.conf.d"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root / folder, error)) {
      if (entry.path().extension() == ".conf") files[entry.path().filename().string()] = entry.path();
    }
  }
  return files;
}

std::string failure(const char* what, const std::filesystem::path& path) {
  return std::string("cannot ") + what + " " + path.string() + ": " + std::strerror(errno);
}

// The drop-in folder's descriptor, or why there is none.
struct Folder {
  int fd = -1;
  std::string why;
};

// Debian ships no logind.conf.d, so the first change makes it. A folder another user owns or
// may write to is refused: its files, and the name our temporary file takes, would be theirs
// to choose.
Folder openedDropInFolder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder.parent_path(), ignored);
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return {.why = failure("make", folder)};
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    Folder failed{.why = failure("open", folder)};
    if (fd >= 0) ::close(fd);
    return failed;
  }
  std::string why;
  if (info.st_uid != 0) why = folder.string() + " is not owned by root";
  if (why.empty() && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    why = folder.string() + " may be written by other users (mode " + mode + ")";
  }
  if (why.empty()) return {.fd = fd};
  ::close(fd);
  return {.why = why};
}

// A fresh file of that name in the folder, never a link or a file someone left there: the bytes,
// mode 0644 for logind and anyone who looks, on disk.
bool writeInto(int folder, const std::string& name, std::string_view bytes) {
  (void)::unlinkat(folder, name.c_str(), 0);  // what a crashed run left, or a planted link itself
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                       ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  const int saved = errno;
  const bool closed = ::close(fd) == 0;
  if (!written) errno = saved;
  return written && closed;
}

}  // namespace

std::optional<std::string> handleLidSwitchIn(std::string_view text) {
  std::optional<std::string> value;
  bool inLogin = false;
  std::istringstream lines{std::string(text)};
  for (std::string raw; std::getline(lines, raw);) {
    const auto line = trimmed(raw);
    if (line.starts_with('[')) inLogin = line == "[Login]";
    const auto equals = line.find('=');
    if (inLogin && equals != std::string_view::npos && trimmed(line.substr(0, equals)) == "HandleLidSwitch") {
      value = std::string(trimmed(line.substr(equals + 1)));
    }
  }
  return value;
}

bool lidSwitchIgnored(const std::filesystem::path& root) {
  auto value = handleLidSwitchIn(textOf(root / "etc/systemd/logind.conf"));
  for (const auto& [name, file] : dropIns(root)) {
    if (auto later = handleLidSwitchIn(textOf(file))) value = std::move(later);
  }
  return value == "ignore";
}

std::filesystem::path dropInFile(const std::filesystem::path& root) {
  return root / "etc/systemd/logind.conf.d/90-vistrelo-lid.conf";
}

std::string dropInText() {
  return "# Written by vistrelo-lid for Vistrelo's closed-lid access: the computer keeps running\n"
         "# with its lid closed. Turn closed-lid access off in Vistrelo to remove it.\n"
         "[Login]\n"
         "HandleLidSwitch=ignore\n"
         "HandleLidSwitchExternalPower=ignore\n"
         "HandleLidSwitchDocked=ignore\n";
}

std::optional<std::string> setLidSwitchIgnored(const std::filesystem::path& root, bool on) {
  const auto file = dropInFile(root);
  std::error_code error;
  if (!on && !std::filesystem::exists(std::filesystem::symlink_status(file.parent_path(), error))) return std::nullopt;
  auto folder = openedDropInFolder(file.parent_path());
  if (!folder.why.empty()) return folder.why;
  const auto name = file.filename().string();
  const auto temporary = name + ".tmp";  // logind reads only names ending in .conf
  std::optional<std::string> why;
  if (!on) {
    if (::unlinkat(folder.fd, name.c_str(), 0) != 0 && errno != ENOENT) why = failure("remove", file);
  } else if (!writeInto(folder.fd, temporary, dropInText()) || ::renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) != 0) {
    why = failure("write", file);
    (void)::unlinkat(folder.fd, temporary.c_str(), 0);
  }
  if (!why) (void)::fsync(folder.fd);  // the name itself on disk
  ::close(folder.fd);
  return why;
}

}  // namespace vistrelo

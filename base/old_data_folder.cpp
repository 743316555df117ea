#include "base/old_data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "base/status_line.h"

namespace vistrelo {
namespace {

namespace fs = std::filesystem;

// Why the copy of one name failed, naming it.
std::string cannot(const std::string& what, const fs::path& name, const std::error_code& error) {
  return "cannot " + what + " " + name.string() + ": " + error.message();
}

std::error_code lastError() { return {errno, std::system_category()}; }

// False with errno set when a write failed.
bool writeAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const auto put = ::write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

std::error_code copyBytes(int in, int out) {
  char buffer[65536];
  for (;;) {
    const auto got = ::read(in, buffer, sizeof buffer);
    if (got == 0) return {};
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || !writeAll(out, buffer, static_cast<std::size_t>(got))) return lastError();
  }
}

// The file's bytes and mode, on disk before the old folder is deleted. Written here rather than
// with std::filesystem::copy_file, which reports a full disk as an input/output error.
std::error_code copyFile(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return lastError();
  struct stat info {};
  const int out = ::fstat(in, &info) == 0 ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
  auto error = out < 0 ? lastError() : copyBytes(in, out);
  if (!error && (::fchmod(out, info.st_mode & 07777) != 0 || ::fsync(out) != 0)) error = lastError();
  if (out >= 0 && ::close(out) != 0 && !error) error = lastError();
  ::close(in);
  return error;
}

// Symbolic links go over as links: what they point at may lie outside the folder, and a link
// that points nowhere or at itself is still the user's file. A folder takes its mode only once
// its contents are in, so a read-only one can be filled. Why it failed, or nothing.
std::string copyTree(const fs::path& from, const fs::path& to) {
  std::error_code error;
  if (!fs::create_directory(to, error) && error) return cannot("create", to, error);
  for (fs::directory_iterator entry(from, error), end; !error && entry != end; entry.increment(error)) {
    const auto source = entry->path();
    const auto copy = to / source.filename();
    const auto type = entry->symlink_status(error).type();
    if (error) return cannot("read", source, error);
    if (type == fs::file_type::symlink) {
      fs::copy_symlink(source, copy, error);
    } else if (type == fs::file_type::directory) {
      if (auto why = copyTree(source, copy); !why.empty()) return why;
    } else if (type == fs::file_type::regular) {
      error = copyFile(source, copy);
    } else {
      return "cannot copy " + source.string() + ": not a file, folder or symbolic link";
    }
    if (error) return cannot("copy", source, error);
  }
  if (error) return cannot("read", from, error);
  fs::permissions(to, fs::status(from, error).permissions(), error);
  return error ? cannot("copy the mode of", from, error) : "";
}

// The copy beside the target, renamed into place only once it is whole; on a failure the copy
// goes and both folders are as they were. Why it failed, or nothing.
std::string copyInto(const fs::path& old, const fs::path& target) {
  auto partial = target;
  partial += ".moving";
  std::error_code error;
  fs::remove_all(partial, error);
  auto why = copyTree(old, partial);
  if (why.empty()) {
    fs::permissions(partial, fs::perms::owner_all, error);
    if (!error) fs::rename(partial, target, error);
    if (error) why = cannot("move the copy to", target, error);
  }
  if (!why.empty()) fs::remove_all(partial, error);
  return why;
}

// "Library/Application Support" goes too when nothing else is in it: removing a folder that
// holds anything fails and leaves it.
void removeEmptyParents(const fs::path& old) {
  std::error_code ignored;
  if (fs::remove(old.parent_path(), ignored)) (void)fs::remove(old.parent_path().parent_path(), ignored);
}

// Moves the folder in one rename, or by a copy across file systems. Why it failed, or nothing.
std::string move(const fs::path& old, const fs::path& to) {
  std::error_code error;
  fs::rename(old, to, error);
  if (error != std::errc::cross_device_link) return error ? error.message() : "";
  auto why = copyInto(old, to);
  if (why.empty()) fs::remove_all(old, error);  // a file left here is only a copy
  return why;
}

// The move with the target's missing parents made for it, and taken away again if it failed.
std::string moveWithParents(const fs::path& old, const fs::path& to) {
  std::vector<fs::path> missing;
  std::error_code error;
  for (auto parent = to.parent_path(); !parent.empty() && !fs::exists(parent, error); parent = parent.parent_path()) {
    missing.push_back(parent);
  }
  fs::create_directories(to.parent_path(), error);
  auto why = error ? error.message() : move(old, to);
  if (!why.empty()) {
    for (const auto& parent : missing) fs::remove(parent, error);  // innermost first
  }
  return why;
}

}  // namespace

FolderMove moveOldDataFolder(const fs::path& old, const DataFolder& target) {
  std::error_code error;
  if (!fs::is_directory(old, error)) return {target, std::nullopt};
  const auto to = target.dir;
  auto notMoved = [&](const std::string& why, const fs::path& used) {
    return FolderMove{DataFolder{used}, lines::dataFolderNotMoved(old.string(), to.string(), why, used.string())};
  };
  // Whatever a link there points at is not where the programs keep their files.
  if (fs::is_symlink(fs::symlink_status(to, error))) return notMoved("it is a symbolic link", old);
  if (fs::exists(to, error) && !fs::is_empty(to, error)) return notMoved("it already exists", to);
  if (auto why = moveWithParents(old, to); !why.empty()) return notMoved(why, old);
  removeEmptyParents(old);
  return {target, lines::dataFolderMoved(old.string(), to.string())};
}

}  // namespace vistrelo

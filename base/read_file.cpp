#include "base/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vistrelo {

// Plain system calls: a stream's iterator throws when the name is a folder, and keeps the
// reason a read failed to itself.
Result<std::string> readFile(const std::filesystem::path& file) {
  auto failed = [&file](int error) { return failure("cannot read " + file.string(), std::strerror(error)); };
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  std::string bytes;
  char block[65536];
  ssize_t got = 0;
  while ((got = ::read(fd, block, sizeof block)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) bytes.append(block, static_cast<std::size_t>(got));
  }
  const int error = errno;
  ::close(fd);
  if (got < 0) return failed(error);
  return bytes;
}

}  // namespace vistrelo

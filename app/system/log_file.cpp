#include "app/system/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/data_folder.h"

namespace vistrelo {

void appendLog(const std::filesystem::path& file, const QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) > logLimit) {
    const auto previous = file.string() + ".1";
    (void)::rename(file.c_str(), previous.c_str());
  }
  (void)makeDataDir(DataFolder{file.parent_path()});  // a log that cannot be written is lost
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)::fchmod(fd, 0600);  // also a log that an older version or the user made 0644
  (void)::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
  ::close(fd);
}

}  // namespace vistrelo

#include "tests/support/output_lines.h"

#include <unistd.h>

namespace vistrelo::test {

OutputLines::OutputLines(int fd) {
  if (fd < 0) {
    ended_ = true;
    return;
  }
  reader_ = std::thread([this, fd] { read(fd); });
}

OutputLines::~OutputLines() {
  if (reader_.joinable()) reader_.join();
}

void OutputLines::read(int fd) {
  std::string partial;
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) {
    partial.append(chunk, static_cast<std::size_t>(n));
    std::lock_guard lock(mutex_);
    for (auto end = partial.find('\n'); end != std::string::npos; end = partial.find('\n')) {
      lines_.push_back(partial.substr(0, end));
      partial.erase(0, end + 1);
    }
    changed_.notify_all();
  }
  close(fd);
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

std::optional<std::size_t> OutputLines::waitFor(const std::function<bool(const std::string&)>& matches,
                                                std::size_t from, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<std::size_t> found;
  changed_.wait_for(lock, timeout, [&] {
    for (; from < lines_.size(); ++from) {
      if (matches(lines_[from])) {
        found = from;
        return true;
      }
    }
    return ended_;
  });
  return found;
}

bool OutputLines::waitForEnd(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return ended_; });
}

bool OutputLines::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

std::vector<std::string> OutputLines::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace vistrelo::test

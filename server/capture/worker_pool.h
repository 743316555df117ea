#pragma once
// A few threads kept for work that splits into independent parts, such as a frame's JPEG bands:
// the parts run at once and the caller takes a share itself, so a pool of N threads runs N + 1
// parts together. Between calls the threads sleep on a condition variable and cost nothing.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vistrelo {

class WorkerPool {
 public:
  /// A pool of that many threads, named for what they do; none runs every part on the caller.
  WorkerPool(int threads, const char* name);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Runs part(0) to part(count - 1), each once, spread over the threads and the caller, and
  /// returns when every one has finished. One caller at a time.
  void run(int count, const std::function<void(int)>& part);

  /// How many parts run at the same time: the threads and the caller.
  [[nodiscard]] int width() const { return static_cast<int>(threads_.size()) + 1; }

 private:
  void serve();
  // Takes parts while there are any, with the lock held on entry and on return.
  void work(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  const std::function<void(int)>* part_ = nullptr;  // the call under way, if any
  int next_ = 0, count_ = 0, unfinished_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vistrelo

#include "server/capture/worker_pool.h"

#include <pthread.h>

namespace vistrelo {

WorkerPool::WorkerPool(int threads, const char* name) {
  for (int i = 0; i < threads; ++i) {
    threads_.emplace_back([this, name] {
      pthread_setname_np(pthread_self(), name);
      serve();
    });
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::run(int count, const std::function<void(int)>& part) {
  if (count <= 0) return;
  std::unique_lock lock(mutex_);
  part_ = &part;
  next_ = 0;
  count_ = unfinished_ = count;
  if (count > 1) wake_.notify_all();
  work(lock);
  finished_.wait(lock, [this] { return unfinished_ == 0; });
  part_ = nullptr;
}

void WorkerPool::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || (part_ && next_ < count_); });
    if (stopping_) return;
    work(lock);
  }
}

void WorkerPool::work(std::unique_lock<std::mutex>& lock) {
  while (part_ && next_ < count_) {
    const auto* part = part_;
    int index = next_++;
    lock.unlock();
    (*part)(index);
    lock.lock();
    if (--unfinished_ == 0) finished_.notify_one();
  }
}

}  // namespace vistrelo

#include "server/capture/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace vistrelo {
namespace {

TEST(WorkerPool, EveryPartRunsOnceWhateverTheirNumber) {
  struct Case {
    int threads, count;
  } cases[] = {{0, 5}, {3, 1}, {3, 4}, {2, 17}, {3, 0}};
  for (const auto& c : cases) {
    WorkerPool pool(c.threads, "test.pool");
    EXPECT_EQ(pool.width(), c.threads + 1);
    for (int call = 0; call < 3; ++call) {  // the same threads, call after call
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.count));
      pool.run(c.count, [&](int part) { ++runs[static_cast<std::size_t>(part)]; });
      for (int part = 0; part < c.count; ++part)
        EXPECT_EQ(runs[static_cast<std::size_t>(part)], 1) << c.threads << " threads, part " << part << " of " << c.count;
    }
  }
}

// Each part waits for all the others to have begun: only parts running at the same time get past.
TEST(WorkerPool, PartsRunAtTheSameTime) {
  WorkerPool pool(3, "test.pool");
  std::mutex mutex;
  std::condition_variable begun;
  int started = 0;
  std::atomic<int> together = 0;
  pool.run(pool.width(), [&](int) {
    std::unique_lock lock(mutex);
    ++started;
    begun.notify_all();
    if (begun.wait_for(lock, std::chrono::seconds(10), [&] { return started == pool.width(); })) ++together;
  });
  EXPECT_EQ(together, pool.width());
}

}  // namespace
}  // namespace vistrelo

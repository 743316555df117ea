#include "server/input/input_queue.h"

#include <pthread.h>

#include <asio/post.hpp>
#include <future>

#include <gtest/gtest.h>

#include "tests/support/recording_events.h"

namespace vistrelo {
namespace {

class InputQueueTest : public ::testing::Test {
 protected:
  // Waits until everything queued on iq so far has run.
  void drain() {
    std::promise<void> done;
    asio::post(queue.iq(), [&] { done.set_value(); });
    done.get_future().wait();
  }

  asio::io_context q;
  Server server{.q = q};
  test::RecordingEvents events;
  // The session lock goes into the same log, to show its place among the events.
  Input input{.events = events, .server = server, .lockSession = [this] { events.log.push_back("lock session"); }};
  InputQueue queue;
};

TEST_F(InputQueueTest, RunsRoutedCommandsInOrderOnItsOwnThread) {
  auto route = inputRoute(queue.iq(), input);
  auto lockScreen = lockScreenRoute(queue.iq(), input);
  for (int i = 0; i < 50; ++i) route(R"({"t":"scroll","dy":)" + std::to_string(i) + "}");
  lockScreen();
  route("not json");
  std::promise<std::string> name;
  asio::post(queue.iq(), [&] {
    char text[16] = {};
    pthread_getname_np(pthread_self(), text, sizeof text);
    name.set_value(text);
  });
  EXPECT_EQ(name.get_future().get(), "vistrelo.input");
  ASSERT_EQ(events.log.size(), 51u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(events.log[i], "scroll 0 " + std::to_string(i) + " - -");
  EXPECT_EQ(events.log[50], "lock session");
}

TEST_F(InputQueueTest, AFullQueueTakesNothingMoreUntilItsCommandsAreCarriedOut) {
  std::promise<void> slowCommand;
  asio::post(queue.iq(), [done = slowCommand.get_future().share()] { done.wait(); });
  auto route = inputRoute(queue.iq(), input, {.commands = 3, .bytes = 1000});
  auto scroll = [](int dy) { return R"({"t":"scroll","dy":)" + std::to_string(dy) + "}"; };
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(route(scroll(i))) << i;
  EXPECT_FALSE(route(scroll(3)));
  slowCommand.set_value();
  drain();
  EXPECT_TRUE(route(scroll(4)));
  drain();
  EXPECT_EQ(events.log, (std::vector<std::string>{"scroll 0 0 - -", "scroll 0 1 - -", "scroll 0 2 - -",
                                                  "scroll 0 4 - -"}));
}

}  // namespace
}  // namespace vistrelo

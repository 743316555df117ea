#include "server/input/input_queue.h"

#include <pthread.h>

#include <asio/post.hpp>
#include <future>

#include <gtest/gtest.h>

#include "tests/support/recording_events.h"

namespace vistrelo {
namespace {

TEST(InputQueue, RunsRoutedCommandsInOrderOnItsOwnThread) {
  asio::io_context q;
  Server server{.q = q};
  test::RecordingEvents events;
  Input input{.events = events, .server = server};
  InputQueue queue;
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
  ASSERT_EQ(events.log.size(), 52u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(events.log[i], "scroll 0 " + std::to_string(i) + " - -");
  EXPECT_EQ(events.log[50], "key 12 down 0x140000");
  EXPECT_EQ(events.log[51], "key 12 up 0x140000");
}

}  // namespace
}  // namespace vistrelo

#include "server/main/session_backend.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <optional>
#include <string>

#include "base/session_type.h"

namespace vistrelo {
namespace {

// A Wayland session's X display shows only X clients: no screen, no input, both notes.
TEST(SessionBackend, AWaylandSessionGetsNeitherScreenNorInput) {
  auto backend = sessionBackend([](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "WAYLAND_DISPLAY") return "wayland-0";
    return std::nullopt;
  });
  auto permissions = backend.permissions();
  EXPECT_FALSE(permissions.screen);
  EXPECT_FALSE(permissions.input);
  auto screen = backend.screen();
  const auto listing = screen->displays();
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error().what, waylandCause);
  asio::io_context iq;
  auto events = backend.events(iq, {});
  EXPECT_FALSE(events->pointer());
  EXPECT_FALSE(backend.pointerWatcher()->start([] {}));
  EXPECT_FALSE(backend.displays()->addVirtualDisplay());
}

}  // namespace
}  // namespace vistrelo

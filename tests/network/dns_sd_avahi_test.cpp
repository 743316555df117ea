#include "server/network/dns_sd.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace vistrelo {
namespace {

TEST(Advertise, GoesOnWithoutAnMdnsResponder) {
  for (const char* bus : {"unix:path=/nonexistent/system_bus_socket", "not an address"}) {
    SCOPED_TRACE(bus);
    ASSERT_EQ(setenv("DBUS_SYSTEM_BUS_ADDRESS", bus, 1), 0);
    auto advertisement =
        advertise("Kitchen PC", "_vistrelo._tcp", 8080, {{"a", ""}, {"p", "8080"}});
    EXPECT_NE(advertisement, nullptr);
  }
}

}  // namespace
}  // namespace vistrelo

#include "server/network/port_problem.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(PortProblem, SaysWhatToDoForEachCause) {
  auto of = [](std::errc error, std::uint16_t port) { return portProblem(std::make_error_code(error), port); };
  EXPECT_EQ(of(std::errc::address_in_use, 8080),
            "another program listens on port 8080 already (ss -ltnp shows which); choose another port");
  EXPECT_EQ(of(std::errc::permission_denied, 80), "ports below 1024 need administrator rights; choose a port from 1024 up");
  EXPECT_EQ(of(std::errc::permission_denied, 8080), "the system does not allow listening on port 8080");
  EXPECT_EQ(of(std::errc::invalid_argument, 8080), "the TLS layer does not accept the identity's key and certificate");
  EXPECT_EQ(of(std::errc::address_not_available, 8080), std::make_error_code(std::errc::address_not_available).message());
}

}  // namespace
}  // namespace vistrelo

#include "server/network/port_problem.h"

#include <cerrno>

namespace vistrelo {

std::string portProblem(std::error_code error, std::uint16_t port) {
  auto number = std::to_string(port);
  // asio reports errno values in a category of its own, so compare the numbers.
  if (error.value() == EADDRINUSE) {
    return "another program listens on port " + number + " already (ss -ltnp shows which); choose another port";
  }
  if (error.value() == EACCES || error.value() == EPERM) {
    if (port < 1024) return "ports below 1024 need administrator rights; choose a port from 1024 up";
    return "the system does not allow listening on port " + number;
  }
  if (error == std::errc::invalid_argument) return "the TLS layer does not accept the identity's key and certificate";
  return error.message();
}

}  // namespace vistrelo

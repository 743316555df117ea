#pragma once
// Why the listener could not take its port, in words a person can act on.

#include <cstdint>
#include <string>
#include <system_error>

namespace vistrelo {

/// The cause of makeAsioListener's error for the port.
[[nodiscard]] std::string portProblem(std::error_code error, std::uint16_t port);

}  // namespace vistrelo

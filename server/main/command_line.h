#pragma once
// What the command line asks of the server.

#include <cstdint>
#include <string>
#include <vector>

namespace vistrelo {

enum class Mode { serve, selftest, help, version };

/// Only the first argument counts: "--selftest", "--help", "--version", or a port.
[[nodiscard]] Mode modeOf(const std::vector<std::string>& args);

/// A decimal 0 to 65535, optionally after a plus sign; anything else, or nothing, is 8080.
[[nodiscard]] std::uint16_t portOf(const std::vector<std::string>& args);

}  // namespace vistrelo

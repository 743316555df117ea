#pragma once
// What the command line and the environment ask of the server.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/server.h"

namespace vistrelo {

enum class Mode { serve, selftest, help, version };

/// Only the first argument counts: "--selftest", "--help", "--version", or a port.
[[nodiscard]] Mode modeOf(const std::vector<std::string>& args);

/// A decimal 0 to 65535, optionally after a plus sign; anything else, or nothing, is 8080.
[[nodiscard]] std::uint16_t portOf(const std::vector<std::string>& args);

using Environment = std::function<std::optional<std::string>(const char* name)>;

/// The process environment.
[[nodiscard]] std::optional<std::string> processEnvironment(const char* name);

/// The configuration from the port and the environment; the data folder lies under HOME.
[[nodiscard]] Config configOf(std::uint16_t port, const Environment& environment);

}  // namespace vistrelo

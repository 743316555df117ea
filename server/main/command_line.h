#pragma once
// What the command line asks of the server.

#include <cstdint>
#include <string>
#include <vector>

namespace vistrelo {

enum class Mode { serve, selftest, help, version, devices, allow, block, remove, misuse };

/// What the command line asks for.
struct CommandLine {
  Mode mode = Mode::serve;
  std::uint16_t port = 8080;  // serve: 0 asks for any free port
  std::string device;         // allow, block, remove: a token hash, or enough of its beginning
  std::string problem;        // misuse: what makes no sense, for a person
};

/// One argument at most: "--selftest", "--help", "--version", "devices", or a port (a decimal 0
/// to 65535, optionally after a plus sign; anything else that is not an option serves on 8080).
/// "allow", "block" and "remove" take the device as a second. Any other option, and any
/// argument more, is misuse.
[[nodiscard]] CommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace vistrelo

#include "server/main/command_line.h"

#include "server/network/guards.h"

namespace vistrelo {

Mode modeOf(const std::vector<std::string>& args) {
  if (args.empty()) return Mode::serve;
  if (args[0] == "--selftest") return Mode::selftest;
  if (args[0] == "--help" || args[0] == "-h") return Mode::help;
  if (args[0] == "--version") return Mode::version;
  return Mode::serve;
}

std::uint16_t portOf(const std::vector<std::string>& args) {
  constexpr std::uint16_t fallback = 8080;
  if (args.empty()) return fallback;
  return portNumber(args[0]).value_or(fallback);
}

}  // namespace vistrelo

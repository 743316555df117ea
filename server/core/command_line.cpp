#include "server/core/command_line.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "server/core/guards.h"
#include "server/core/tls_identity.h"

namespace vistrelo {
namespace {

std::filesystem::path homeFolder(const Environment& environment) {
  if (auto home = environment("HOME"); home && !home->empty()) return *home;
  if (const passwd* user = getpwuid(getuid())) return user->pw_dir;
  return ".";
}

}  // namespace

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

std::optional<std::string> processEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

Config configOf(std::uint16_t port, const Environment& environment) {
  return Config{
      .port = port,
      .manualPair = environment("VISTRELO_MANUAL_PAIR") == "1",
      .keepAwake = !environment("VISTRELO_SLEEP").has_value(),
      .lidPolling = environment("VISTRELO_LID") == "1",
      .folder = DataFolder::forHome(homeFolder(environment)),
      .passphrase = environment(passphraseVariable).value_or(defaultPassphrase),
  };
}

}  // namespace vistrelo

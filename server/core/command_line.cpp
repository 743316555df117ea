#include "server/core/command_line.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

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
  std::string_view text = args[0];
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return fallback;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535) return fallback;
  }
  return static_cast<std::uint16_t>(value);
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
      .passphrase = environment("VISTRELO_IDENTITY_PASSPHRASE").value_or(defaultPassphrase),
  };
}

}  // namespace vistrelo

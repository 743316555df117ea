#include "base/config.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace vistrelo {
namespace {

std::filesystem::path homeFolder(const Environment& environment) {
  if (auto home = environment("HOME"); home && !home->empty()) return *home;
  if (const passwd* user = getpwuid(getuid())) return user->pw_dir;
  return ".";
}

}  // namespace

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

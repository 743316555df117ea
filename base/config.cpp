#include "base/config.h"

#include <cstdlib>

#include "base/user_folders.h"

namespace vistrelo {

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
      .folder = userFolders(environment).data,
      .passphrase = environment(passphraseVariable).value_or(defaultPassphrase),
  };
}

}  // namespace vistrelo

#pragma once
// What the environment asks of the server: the switches the app sets before starting it, the
// data folder and the identity passphrase.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/data_folder.h"

namespace vistrelo {

/// The setting that holds the archive passphrase; the tool gets it under the same name.
inline constexpr const char* passphraseVariable = "VISTRELO_IDENTITY_PASSPHRASE";
/// The archive passphrase comes from VISTRELO_IDENTITY_PASSPHRASE; this is its default.
inline constexpr const char* defaultPassphrase = "zobrilak";

/// What the environment and the command line fixed at start-up.
struct Config {
  std::uint16_t port = 8080;
  bool manualPair = false;  // VISTRELO_MANUAL_PAIR=1
  bool keepAwake = true;    // VISTRELO_SLEEP absent
  bool lidPolling = false;  // VISTRELO_LID=1
  DataFolder folder;
  std::string passphrase;
};

using Environment = std::function<std::optional<std::string>(const char* name)>;

/// The process environment.
[[nodiscard]] std::optional<std::string> processEnvironment(const char* name);

/// The configuration from the port and the environment; the data folder as userFolders says.
[[nodiscard]] Config configOf(std::uint16_t port, const Environment& environment);

}  // namespace vistrelo

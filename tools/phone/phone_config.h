#pragma once
// What the phone remembers per server: the certificate fingerprint it paired with and its bearer
// token, in a private file of its own config folder.

#include <filesystem>
#include <map>
#include <string>

namespace vistrelo::phone {

/// One server the phone has paired with.
struct Pin {
  std::string fingerprint;
  std::string token;
};

/// HOST:PORT to what was pinned for it.
using Servers = std::map<std::string, Pin>;

/// XDG_CONFIG_HOME or HOME/.config, plus "vistrelo-phone"; empty when neither is set.
[[nodiscard]] std::filesystem::path configFolder();

/// The servers in the folder's servers.json; none remembered when it is missing or unreadable.
[[nodiscard]] Servers loadServers(const std::filesystem::path& folder);

/// Replaces servers.json (mode 0600, in a 0700 folder) through a temporary file and a rename.
[[nodiscard]] bool saveServers(const std::filesystem::path& folder, const Servers& servers);

}  // namespace vistrelo::phone

#pragma once
// The name the computer goes by on the network: the one its user gave it, else its host name.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vistrelo {

/// The PRETTY_HOSTNAME of a machine-info text (KEY=value lines with shell-style quoting, as
/// hostnamectl writes them); none when it is absent or empty. A later assignment wins.
[[nodiscard]] std::optional<std::string> prettyHostname(std::string_view machineInfo);

/// The pretty host name from the file, else the host name; empty when neither is there.
[[nodiscard]] std::string computerName(
    const std::filesystem::path& machineInfo = "/etc/machine-info");

}  // namespace vistrelo

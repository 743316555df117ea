#pragma once
// The checks every request passes before it is acted on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/trust_files.h"
#include "server/network/http_parser.h"

namespace vistrelo {

/// No Origin header, and a Host that hostOK accepts.
[[nodiscard]] bool requestAllowed(const Req& req);

/// True for a literal IPv4 address, a bracketed IPv6 address or a ".local" name, each with an
/// optional port.
[[nodiscard]] bool hostOK(std::optional<std::string_view> host);

/// The token hash of the trusted device whose bearer token an Authorization value carries, or
/// none. Visits every entry, so its time depends only on the table's size and whether one matched.
[[nodiscard]] std::optional<std::string> trustedDevice(std::optional<std::string_view> authorization,
                                                       const Devices& trusted);

/// A port number: decimal 0 to 65535, optionally after a plus sign, leading zeros allowed.
[[nodiscard]] std::optional<std::uint16_t> portNumber(std::string_view text);

}  // namespace vistrelo

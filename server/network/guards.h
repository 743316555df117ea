#pragma once
// The checks every request passes before it is acted on.

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/trust_files.h"
#include "server/network/http_parser.h"

namespace vistrelo {

/// No Origin header, and a Host that hostOK accepts.
[[nodiscard]] bool requestAllowed(const Req& req);

/// True for a literal IPv4 address, a bracketed IPv6 address or a ".local" name, each with an
/// optional port.
[[nodiscard]] bool hostOK(std::optional<std::string_view> host);

/// Whether an Authorization value carries the bearer token of a trusted device. Visits every
/// entry, so its time depends only on the table's size.
[[nodiscard]] bool authOK(std::optional<std::string_view> authorization, const Devices& trusted);

/// A port number: decimal 0 to 65535, optionally after a plus sign, leading zeros allowed.
[[nodiscard]] std::optional<std::uint16_t> portNumber(std::string_view text);

}  // namespace vistrelo

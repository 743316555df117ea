#pragma once
// The checks every request passes before it is acted on, and the text helpers they use.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/http_parser.h"

namespace vistrelo {

/// Trusted or known devices: token hash to device name.
using Devices = std::map<std::string, std::string>;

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

/// The SHA-256 of a token, as 64 lowercase hexadecimal digits.
[[nodiscard]] std::string tHash(std::string_view token);

/// Equality whose time depends only on the lengths, never on where the texts differ.
[[nodiscard]] bool ctEq(std::string_view a, std::string_view b);

/// Two lowercase hexadecimal digits per byte.
[[nodiscard]] std::string hex(std::span<const unsigned char> bytes);
[[nodiscard]] std::string hex(std::string_view bytes);

/// The bytes of a hexadecimal text (either case), or none when it is not one.
[[nodiscard]] std::optional<std::string> hexString(std::string_view text);

}  // namespace vistrelo

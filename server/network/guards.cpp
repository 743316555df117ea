#include "server/network/guards.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "base/crypto.h"

namespace vistrelo {
namespace {

constexpr std::string_view bearer = "Bearer ";
constexpr std::string_view localSuffix = ".local";

// The whole text must be the address: inet_pton would stop at an embedded NUL.
bool isAddress(int family, std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  const std::string terminated{text};
  in6_addr address{};
  return inet_pton(family, terminated.c_str(), &address) == 1;
}

bool bracketedHostOK(std::string_view host) {
  const std::size_t close = host.find(']');
  if (close == std::string_view::npos) return false;
  const std::string_view after = host.substr(close + 1);
  if (!after.empty() && !(after.starts_with(':') && portNumber(after.substr(1)))) return false;
  return isAddress(AF_INET6, host.substr(1, close - 1));
}

bool plainHostOK(std::string_view host) {
  if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!portNumber(host.substr(colon + 1))) return false;
    host = host.substr(0, colon);
  }
  if (isAddress(AF_INET, host)) return true;
  return host.size() > localSuffix.size() && host.ends_with(localSuffix) &&
         host.find(':') == std::string_view::npos;
}

}  // namespace

bool requestAllowed(const Req& req) {
  return !req.header("origin") && hostOK(req.header("host"));
}

bool hostOK(std::optional<std::string_view> host) {
  if (!host || host->empty()) return false;
  std::string lower{*host};
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.starts_with('[') ? bracketedHostOK(lower) : plainHostOK(lower);
}

std::optional<std::uint16_t> portNumber(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::optional<std::string> trustedDevice(std::optional<std::string_view> authorization, const Devices& trusted) {
  if (!authorization || !authorization->starts_with(bearer)) return std::nullopt;
  const std::string presented = tHash(authorization->substr(bearer.size()));
  std::optional<std::string> found;
  for (const auto& [hash, name] : trusted) {
    if (ctEq(presented, hash)) found = hash;
  }
  return found;
}

}  // namespace vistrelo

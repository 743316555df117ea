#include "server/core/guards.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "server/core/crypto.h"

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

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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

bool authOK(std::optional<std::string_view> authorization, const Devices& trusted) {
  if (!authorization || !authorization->starts_with(bearer)) return false;
  const std::string presented = tHash(authorization->substr(bearer.size()));
  bool found = false;
  for (const auto& [hash, name] : trusted) found |= ctEq(presented, hash);
  return found;
}

std::string tHash(std::string_view token) { return hex(sha256(token)); }

bool ctEq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

std::string hex(std::span<const unsigned char> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 0x0F];
  }
  return text;
}

std::string hex(std::string_view bytes) {
  return hex(std::span{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

std::optional<std::string> hexString(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes(text.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = hexDigit(text[2 * i]);
    const int low = hexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<char>(high << 4 | low);
  }
  return bytes;
}

}  // namespace vistrelo
